import { buildSettings } from '../core/buildSettings';

/** The top of the component tree. */
export function AppRoot() {
  return (
    <main className="app-root">
      <h1 className="app-root__title">{buildSettings.productNameAr}</h1>
      <p className="app-root__version">{`الإصدار ${buildSettings.version}`}</p>
    </main>
  );
}
