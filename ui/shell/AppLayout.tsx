import {
  Fragment,
  useCallback,
  useEffect,
  useState,
  type ComponentType,
  type ReactNode,
} from 'react';
import type { ViewId } from '../core/navigation';
import { dataShown } from '../core/pageTiming';
import { isAndroid } from '../core/shellBridge';
import { AppHeader } from './AppHeader';
import { BottomNav } from './BottomNav';
import { readNavMode, writeNavMode, type NavMode } from './navMode';
import { RestoreNotice } from './RestoreNotice';
import { noChannels, type ShellChannels } from './shellChannels';
import { Sidebar } from './Sidebar';
import { useHouseholdStore } from './hooks';
import { useMediaQuery } from './useMediaQuery';
import './AppLayout.css';

export const sidebarMinWidthPx = 860;
export const sidebarMediaQuery = `(min-width: ${sidebarMinWidthPx}px)`;

/** What the layout hands its overlays: the settings dialog offers the navigation mode. */
export interface LayoutControls {
  navMode: NavMode;
  changeNavMode: (mode: NavMode) => void;
  /** False on the phone, which always uses the bottom bar. */
  canChooseNavMode: boolean;
}

/** The views by id, in the order the layout tests them; exactly the current one is mounted. */
export type ViewTable = ReadonlyArray<readonly [ViewId, ComponentType]>;
/** Drawn under the header in this order; each draws nothing while it has nothing to say. */
export type BannerList = ReadonlyArray<() => ReactNode>;
/** Mounted with the layout, in this order; each draws nothing while its own flag is off. */
export type OverlayList = ReadonlyArray<(controls: LayoutControls) => ReactNode>;

/** What the entry point hands the root, and the root the layout. */
export interface Registrations {
  views?: ViewTable;
  overlays?: OverlayList;
  /** The maker's news and products, for the header's buttons and the start of the channels. */
  channels?: ShellChannels;
  /** Banners of the features, under the shell's own, in the page flow. */
  banners?: BannerList;
}

const noViews: ViewTable = [];
const noOverlays: OverlayList = [];
const noBanners: BannerList = [];

function CurrentView({ views }: { views: ViewTable }) {
  const currentView = useHouseholdStore((state) => state.currentView);
  const entry = views.find(([id]) => id === currentView);
  if (!entry) return null;
  const View = entry[1];
  return <View />;
}

function Banners({ banners }: { banners: BannerList }) {
  const isSaving = useHouseholdStore((state) => state.isSaving);
  const actionError = useHouseholdStore((state) => state.actionError);
  const clearActionError = useHouseholdStore((state) => state.clearActionError);
  return (
    <>
      {isSaving && (
        <div className="saving-status" role="status">
          جار حفظ البيانات...
        </div>
      )}
      {actionError !== null && (
        <div className="action-alert" role="alert">
          <p className="action-alert__text">{actionError}</p>
          <button type="button" className="action-alert__close" onClick={clearActionError}>
            إغلاق
          </button>
        </div>
      )}
      <RestoreNotice />
      {banners.map((render, index) => (
        <Fragment key={index}>{render()}</Fragment>
      ))}
    </>
  );
}

function Overlays({ overlays, controls }: { overlays: OverlayList; controls: LayoutControls }) {
  return (
    <>
      {overlays.map((render, index) => (
        <Fragment key={index}>{render(controls)}</Fragment>
      ))}
    </>
  );
}

/**
 * The frame around the current view: a sidebar beside the header, or a header and bottom bar.
 * The views and overlays are the entry point's (ui/assets); without them the frame stays empty.
 */
export function AppLayout({
  views = noViews,
  overlays = noOverlays,
  channels = noChannels,
  banners = noBanners,
}: Registrations) {
  // Read once: the phone never changes, and the stored mode only through the settings dialog.
  const [navMode, setNavMode] = useState<NavMode>(readNavMode);
  const [onAndroid] = useState(isAndroid);
  const isWide = useMediaQuery(sidebarMediaQuery);

  // The layout stays mounted across a switch between its two forms, so this runs once; the
  // channels guard against a second run themselves.
  useEffect(() => {
    void channels.getState().initChannels();
  }, [channels]);
  // The page's deferred start-up work waits for the household to be on screen.
  useEffect(dataShown, []);

  const changeNavMode = useCallback((mode: NavMode) => {
    setNavMode(mode);
    writeNavMode(mode);
  }, []);

  const controls: LayoutControls = { navMode, changeNavMode, canChooseNavMode: !onAndroid };
  const sidebarLayout = !onAndroid && navMode === 'sidebar' && isWide;

  // The two layouts are different trees, so a switch mounts the view and overlays afresh.
  if (sidebarLayout) {
    return (
      <div className="app-layout app-layout--sidebar" dir="rtl" key="sidebar">
        <Sidebar />
        <div className="app-layout__column">
          <AppHeader showBrand={false} channels={channels} />
          <Banners banners={banners} />
          <main className="app-layout__main">
            <div className="app-layout__content">
              <CurrentView views={views} />
            </div>
          </main>
        </div>
        <Overlays overlays={overlays} controls={controls} />
      </div>
    );
  }

  return (
    <div className="app-layout app-layout--classic" dir="rtl" key="classic">
      <AppHeader channels={channels} />
      <Banners banners={banners} />
      <main className="app-layout__main">
        <div className="app-layout__content">
          <CurrentView views={views} />
        </div>
      </main>
      <BottomNav variant={onAndroid ? 'mobile' : 'classic'} />
      <Overlays overlays={overlays} controls={controls} />
    </div>
  );
}
