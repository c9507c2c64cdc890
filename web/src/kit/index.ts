// The interface kit: every screen is built from these pieces.
export { announce } from "./announce";
export { Button, IconButton, type ButtonProps, type ButtonVariant, type ButtonSize, type IconButtonProps } from "./Button";
export { Tooltip, type TooltipProps } from "./Tooltip";
export { Notice, ErrorNotice, type NoticeTone } from "./Notice";
export { EmptyState, CosmicEmptyState, type EmptyKind, type CosmicVariant } from "./EmptyState";
export { Tabs, TabPanel, SegmentedControl, type PickerOption } from "./pickers";
export { DropdownMenu, type MenuItem } from "./DropdownMenu";
export { Dropzone, type DropzoneProps } from "./Dropzone";
export { Field, TextInput, TextArea, SelectInput, SearchField, Switch } from "./fields";
export {
  Badge,
  Kbd,
  Card,
  PageHeader,
  SectionHeader,
  Avatar,
  ScoreRing,
  SessionTypeIcon,
  DocKindIcon,
  type BadgeTone,
} from "./display";
export { SpotIllustration, WelcomeScene, ListeningScene, SPOT_KINDS, type SpotKind } from "./illustrations";
export { createIcon, VeltoMark, AnswerArrow, SoundBars, type Icon, type IconProps, type IconWeight } from "./icons";
export { useBusyIds, useCopy, useEntitlements, type CopyState } from "./hooks";
export { useFlipAnimation } from "./flip";
export { motionLevel, exitMs, type MotionLevel } from "./motion";
export {
  SESSION_TYPE_LABELS,
  DOC_KIND_LABELS,
  sessionSubtitle,
  sessionTitle,
  joinDot,
  formatDateTime,
  formatDuration,
  formatClock,
  errorText,
  downloadTextFile,
  initialsOf,
  type SessionType,
  type DocKind,
} from "./format";
