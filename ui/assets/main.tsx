import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '@fontsource/cairo/arabic-400.css';
import '@fontsource/cairo/arabic-600.css';
import '@fontsource/cairo/arabic-700.css';
import '@fontsource/cairo/latin-400.css';
import '@fontsource/cairo/latin-600.css';
import '@fontsource/cairo/latin-700.css';
import './styles.css';
import { householdStore } from '../core/householdStore';
import { AppRoot } from '../shell/AppRoot';
import { installInputBehaviour } from '../shell/inputBehaviour';
import { channels, layoutBanners, layoutOverlays, viewTable } from './views';

installInputBehaviour();
// The household starts loading before the first render; the root joins this load rather than
// start another, and a failure reaches the screen through the container.
householdStore
  .getState()
  .initialize()
  .catch(() => undefined);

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
