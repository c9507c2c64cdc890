import { render } from "preact";
import type { ComponentType } from "preact";
import { useEffect, useState } from "preact/hooks";
import { Copy, Download, Pencil, Settings, Trash2 } from "lucide-preact";
import "../../src/styles/app.css";
import "./gallery.css";
import {
  Avatar,
  Badge,
  Button,
  Card,
  CosmicEmptyState,
  DocKindIcon,
  downloadTextFile,
  DropdownMenu,
  EmptyState,
  ErrorNotice,
  Field,
  IconButton,
  Kbd,
  ListeningScene,
  Notice,
  PageHeader,
  ScoreRing,
  SearchField,
  SectionHeader,
  SegmentedControl,
  SelectInput,
  SessionTypeIcon,
  SpotIllustration,
  Switch,
  TabPanel,
  Tabs,
  TextArea,
  TextInput,
  Tooltip,
  VeltoMark,
  WelcomeScene,
} from "../../src/kit";
import { ConfirmHost, confirmAction } from "../../src/kit/dialogs";
import { Sheet } from "../../src/kit/sheet";
import { LoadingGate, Skeleton } from "../../src/kit/skeleton";
import { ToastHost } from "../../src/kit/ToastHost";
import { createToastStore, showToast, type Toast, type ToastStore } from "../../src/kit/toasts";

const params = new URLSearchParams(location.search);
const root = document.documentElement;
root.classList.toggle("dark", params.get("theme") === "dark");
root.dataset.motion = params.get("motion") ?? "full";

const menuItems = (log: (s: string) => void) =>
  ["Settings", "History", "Sign out", "Shortcuts", "Help"].map((label) => ({
    label,
    onSelect: () => log(label),
    icon: label === "Settings" ? <Settings size={16} /> : undefined,
    hint: label === "Shortcuts" ? "Ctrl+/" : undefined,
    danger: label === "Sign out",
  }));

// Static toast cards for the picture; the live host sits at the bottom right.
const still = createToastStore(5, () => 0);
still.hold("pointer", true);
still.show({ message: "Settings saved", tone: "success" });
still.show({ message: "Couldn't copy the transcript", detail: "The browser blocked the clipboard.", tone: "error" });
still.show({ message: "Session deleted", action: { label: "Undo", onClick: () => {} } });

function Sheets() {
  const [a, setA] = useState(false);
  const [b, setB] = useState(false);
  const [lines, setLines] = useState(3);
  return (
    <>
      <div class="g-row">
        <Button id="open-a" variant="secondary" onClick={() => setA(true)}>
          Open sheet
        </Button>
        <Button
          id="open-confirm"
          variant="secondary"
          onClick={async () => {
            const yes = await confirmAction({
              title: "Delete this session?",
              body: "Its transcript and answers are removed for good.",
              confirmLabel: "Delete",
              danger: true,
              typeToConfirm: "DELETE",
            });
            document.body.dataset.confirmed = String(yes);
          }}
        >
          Ask to confirm
        </Button>
        <Button id="toast" variant="ghost" onClick={() => showToast({ message: "Answer copied", tone: "success" })}>
          Show toast
        </Button>
      </div>
      <Sheet
        open={a}
        onClose={() => setA(false)}
        title="Session settings"
        detail="Changes apply to the next answer."
        footer={
          <>
            <Button variant="secondary" onClick={() => setA(false)}>
              Cancel
            </Button>
            <Button id="open-b" onClick={() => setB(true)}>
              More options
            </Button>
          </>
        }
      >
        <div class="g-stack">
          <Field id="sheet-role" label="Role">
            <TextInput id="sheet-role" placeholder="Backend engineer" />
          </Field>
          <Button id="grow" variant="link" onClick={() => setLines((n) => n + 20)}>
            Add lines
          </Button>
          {Array.from({ length: lines }, (_, i) => (
            <p key={i}>Line {i + 1} of the sheet's content.</p>
          ))}
        </div>
      </Sheet>
      <Sheet open={b} onClose={() => setB(false)} title="More options" size="sm" placement="end">
        <p>The second sheet, stacked on the first.</p>
        <Button id="inner" variant="secondary">
          Inner action
        </Button>
      </Sheet>
    </>
  );
}

// The cards load on demand, as the host loads them.
function StillToasts() {
  const [Card, setCard] = useState<ComponentType<{ toast: Toast; store: ToastStore }> | null>(null);
  useEffect(() => {
    void import("../../src/kit/ToastCards").then((m) => setCard(() => m.ToastCard));
  }, []);
  return (
    <ol class="g-toasts">
      {Card &&
        still.snapshot().map((t) => (
          <li key={t.id}>
            <Card toast={t} store={still} />
          </li>
        ))}
    </ol>
  );
}

function Gallery() {
  const [tab, setTab] = useState("answers");
  const [seg, setSeg] = useState("full");
  const [on, setOn] = useState(true);
  const [text, setText] = useState("A short note about the role and the team, with a few words more.");
  const [picked, setPicked] = useState("");
  const [loading, setLoading] = useState(false);
  return (
    <main class="g-page">
      <Card class="g-wide">
        <PageHeader
          eyebrow="Interface kit"
          title="Gallery of the building blocks"
          subtitle="Every piece in its states, in the light and dark themes."
          icon={<VeltoMark size={22} />}
          back={{ label: "All sessions", onClick: () => {} }}
          actions={
            <>
              <Button variant="secondary" icon={<Download />}>
                Export
              </Button>
              <Button>New session</Button>
            </>
          }
          art={<SpotIllustration kind="copilot" />}
        />
      </Card>

      <Card class="g-section">
        <h2 class="g-title">Buttons</h2>
        <div class="g-row">
          <Button>Primary</Button>
          <Button variant="secondary">Secondary</Button>
          <Button variant="ghost">Ghost</Button>
          <Button variant="danger">Danger</Button>
          <Button variant="destructive">Destructive</Button>
          <Button variant="link">Link</Button>
        </div>
        <div class="g-row">
          <Button size="sm">Small</Button>
          <Button size="md">Medium</Button>
          <Button size="lg">Large</Button>
        </div>
        <div class="g-row">
          <Button loading loadingText="Starting…">
            Start session
          </Button>
          <Button done variant="secondary">
            Save
          </Button>
          <Button id="reasoned" disabled disabledReason="Add the offer you were given first">
            Start
          </Button>
        </div>
        <div class="g-row">
          <IconButton label="Copy" icon={<Copy />} />
          <IconButton label="Edit" icon={<Pencil />} size="md" variant="secondary" />
          <IconButton label="Delete" icon={<Trash2 />} size="lg" variant="danger" />
          <Tooltip content="Ctrl+Enter asks for an answer">
            <Kbd>Ctrl</Kbd>
          </Tooltip>
          <span id="tip-top" class="g-corner-top g-fixture">
            <Tooltip content="Shown below: no room above">
              <Button size="sm" variant="secondary">
                Top
              </Button>
            </Tooltip>
          </span>
        </div>
      </Card>

      <Card class="g-section">
        <h2 class="g-title">Notices</h2>
        <div class="g-stack">
          <Notice title="Update ready">Velto restarts to finish installing it.</Notice>
          <Notice tone="success">Your resume was read.</Notice>
          <Notice tone="warning" title="Sign-in expires soon" onDismiss={() => {}}>
            Sign in again now so nothing interrupts the session.
          </Notice>
          <ErrorNotice title="Couldn't load your sessions" onRetry={() => {}}>
            The server did not answer in time.
          </ErrorNotice>
        </div>
      </Card>

      <Card class="g-section">
        <h2 class="g-title">Pickers</h2>
        <div class="g-stack">
          <Tabs
            id="g-tabs"
            label="Session views"
            value={tab}
            onChange={setTab}
            tabs={[
              { value: "answers", label: "Answers" },
              { value: "transcript", label: "Transcript" },
              { value: "notes", label: "Key points" },
            ]}
          />
          <TabPanel id="g-tabs" value={tab} selected>
            Showing {tab}.
          </TabPanel>
          <SegmentedControl
            label="Motion"
            value={seg}
            onChange={setSeg}
            options={[
              { value: "full", label: "Full" },
              { value: "reduced", label: "Gentle" },
              { value: "off", label: "Off" },
            ]}
          />
          <div class="g-row">
            <DropdownMenu trigger="More" label="More actions" items={menuItems(setPicked)} />
            <span id="picked">{picked}</span>
          </div>
        </div>
      </Card>

      <Card class="g-section">
        <h2 class="g-title">Fields</h2>
        <div class="g-stack">
          <Field id="g-name" label="Session title" required hint="Shown in your history.">
            <TextInput id="g-name" value="Backend interview" />
          </Field>
          <Field id="g-mail" label="E-mail" error="Enter a valid e-mail address.">
            <TextInput id="g-mail" value="ada@" />
          </Field>
          <Field id="g-notes" label="Notes" count={text.length} max={70}>
            <TextArea id="g-notes" value={text} onInput={(e) => setText(e.currentTarget.value)} />
          </Field>
          <Field id="g-lang" label="Answer language">
            <SelectInput id="g-lang">
              <option>English</option>
              <option>Deutsch</option>
            </SelectInput>
          </Field>
          <SearchField placeholder="Search transcript…" />
          <Switch
            label="Keep transcripts"
            description="Stored with the session so you can review it."
            checked={on}
            onChange={setOn}
          />
        </div>
      </Card>

      <Card class="g-section">
        <h2 class="g-title">Display</h2>
        <div class="g-row">
          <Badge>Neutral</Badge>
          <Badge tone="accent">Accent</Badge>
          <Badge tone="success" dot>
            Live
          </Badge>
          <Badge tone="warning">Warning</Badge>
          <Badge tone="danger">Danger</Badge>
          <Badge tone="info">Info</Badge>
        </div>
        <div class="g-row">
          <Kbd>Ctrl</Kbd>
          <Kbd>Shift</Kbd>
          <Kbd>K</Kbd>
          <Avatar name="Ada Lovelace" />
          <Avatar name="grace.hopper@example.com" size={40} />
          <Avatar name="" size={24} />
        </div>
        <div class="g-row">
          <ScoreRing score={5} />
          <ScoreRing score={4.2} />
          <ScoreRing score={3} />
          <ScoreRing score={2} />
          {(["interview", "meeting", "coding", "assessment", "phone", "mock"] as const).map((t) => (
            <SessionTypeIcon key={t} type={t} />
          ))}
        </div>
        <div class="g-row">
          {(["resume", "job_description", "notes", "other"] as const).map((k) => (
            <DocKindIcon key={k} kind={k} />
          ))}
        </div>
        <SectionHeader
          art={<SpotIllustration kind="appearance" bare />}
          title="Appearance"
          line="Theme, accent colour and text size."
          actions={<Button size="sm" variant="secondary">Reset</Button>}
        />
      </Card>

      <Card class="g-section">
        <h2 class="g-title">Toasts</h2>
        <StillToasts />
      </Card>

      <Card class="g-section">
        <h2 class="g-title">Empty states</h2>
        <div class="g-stack">
          <EmptyState
            title="No sessions yet"
            body="Start a session and it shows up here."
            icon={<VeltoMark size={22} />}
            action={<Button size="sm">New session</Button>}
          />
          <EmptyState kind="no-results" title="No matches" body="Try another word." />
          <EmptyState kind="offline" title="You're offline" body="Reconnect to load your history." onRetry={() => {}} />
          <EmptyState kind="cleared" title="All caught up" />
        </div>
      </Card>

      <Card class="g-section">
        <h2 class="g-title">Illustrated empty states</h2>
        <div class="g-stack">
          <CosmicEmptyState variant="documents" title="No documents" body="Add a resume to tailor answers." />
          <CosmicEmptyState variant="success" title="You're set" body="Everything is ready for the call." />
        </div>
      </Card>

      <Card class="g-section">
        <h2 class="g-title">Illustrations</h2>
        <div class="g-row">
          {(["keyboard", "voice", "security", "privacy", "code", "resume", "target", "mic"] as const).map((k) => (
            <SpotIllustration key={k} kind={k} />
          ))}
        </div>
        <div class="g-row">
          <WelcomeScene scene="success" />
          <WelcomeScene scene="security" />
          <WelcomeScene scene="support" />
        </div>
        <div class="g-row">
          <ListeningScene />
          <ListeningScene quiet />
        </div>
      </Card>

      <Card class="g-section">
        <h2 class="g-title">Loading</h2>
        <div class="g-stack">
          <Skeleton variant="line" count={2} />
          <Skeleton variant="session-row" count={2} />
          <Skeleton variant="job-card" count={1} ghost />
          <Button id="load" size="sm" variant="secondary" onClick={() => setLoading((l) => !l)}>
            {loading ? "Finish loading" : "Start loading"}
          </Button>
          <LoadingGate loading={loading} variant="line" count={2} label="Loading your plan...">
            <p>Your plan: Pro</p>
          </LoadingGate>
        </div>
      </Card>

      <Card class="g-section">
        <h2 class="g-title">Dialogs</h2>
        <Sheets />
        <Button id="download" variant="secondary" onClick={() => downloadTextFile("notes.md", "# Notes\n\nHello.")}>
          Download notes
        </Button>
      </Card>

      <div id="edge" class="g-corner g-fixture">
        <DropdownMenu trigger="Edge" label="Edge menu" items={menuItems(setPicked)} />
      </div>
      <ConfirmHost />
      <ToastHost />
    </main>
  );
}

render(<Gallery />, document.getElementById("root")!);
