import { Pencil, Trash2 } from 'lucide-react';
import type { DeepReadonly, FamilyMember } from '../core/model';
import { IconButton } from '../shell/IconButton';
import { Money } from '../shell/Money';
import { relationText, type MemberSpending } from './familyRules';

const spendingParts: ReadonlyArray<readonly ['essential' | 'optional', string]> = [
  ['essential', 'ضروري أساسي'],
  ['optional', 'قابل للتقليل'],
];

interface MemberCardProps {
  member: DeepReadonly<FamilyMember>;
  figures: MemberSpending;
  /** The amounts masked. */
  hidden: boolean;
  busy: boolean;
  onEdit: () => void;
  onDelete: () => void;
}

/** One member: who they are, with the edit and delete buttons, and what they have spent. */
export function MemberCard({ member, figures, hidden, busy, onEdit, onDelete }: MemberCardProps) {
  return (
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
          <IconButton icon={Pencil} label="تعديل بيانات فرد" disabled={busy} onClick={onEdit} />
          <IconButton icon={Trash2} label="حذف الفرد" danger disabled={busy} onClick={onDelete} />
        </div>
      </div>
      {member.notes ? <p className="member-card__notes">{member.notes}</p> : null}
      <div className="member-card__total">
        <span>إجمالي مصاريف الفرد المسجلة:</span>
        <Money amount={figures.total} hidden={hidden} className="member-card__total-value" />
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
  );
}
