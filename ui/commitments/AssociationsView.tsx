// The family's rotating savings associations: a form for a new one, and a card per association
// with its progress and its two postings, an instalment paid and the payout received. Neither is
// confirmed and neither can be undone; the operations refuse what the association does not allow.
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { associationDraft, type AssociationInput } from '../core/associationFigures';
import { householdStore } from '../core/householdStore';
import { walletForCurrency, walletsOfCurrency } from '../core/walletChoice';
import { StatementButton } from '../shell/StatementButton';
import { ControlGroup, ViewHeader } from '../shell/ViewPage';
import { useActionRunner, useHouseholdStore } from '../shell/hooks';
import { AssociationCard } from './AssociationCard';
import { AssociationForm } from './AssociationForm';
import './AssociationsView.css';
import './commitments.css';

const startingInput: AssociationInput = {
  title: '',
  instalment: '',
  currency: 'SYP',
  count: '10',
  turn: '3',
};

export function AssociationsView() {
  const associations = useHouseholdStore((state) => state.associations);
  const wallets = useHouseholdStore((state) => state.wallets);
  const hidden = useHouseholdStore((state) => state.security.hideAmountsOnHome);
  const { isBusy, runAction } = useActionRunner();
  const [isFormOpen, setIsFormOpen] = useState(false);
  const [input, setInput] = useState<AssociationInput>(startingInput);
  // One remembered choice for every card; a card of another currency uses its own first wallet.
  const [walletId, setWalletId] = useState(
    () => householdStore.getState().wallets[0]?.id ?? 'wal-syp',
  );

  const save = () => {
    if (input.title === '' || input.instalment === '') return;
    void runAction(async () => {
      await householdStore.getState().addAssociation(associationDraft(input));
      setInput((current) => ({ ...current, title: '', instalment: '' }));
      setIsFormOpen(false);
    });
  };

  return (
    <section className="view-page" aria-labelledby="associations-title">
      {/* Every button and field, the statement buttons too, waits while a posting runs. */}
      <ControlGroup disabled={isBusy}>
        <ViewHeader
          titleId="associations-title"
          title="نظام الجمعيات المالية الأسرية"
          help={{ navId: 'associations', label: 'الجمعيات المالية' }}
          subtitle="متابعة الأقساط الشهرية وموعد القبض والاستلام المترقب للجمعية"
        >
          <button
            type="button"
            className="view-button view-button--primary"
            aria-expanded={isFormOpen}
            onClick={() => setIsFormOpen((open) => !open)}
          >
            <Plus size={16} aria-hidden="true" />
            إضافة جمعية مالية جديدة
          </button>
          <StatementButton kind="associations" />
        </ViewHeader>

        {isFormOpen && (
          <AssociationForm
            values={input}
            onChange={(patch) => setInput((current) => ({ ...current, ...patch }))}
            busy={isBusy}
            onSubmit={save}
            onCancel={() => setIsFormOpen(false)}
          />
        )}

        {associations.length > 0 && (
          <div className="commitments-view__cards">
            {associations.map((association) => {
              const usedWallet = walletForCurrency(wallets, association.currency, walletId);
              return (
                <AssociationCard
                  key={association.id}
                  association={association}
                  wallets={walletsOfCurrency(wallets, association.currency)}
                  walletId={usedWallet}
                  onChooseWallet={setWalletId}
                  hidden={hidden}
                  onPayInstalment={() =>
                    void runAction(() =>
                      householdStore
                        .getState()
                        .payAssociationInstallment(association.id, usedWallet),
                    )
                  }
                  onReceivePayout={() =>
                    void runAction(() =>
                      householdStore
                        .getState()
                        .receiveAssociationPayout(association.id, usedWallet),
                    )
                  }
                />
              );
            })}
          </div>
        )}
      </ControlGroup>
    </section>
  );
}
