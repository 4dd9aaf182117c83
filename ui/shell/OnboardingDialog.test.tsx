// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultSnapshot } from '../core/defaults';
import { householdStore } from '../core/householdStore';
import { memoryStore, type MemoryStore } from '../core/testing/memoryStore';
import { OnboardingDialog } from './OnboardingDialog';
import { installLocalStorage } from './testing/pageStubs';
import { freshHouseholdStore } from './testing/swappableStore';

vi.mock('../core/householdStore', async (original) =>
  (await import('./testing/swappableStore')).withSwappableStore(await original()),
);

const familyLabel = 'اسم الأسرة *';
const userLabel = 'اسم المستخدم الرئيسي / رب الأسرة *';
const currencyLabel = 'العملة الأساسية للتقارير والميزانية';
const demoLabel = 'فتح الإعدادات لتحميل السيناريو التجريبي بعد حفظ نسخة احتياطية';
const submitLabel = 'بدء استخدام Qelvora';

let backend: MemoryStore;

async function newHousehold() {
  const snapshot = defaultSnapshot();
  snapshot.familyProfile = { ...snapshot.familyProfile, name: 'عائلتي', primaryUser: 'رب الأسرة' };
  backend = memoryStore({ data: snapshot, revision: 1 });
  freshHouseholdStore(backend);
  await householdStore.getState().initialize();
  expect(householdStore.getState().isOnboardingOpen).toBe(true);
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 30; i += 1) await Promise.resolve();
  });
}

function field(label: string): HTMLInputElement {
  return screen.getByLabelText(label) as HTMLInputElement;
}

function type(label: string, value: string) {
  fireEvent.change(field(label), { target: { value } });
}

function submit() {
  fireEvent.click(screen.getByRole('button', { name: submitLabel }));
}

beforeEach(() => {
  installLocalStorage();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('first-run setup', () => {
  it('shows the logo, the greeting and the form prefilled from the profile', async () => {
    await newHousehold();
    render(<OnboardingDialog />);
    expect(screen.getByAltText('شعار Qelvora')).toBeTruthy();
    expect(screen.getByRole('dialog', { name: 'أهلًا بك في Qelvora' }).textContent).toContain(
      'إعداد ملف الأسرة والعملة المعتمدة في دقيقة واحدة',
    );
    expect(field(familyLabel).value).toBe('عائلتي');
    expect(field(userLabel).value).toBe('رب الأسرة');
    expect(field(currencyLabel).value).toBe('SYP');
    const options = Array.from((field(currencyLabel) as unknown as HTMLSelectElement).options);
    expect(options.map((option) => [option.value, option.textContent])).toEqual([
      ['SYP', 'الليرة السورية (SYP) — العملة الافتراضية'],
      ['USD', 'الدولار الأمريكي (USD)'],
      ['TRY', 'الليرة التركية (TRY)'],
    ]);
    const demo = field(demoLabel);
    expect(demo.id).toBe('demoCheck');
    expect(demo.checked).toBe(false);
  });

  it('saves names of blanks exactly as typed, with the chosen currency, and marks the profile configured', async () => {
    await newHousehold();
    render(<OnboardingDialog />);
    type(familyLabel, '   ');
    type(userLabel, ' ');
    type(currencyLabel, 'USD');
    submit();
    await settle();
    const saved = backend.saves.at(-1)!.data.familyProfile;
    expect(saved).toEqual({
      ...defaultSnapshot().familyProfile,
      name: '   ',
      primaryUser: ' ',
      baseCurrency: 'USD',
      isConfigured: true,
    });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    { name: 'an empty family name', label: familyLabel },
    { name: 'an empty user name', label: userLabel },
  ])('$name saves nothing and keeps the dialog', async ({ label }) => {
    await newHousehold();
    render(<OnboardingDialog />);
    const savesBefore = backend.saves.length;
    type(label, '');
    submit();
    await settle();
    expect(backend.saves).toHaveLength(savesBefore);
    expect(householdStore.getState().isOnboardingOpen).toBe(true);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it.each<{ demo: boolean; tourSeen: boolean; settings: boolean; tour: boolean }>([
    { demo: false, tourSeen: false, settings: false, tour: true },
    { demo: false, tourSeen: true, settings: false, tour: false },
    { demo: true, tourSeen: false, settings: true, tour: false },
    { demo: true, tourSeen: true, settings: true, tour: false },
  ])(
    'demo box $demo, tour seen $tourSeen: settings $settings, tour $tour',
    async ({ demo, tourSeen, settings, tour }) => {
      installLocalStorage(tourSeen ? { qelvo_tour_seen: '1' } : {});
      await newHousehold();
      render(<OnboardingDialog />);
      if (demo) fireEvent.click(field(demoLabel));
      submit();
      await settle();
      const state = householdStore.getState();
      expect(state.familyProfile.isConfigured).toBe(true);
      expect(state.isOnboardingOpen).toBe(false);
      expect(state.isSettingsOpen).toBe(settings);
      expect(state.isTourOpen).toBe(tour);
    },
  );

  it('disables the form while saving; a failed save keeps the dialog with the entries', async () => {
    await newHousehold();
    render(<OnboardingDialog />);
    type(familyLabel, 'عائلة الحلبي');
    const save = backend.hold('save');
    backend.failNext('save', 'INVALID_SNAPSHOT: familyProfile.name must be a string');
    submit();
    await save.reached;
    await settle();
    for (const label of [familyLabel, userLabel, currencyLabel, demoLabel]) {
      expect(field(label).disabled).toBe(true);
    }
    expect((screen.getByRole('button', { name: submitLabel }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    save.release();
    await settle();
    expect(householdStore.getState().actionError).toBe(
      'لم يتم حفظ التغييرات، بقيت البيانات السابقة دون تغيير. INVALID_SNAPSHOT: familyProfile.name must be a string',
    );
    expect(field(familyLabel).value).toBe('عائلة الحلبي');
    expect(field(familyLabel).disabled).toBe(false);
    expect(householdStore.getState().isTourOpen).toBe(false);
  });
});
