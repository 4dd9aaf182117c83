import type { ReactNode } from 'react';
import { DialogFrame } from '../shell/DialogFrame';
import { layers } from '../shell/layers';
import './ChannelDialogs.css';

export interface ChannelDialogFrameProps {
  /** The accessible name. */
  label: string;
  title: string;
  icon: ReactNode;
  /** The line under the title. */
  lead: string;
  closeLabel: string;
  onClose: () => void;
  wide?: boolean;
  children: ReactNode;
}

/** The frame the news and products dialogs share, above the ordinary dialogs. */
export function ChannelDialogFrame({
  label,
  title,
  icon,
  lead,
  closeLabel,
  onClose,
  wide = false,
  children,
}: ChannelDialogFrameProps) {
  return (
    <DialogFrame
      layer={layers.channelDialogs}
      className={wide ? 'channel-dialog channel-dialog--wide' : 'channel-dialog'}
      label={label}
      title={title}
      icon={icon}
      onClose={onClose}
      closeLabel={closeLabel}
      onEscape={onClose}
    >
      <p className="channel-dialog__lead">{lead}</p>
      {children}
    </DialogFrame>
  );
}
