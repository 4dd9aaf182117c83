import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '@fontsource/cairo/arabic-400.css';
import '@fontsource/cairo/arabic-600.css';
import '@fontsource/cairo/arabic-700.css';
import '@fontsource/cairo/latin-400.css';
import '@fontsource/cairo/latin-600.css';
import '@fontsource/cairo/latin-700.css';
import './styles.css';
import { AppRoot } from '../shell/AppRoot';
import { installInputBehaviour } from '../shell/inputBehaviour';
import { channels, layoutBanners, layoutOverlays, viewTable } from './views';

installInputBehaviour();

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <AppRoot
        views={viewTable}
        overlays={layoutOverlays}
        banners={layoutBanners}
        channels={channels}
      />
    </StrictMode>,
  );
}
