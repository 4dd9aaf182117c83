// The interface itself, loaded by the entry point (main.tsx) once the document's splash is on
// screen.
import { StrictMode } from 'react';
import { createRoot, hydrateRoot } from 'react-dom/client';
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
  const root = (
    <StrictMode>
      <AppRoot
        views={viewTable}
        overlays={layoutOverlays}
        banners={layoutBanners}
        channels={channels}
      />
    </StrictMode>
  );
  // The built page already shows the splash as the root's first render draws it: taking those
  // elements over keeps the splash on screen (and its animations running) instead of drawing it
  // anew.
  if (container.firstElementChild) hydrateRoot(container, root);
  else createRoot(container).render(root);
}
