import { useEffect, useState } from 'react';
import { householdStore } from '../core/householdStore';
import { AppLayout, type Registrations } from './AppLayout';
import { InitErrorScreen } from './InitErrorScreen';
import { SplashScreen } from './SplashScreen';
import { isSplashWaitOver, onSplashWaitOver, splashMinimumMs } from './splashWait';
import { useHouseholdStore } from './hooks';

/** Shows the load error, else the splash until the data is loaded and the splash is done. */
export function AppGate(registrations: Registrations) {
  const isInitialized = useHouseholdStore((state) => state.isInitialized);
  const initializationError = useHouseholdStore((state) => state.initializationError);
  // Set by the timer or a click, and never cleared again. The splash that the document drew
  // before this gate came up counts as well: a click on it, and its time since its first paint.
  const [splashDone, setSplashDone] = useState(isSplashWaitOver);

  useEffect(() => {
    const timer = setTimeout(() => setSplashDone(true), splashMinimumMs);
    const unsubscribe = onSplashWaitOver(() => setSplashDone(true));
    return () => {
      clearTimeout(timer);
      unsubscribe();
    };
  }, []);

  if (initializationError !== null) {
    return (
      <InitErrorScreen
        message={initializationError}
        onRetry={() => {
          // The failure shows on this screen again through the container.
          householdStore
            .getState()
            .initialize()
            .catch(() => undefined);
        }}
      />
    );
  }
  if (!isInitialized || !splashDone) {
    return <SplashScreen onSkip={() => setSplashDone(true)} isLoadingData={!isInitialized} />;
  }
  return <AppLayout {...registrations} />;
}
