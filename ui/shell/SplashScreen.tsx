import { useEffect, useState } from 'react';
import { afterNextPaint } from '../core/pageTiming';
import { productInfo } from '../core/productInfo';
import './SplashScreen.css';

export interface SplashScreenProps {
  onSkip: () => void;
  isLoadingData: boolean;
}

/** A logo that takes itself away when its picture cannot be loaded; the texts beside it stay. */
function SplashLogo({ src, alt }: { src: string; alt: string }) {
  const [failed, setFailed] = useState(false);
  if (failed) return null;
  return <img className="splash__logo" src={src} alt={alt} onError={() => setFailed(true)} />;
}

// The interface font's weights. The engine prepares a face the first time it lays out text in it,
// which takes a while; done for each one behind the splash, it is not what the first view waits
// for once the splash goes.
const fontWeights = [400, 600, 700] as const;
const fontSample = 'أهلًا بالأسرة ٠١٢٣٤٥٦٧٨٩ Qelvora 0123456789';

/** The font's weights laid out out of sight, once the splash has been drawn. */
function FontWarmUp() {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    let live = true;
    afterNextPaint(() => {
      if (live) setShown(true);
    });
    return () => {
      live = false;
    };
  }, []);
  if (!shown) return null;
  return (
    <div className="splash__warm-up" aria-hidden="true">
      {fontWeights.map((weight) => (
        <span key={weight} style={{ fontWeight: weight }}>
          {fontSample}
        </span>
      ))}
    </div>
  );
}

/** The start-up screen shown while the data loads; a click anywhere skips the waiting time. */
export function SplashScreen({ onSkip, isLoadingData }: SplashScreenProps) {
  const { company, logos } = productInfo;
  return (
    <div className="splash" role="status" aria-live="polite" onClick={onSkip}>
      <div className="splash__maker">
        <SplashLogo src={logos.company} alt={`شعار ${company.nameAr}`} />
        <p className="splash__maker-name">{company.nameAr}</p>
        <p className="splash__maker-name-en" dir="ltr">
          {company.nameEn}
        </p>
        <p className="splash__slogan">{company.sloganAr}</p>
      </div>
      <hr className="splash__divider" />
      <div className="splash__product">
        <SplashLogo src={logos.app} alt={`شعار ${productInfo.productNameAr}`} />
        <h1 className="splash__product-name">{productInfo.productNameAr}</h1>
        <p className="splash__product-name-en" dir="ltr">
          {productInfo.productNameEn}
        </p>
        <p className="splash__tagline">{productInfo.taglineAr}</p>
      </div>
      <div className="splash__spinner" aria-hidden="true" />
      <p className="splash__progress">
        {isLoadingData ? 'جار تحميل بياناتك… · انقر للتخطي' : 'جار التحضير… · انقر للتخطي'}
      </p>
      <p className="splash__version">{`الإصدار ${productInfo.version}`}</p>
      <FontWarmUp />
    </div>
  );
}
