import { Newspaper, Package } from 'lucide-react';
import { channelsStore } from './channelsStore';
import './ChannelDialogs.css';

/**
 * The about dialog's box of the maker's channels. The news and products dialogs open above the
 * about dialog, which stays open beneath them.
 */
export function AboutChannelBox() {
  return (
    <section className="about-channels" aria-labelledby="about-channels-title">
      <h3 className="about-channels__title" id="about-channels-title">
        قنوات Trevanholm
      </h3>
      <div className="about-channels__buttons">
        <button
          type="button"
          className="dialog-frame__secondary"
          onClick={() => channelsStore.getState().openNews()}
        >
          <Newspaper size={16} aria-hidden="true" />
          <span>أخبار الشركة وعروضها</span>
        </button>
        <button
          type="button"
          className="dialog-frame__secondary"
          onClick={() => channelsStore.getState().openProducts()}
        >
          <Package size={16} aria-hidden="true" />
          <span>منتجات Trevanholm</span>
        </button>
      </div>
    </section>
  );
}
