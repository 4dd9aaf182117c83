import { Pencil, Trash2, UserPlus } from 'lucide-react';
import { useMemo, useState } from 'react';
import { effectiveMonthStartDay } from '../core/dates';
import { householdStore } from '../core/householdStore';
import type { DeepReadonly, FamilyMember } from '../core/model';
import { FormField, SelectControl } from '../shell/FormField';
import { IconButton } from '../shell/IconButton';
import { Money } from '../shell/Money';
import { DeletionConfirm } from '../shell/TypedWordConfirm';
import { ViewForm, ViewHeader } from '../shell/ViewPage';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import {
  defaultRelation,
  memberDeletionCounts,
  memberSpending,
  monthStartOptions,
  relationOptions,
  relationText,
} from './familyRules';
import './FamilyView.css';

type ProfileText = 'name' | 'primaryUser';
type Member = DeepReadonly<FamilyMember>;

interface MemberForm {
  open: boolean;
  /** The member being edited; null while adding. */
  editingId: string | null;
  name: string;
  relation: string;
  notes: string;
}

const profileFields: ReadonlyArray<readonly [ProfileText, string]> = [
  ['name', 'اسم الأسرة'],
  ['primaryUser', 'رب الأسرة / المستخدم الرئيسي'],
];

const spendingParts: ReadonlyArray<readonly ['essential' | 'optional', string]> = [
  ['essential', 'ضروري أساسي'],
  ['optional', 'قابل للتقليل'],
];

/** The family's profile, its members and what each of them has spent. */
export function FamilyView() {
  const profile = useHouseholdStore((state) => state.familyProfile);
  const members = useHouseholdStore((state) => state.familyMembers);
  const transactions = useHouseholdStore((state) => state.transactions);
  const budgets = useHouseholdStore((state) => state.budgets);
  const hidden = useHouseholdStore((state) => state.security.hideAmountsOnHome);
  const { isBusy, runAction } = useActionRunner();

  // What was typed in a profile box since its last successful save.
  const [pending, setPending] = useState<Partial<Record<ProfileText, string>>>({});
  const [form, setForm] = useState<MemberForm>({
    open: false,
    editingId: null,
    name: '',
    relation: defaultRelation,
    notes: '',
  });
  const [pendingDeletion, setPendingDeletion] = useState<Member | null>(null);

  // Both walk every transaction: worked out again only when the data changes, not per keystroke.
  const spending = useMemo(() => memberSpending(members, transactions), [members, transactions]);
  const monthStartDay = effectiveMonthStartDay(profile.monthStartDay);
  const changeForm = (patch: Partial<MemberForm>) =>
    setForm((current) => ({ ...current, ...patch }));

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

  const openNewMember = () => changeForm({ open: true, editingId: null, name: '' });

  const startEdit = (member: Member) =>
    setForm({
      open: true,
      editingId: member.id,
      name: member.name,
      relation: member.relation,
      notes: member.notes ?? '',
    });

  const sendMember = () => {
    if (form.name.trim() === '') return;
    const { editingId, name, relation, notes } = form;
    void runAction(async () => {
      const state = householdStore.getState();
      if (editingId !== null) await state.updateFamilyMember(editingId, { name, relation, notes });
      else await state.addFamilyMember({ name, relation, notes, isActive: true });
      setForm({ open: false, editingId: null, name: '', relation: defaultRelation, notes: '' });
    });
  };

  const confirmDeletion = () => {
    if (!pendingDeletion) return;
    const { id } = pendingDeletion;
    void runAction(async () => {
      await householdStore.getState().deleteFamilyMember(id);
      setPendingDeletion(null);
    });
  };

  const deletionCounts = useMemo(
    () =>
      pendingDeletion ? memberDeletionCounts(pendingDeletion.id, transactions, budgets) : null,
    [pendingDeletion, transactions, budgets],
  );

  return (
    <section className="view-page" aria-labelledby="family-title">
      <ViewHeader
        titleId="family-title"
        title="إدارة الأسرة وتقارير الأفراد"
        help={{ navId: 'family', label: 'أفراد الأسرة' }}
        subtitle="تخصيص ومتابعة مصاريف واحتياجات كل فرد في الأسرة"
      >
        <button
          type="button"
          className="view-button view-button--primary"
          disabled={isBusy}
          onClick={openNewMember}
        >
          <UserPlus size={16} aria-hidden="true" />
          <span>إضافة فرد جديد للأسرة</span>
        </button>
      </ViewHeader>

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
                disabled={isBusy}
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
              disabled={isBusy}
              options={monthStartOptions(monthStartDay)}
              onChange={(day) => chooseMonthStart(Number(day))}
            />
          </FormField>
        </div>
      </section>

      {form.open && (
        <ViewForm
          titleId="member-form-title"
          title={form.editingId !== null ? 'تعديل بيانات فرد' : 'إضافة فرد جديد للأسرة'}
          busy={isBusy}
          onSubmit={sendMember}
          onCancel={() => changeForm({ open: false })}
          submitLabel="حفظ بيانات الفرد"
        >
          <div className="form-row">
            <FormField label="الاسم الثلاثي / الكنية *">
              <input
                className="form-control"
                type="text"
                required
                placeholder="مثال: أحمد محمد الخطيب"
                value={form.name}
                onChange={(event) => changeForm({ name: event.target.value })}
              />
            </FormField>
            <FormField label="صلة القرابة *">
              <SelectControl
                required
                value={form.relation}
                options={relationOptions(form.relation)}
                onChange={(relation) => changeForm({ relation })}
              />
            </FormField>
            <FormField label="ملاحظات أو الصفة">
              <input
                className="form-control"
                type="text"
                placeholder="مثال: كلية الهندسة / المرحلة الابتدائية"
                value={form.notes}
                onChange={(event) => changeForm({ notes: event.target.value })}
              />
            </FormField>
          </div>
        </ViewForm>
      )}

      <ul className="family-members" aria-label="أفراد الأسرة">
        {members.map((member) => {
          const figures = spending.get(member.id)!;
          return (
            <li key={member.id}>
              <article className="member-card" aria-label={member.name}>
                <div className="member-card__head">
                  <span className="member-card__badge" aria-hidden="true">
                    {Array.from(member.name.trimStart())[0] ?? ''}
                  </span>
                  <div className="member-card__who">
                    <p className="member-card__name">{member.name}</p>
                    <p className="member-card__relation">{relationText(member.relation)}</p>
                  </div>
                  <div className="member-card__buttons">
                    <IconButton
                      icon={Pencil}
                      label="تعديل بيانات فرد"
                      disabled={isBusy}
                      onClick={() => startEdit(member)}
                    />
                    <IconButton
                      icon={Trash2}
                      label="حذف الفرد"
                      danger
                      disabled={isBusy}
                      onClick={() => setPendingDeletion(member)}
                    />
                  </div>
                </div>
                {member.notes ? <p className="member-card__notes">{member.notes}</p> : null}
                <div className="member-card__total">
                  <span>إجمالي مصاريف الفرد المسجلة:</span>
                  <Money
                    amount={figures.total}
                    hidden={hidden}
                    className="member-card__total-value"
                  />
                </div>
                <div className="member-card__split">
                  {spendingParts.map(([part, label]) => (
                    <p key={part} className={`member-card__figure member-card__figure--${part}`}>
                      <span>{label}</span>
                      <Money amount={figures[part]} hidden={hidden} />
                    </p>
                  ))}
                </div>
              </article>
            </li>
          );
        })}
      </ul>

      {pendingDeletion && deletionCounts && (
        <DeletionConfirm
          title="حذف فرد من الأسرة"
          titleId="member-delete-title"
          busy={isBusy}
          onConfirm={confirmDeletion}
          onCancel={() => setPendingDeletion(null)}
        >
          <p>{`الفرد: ${pendingDeletion.name} (${relationText(pendingDeletion.relation)})`}</p>
          <p>
            {`حركاته المسجّلة: ${deletionCounts.transactions} — تبقى بمبالغها وتواريخها في السجل كما هي، لكن لن يظهر اسم الفرد بجانبها.`}
          </p>
          <p>{`ميزانياته الشهرية: ${deletionCounts.budgets} — ستُحذف معه لأنها بلا صاحب.`}</p>
        </DeletionConfirm>
      )}
    </section>
  );
}
