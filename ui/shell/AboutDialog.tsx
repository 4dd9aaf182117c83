import { BookOpen, Copy, Globe, Mail, MessageCircle, Phone, RotateCcw } from 'lucide-react';
import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { errorText } from '../core/errorText';
import { householdStore } from '../core/householdStore';
import { openExternalLink, openHelpPage } from '../core/links';
import { productInfo, productVersionLabel } from '../core/productInfo';
import { pageGlobal } from '../core/shellBridge';
import { DialogFrame } from './DialogFrame';
import { useHouseholdStore } from './hooks';
import { layers } from './layers';
import './AboutDialog.css';

export const copiedNotice = 'تم نسخ معلومات الاتصال!';
export const copyFailedMessage = 'تعذر نسخ معلومات الاتصال إلى الحافظة.';
/** How long the copy confirmation stays. */
export const copiedShownMs = 2000;

const { company } = productInfo;

/** What the copy button puts on the clipboard: who made the program and how to reach them. */
export function contactText(): string {
  return [
    `${productInfo.productNameAr} — ${productInfo.productNameEn}`,
    productVersionLabel,
    `الجهة المبرمجة والمالكة: ${company.nameEn} — ${company.nameAr}`,
    company.sloganAr,
    `الموقع: ${company.website}`,
    `البريد الإلكتروني: ${company.email}`,
    `الهاتف: ${company.phone1} / ${company.phone2}`,
    `واتساب: ${company.whatsapp}`,
    `العنوان: ${company.addressAr} — ${company.addressEn}`,
  ].join('\n');
}

async function copyToClipboard(text: string): Promise<void> {
  const navigator = pageGlobal('navigator') as { clipboard?: Clipboard } | undefined;
  if (typeof navigator?.clipboard?.writeText !== 'function') throw new Error('No clipboard');
  await navigator.clipboard.writeText(text);
}

interface MakerLink {
  href: string;
  label: ReactNode;
  icon: typeof Globe;
}

const makerLinks: readonly MakerLink[] = [
  {
    href: company.website,
    label: <bdi dir="ltr">{company.websiteLabel}</bdi>,
    icon: Globe,
  },
  { href: `mailto:${company.email}`, label: 'البريد الإلكتروني', icon: Mail },
  { href: `tel:${company.phone1}`, label: 'الاتصال بالهاتف', icon: Phone },
  { href: company.whatsapp, label: 'محادثة واتساب', icon: MessageCircle },
];

export interface AboutDialogProps {
  /** The box of the maker's channels (news, products, updates), drawn after the maker block. */
  channelBox?: ReactNode;
}

/** Who made the program, its version, the guide, and the maker's contact details. */
export function AboutDialog({ channelBox }: AboutDialogProps) {
  const isOpen = useHouseholdStore((state) => state.isAboutOpen);
  // Both stay with the layout: a message left when the dialog closed shows again when it opens.
  const [message, setMessage] = useState<string | null>(null);
  const [isCopied, setIsCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(false);

  const stopCopiedTimer = () => {
    if (copiedTimer.current !== null) clearTimeout(copiedTimer.current);
    copiedTimer.current = null;
  };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      stopCopiedTimer();
    };
  }, []);

  if (!isOpen) return null;

  const state = () => householdStore.getState();

  const openLink = (event: MouseEvent<HTMLAnchorElement>, href: string) => {
    // The web view must never navigate away; the system opens the address instead.
    event.preventDefault();
    setMessage(null);
    openExternalLink(href).catch((failure: unknown) => {
      if (mounted.current) setMessage(errorText(failure));
    });
  };

  const copyContacts = () => {
    setMessage(null);
    copyToClipboard(contactText()).then(
      () => {
        if (!mounted.current) return;
        stopCopiedTimer();
        setIsCopied(true);
        copiedTimer.current = setTimeout(() => {
          copiedTimer.current = null;
          setIsCopied(false);
        }, copiedShownMs);
      },
      () => {
        if (mounted.current) setMessage(copyFailedMessage);
      },
    );
  };

  const close = () => state().setIsAboutOpen(false);

  const replayTour = () => {
    state().setIsAboutOpen(false);
    state().setIsTourOpen(true);
  };

  return (
    <DialogFrame
      layer={layers.ordinaryDialogs}
      className="about-dialog"
      title="حول التطبيق والجهة المطورة"
      onClose={close}
      onEscape={close}
    >
      <section className="about-dialog__product">
        <img
          className="about-dialog__logo"
          src={productInfo.logos.app}
          alt={`شعار ${productInfo.productNameAr}`}
        />
        <h1 className="about-dialog__product-name">{productInfo.productNameAr}</h1>
        <p className="about-dialog__header-name">{productInfo.headerNameAr}</p>
        <p className="about-dialog__version" dir="ltr">
          {productVersionLabel}
        </p>
        <p className="about-dialog__description">{productInfo.descriptionAr}</p>
        <div className="about-dialog__actions">
          <button
            type="button"
            className="dialog-frame__primary"
            onClick={() => void openHelpPage('index').catch(() => undefined)}
          >
            <BookOpen size={16} aria-hidden="true" />
            <span>دليل الاستخدام الشامل</span>
          </button>
          <button type="button" className="dialog-frame__secondary" onClick={replayTour}>
            <RotateCcw size={16} aria-hidden="true" />
            <span>إعادة الجولة التعريفية</span>
          </button>
        </div>
      </section>

      <section className="about-dialog__maker">
        <img
          className="about-dialog__maker-logo"
          src={productInfo.logos.company}
          alt={`شعار شركة ${company.nameAr}`}
        />
        <p className="about-dialog__maker-label">الجهة المبرمجة والمالكة:</p>
        <p className="about-dialog__maker-name">{`${company.nameEn} — ${company.nameAr}`}</p>
        <p className="about-dialog__slogan">{company.sloganAr}</p>
        <p className="about-dialog__address">{company.addressAr}</p>
        <p className="about-dialog__address" dir="ltr">
          {company.addressEn}
        </p>
        <div className="about-dialog__links">
          {makerLinks.map(({ href, label, icon: Icon }) => (
            <a
              key={href}
              className="about-dialog__link"
              href={href}
              onClick={(event) => openLink(event, href)}
            >
              <Icon size={15} aria-hidden="true" />
              <span>{label}</span>
            </a>
          ))}
        </div>
        <button
          type="button"
          className="dialog-frame__secondary about-dialog__copy"
          onClick={copyContacts}
        >
          <Copy size={15} aria-hidden="true" />
          <span>{isCopied ? copiedNotice : 'نسخ معلومات الاتصال بالكامل'}</span>
        </button>
        {message !== null && (
          <p className="dialog-frame__alert" role="alert">
            {message}
          </p>
        )}
      </section>

      {channelBox}

      <p className="about-dialog__footer">{`© ${new Date().getFullYear()} ${company.nameEn}`}</p>
    </DialogFrame>
  );
}
