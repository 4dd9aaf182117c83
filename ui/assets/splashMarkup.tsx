// The splash as the interface's first render draws it, for the built document to show before
// the interface's script has run (the script then takes these elements over).
import { renderToString } from 'react-dom/server';
import { SplashScreen } from '../shell/SplashScreen';

export function splashMarkup(): string {
  return renderToString(<SplashScreen onSkip={() => undefined} isLoadingData />);
}
