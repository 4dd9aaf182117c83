import { UserPlus } from 'lucide-react';
import { useMemo, useState } from 'react';
import { householdStore } from '../core/householdStore';
import type { DeepReadonly, FamilyMember } from '../core/model';
import { FormField, SelectControl } from '../shell/FormField';
import { DeletionConfirm } from '../shell/TypedWordConfirm';
import { ViewForm, ViewHeader } from '../shell/ViewPage';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import { FamilyProfileSection } from './FamilyProfileSection';
import {
  defaultRelation,
  memberDeletionCounts,
  memberSpending,
  relationOptions,
  relationText,
} from './familyRules';
import { MemberCard } from './MemberCard';
import './FamilyView.css';

type Member = DeepReadonly<FamilyMember>;

interface MemberForm {
  open: boolean;
  /** The member being edited; null while adding. */
  editingId: string | null;
  name: string;
  relation: string;
  notes: string;
}

/** The family's profile, its members and what each of them has spent. */
export function FamilyView() {
  const members = useHouseholdStore((state) => state.familyMembers);
  const transactions = useHouseholdStore((state) => state.transactions);
  const budgets = useHouseholdStore((state) => state.budgets);
  const hidden = useHouseholdStore((state) => state.security.hideAmountsOnHome);
  const { isBusy, runAction } = useActionRunner();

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
  const changeForm = (patch: Partial<MemberForm>) =>
    setForm((current) => ({ ...current, ...patch }));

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

      <FamilyProfileSection busy={isBusy} />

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
        {members.map((member) => (
          <li key={member.id}>
            <MemberCard
              member={member}
              figures={spending.get(member.id)!}
              hidden={hidden}
              busy={isBusy}
              onEdit={() => startEdit(member)}
              onDelete={() => setPendingDeletion(member)}
            />
          </li>
        ))}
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
