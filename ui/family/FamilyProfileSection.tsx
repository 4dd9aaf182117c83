import { useState } from 'react';
import { effectiveMonthStartDay } from '../core/dates';
import { householdStore } from '../core/householdStore';
import { FormField, SelectControl } from '../shell/FormField';
import { useHouseholdStore } from '../shell/hooks';
import { monthStartOptions } from './familyRules';

type ProfileText = 'name' | 'primaryUser';

const profileFields: ReadonlyArray<readonly [ProfileText, string]> = [
  ['name', 'اسم الأسرة'],
  ['primaryUser', 'رب الأسرة / المستخدم الرئيسي'],
];

/**
 * The family's profile: its two names, saved when a box is left, and the month's start day,
 * saved when chosen. `busy` while an action of the view runs.
 */
export function FamilyProfileSection({ busy }: { busy: boolean }) {
  const profile = useHouseholdStore((state) => state.familyProfile);
  // What was typed in a profile box since its last successful save.
  const [pending, setPending] = useState<Partial<Record<ProfileText, string>>>({});
  const monthStartDay = effectiveMonthStartDay(profile.monthStartDay);

  const saveProfileText = (field: ProfileText) => {
    const text = pending[field];
    if (text === undefined) return;
    householdStore
      .getState()
      .updateFamilyProfile({ [field]: text })
      .then(
        () =>
          setPending((current) => {
            if (current[field] !== text) return current;
            const rest = { ...current };
            delete rest[field];
            return rest;
          }),
        // The banner shows the failure; the text stays in the box for the next try.
        () => undefined,
      );
  };

  const chooseMonthStart = (day: number) => {
    householdStore
      .getState()
      .updateFamilyProfile({ monthStartDay: day })
      .catch(() => undefined);
  };

  return (
    <section className="family-profile" aria-labelledby="family-profile-title">
      <div className="family-profile__head">
        <h2 className="family-profile__title" id="family-profile-title">
          بيانات ملف الأسرة
        </h2>
        <span className="family-profile__badge">{`العملة الأساسية: ${profile.baseCurrency}`}</span>
      </div>
      <div className="form-row">
        {profileFields.map(([field, label]) => (
          <FormField key={field} label={label}>
            <input
              className="form-control"
              type="text"
              value={pending[field] ?? profile[field]}
              disabled={busy}
              onChange={(event) => {
                const text = event.target.value;
                setPending((current) => ({ ...current, [field]: text }));
              }}
              onBlur={() => saveProfileText(field)}
            />
          </FormField>
        ))}
        <FormField label="بداية الدورة المالية الشهرية">
          <SelectControl
            value={String(monthStartDay)}
            disabled={busy}
            options={monthStartOptions(monthStartDay)}
            onChange={(day) => chooseMonthStart(Number(day))}
          />
        </FormField>
      </div>
    </section>
  );
}
