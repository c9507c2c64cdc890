import type { ComponentType } from "preact";
import * as L from "lucide-preact";
import type { LucideProps } from "lucide-preact";
import { SpotFrame } from "./scenes";

export { ListeningScene, WelcomeScene } from "./scenes";

// Small spot drawings: a standard line icon inside a soft ring in a 48-unit square, drawn in the accent
// colour once it scrolls into view.
const SPOT = {
  appearance: L.Palette,
  keyboard: L.Keyboard,
  voice: L.AudioLines,
  account: L.UserRound,
  security: L.ShieldCheck,
  passkey: L.KeyRound,
  devices: L.MonitorSmartphone,
  privacy: L.EyeOff,
  admin: L.SlidersHorizontal,
  plan: L.Layers,
  credits: L.Coins,
  usage: L.ChartColumn,
  receipt: L.Receipt,
  parts: L.Puzzle,
  wallet: L.Wallet,
  market: L.TrendingUp,
  negotiate: L.Handshake,
  whatif: L.Split,
  compare: L.Scale,
  rolepay: L.BadgeDollarSign,
  screen: L.Monitor,
  intro: L.Hand,
  code: L.Code,
  panel: L.Users,
  video: L.Video,
  pay: L.Banknote,
  hashing: L.Hash,
  pointers: L.ArrowLeftRight,
  window: L.AppWindow,
  binary: L.Binary,
  stack: L.SquareStack,
  tree: L.Network,
  intervals: L.ChartGantt,
  dp: L.Grid3x3,
  lesson: L.GraduationCap,
  resume: L.FileText,
  target: L.Target,
  place: L.MapPin,
  briefcase: L.Briefcase,
  globe: L.Globe,
  alert: L.TriangleAlert,
  questions: L.MessageCircleQuestionMark,
  gap: L.Unlink,
  letter: L.Mail,
  ats: L.ScanText,
  jobpost: L.Newspaper,
  rewrite: L.PenLine,
  design: L.PenTool,
  colour: L.Pipette,
  photo: L.Camera,
  contact: L.Contact,
  sections: L.LayoutList,
  summary: L.AlignLeft,
  skills: L.Wrench,
  readability: L.BookOpen,
  keywords: L.Tags,
  coverage: L.ListChecks,
  story: L.BookOpenText,
  drafts: L.Files,
  answer: L.MessageSquareText,
  review: L.ClipboardCheck,
  evidence: L.FileCheck,
  context: L.Library,
  audio: L.Volume2,
  timeline: L.CalendarRange,
  fit: L.BadgeCheck,
  mic: L.Mic,
  offer: L.Signature,
  copilot: L.Sparkles,
} satisfies Record<string, ComponentType<LucideProps>>;

export type SpotKind = keyof typeof SPOT;
export const SPOT_KINDS = Object.keys(SPOT) as SpotKind[];

export interface SpotIllustrationProps {
  kind: SpotKind;
  size?: "md" | "lg";
  bare?: boolean;
  class?: string;
}

export function SpotIllustration({ kind, ...rest }: SpotIllustrationProps) {
  return <SpotFrame glyph={SPOT[kind] ?? L.Sparkles} {...rest} />;
}
