import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Button, IconButton } from "./Button";
import { DropdownMenu } from "./DropdownMenu";
import { useFlipAnimation } from "./flip";
import { Tooltip } from "./Tooltip";
import { SegmentedControl, Tabs } from "./pickers";

beforeEach(() => {
  vi.useFakeTimers();
  document.documentElement.dataset.motion = "full";
});
afterEach(() => {
  cleanup();
  vi.runOnlyPendingTimers();
  vi.useRealTimers();
  delete document.documentElement.dataset.motion;
});

const tip = () => document.querySelector(".velto-tooltip");
const hover = (el: Element) => fireEvent.pointerEnter(el.parentElement!, { pointerType: "mouse" });
const leave = (el: Element) => fireEvent.pointerLeave(el.parentElement!, { pointerType: "mouse" });

describe("tooltip", () => {
  it("a 300 ms hover never shows; 400 ms does", () => {
    render(
      <Tooltip content="Copy this answer">
        <button>Copy</button>
      </Tooltip>,
    );
    const b = screen.getByText("Copy");
    hover(b);
    act(() => void vi.advanceTimersByTime(300));
    leave(b);
    act(() => void vi.advanceTimersByTime(1000));
    expect(tip()).toBeNull();
    hover(b);
    act(() => void vi.advanceTimersByTime(399));
    expect(tip()).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(tip()?.textContent).toBe("Copy this answer");
    expect(tip()?.classList.contains("warm")).toBe(false);
  });

  it("hands over warm within 500 ms of closing, and cold after", () => {
    render(
      <div>
        <Tooltip content="One">
          <button>A</button>
        </Tooltip>
        <Tooltip content="Two">
          <button>B</button>
        </Tooltip>
      </div>,
    );
    const a = screen.getByText("A");
    const b = screen.getByText("B");
    hover(a);
    act(() => void vi.advanceTimersByTime(400));
    leave(a);
    act(() => void vi.advanceTimersByTime(450));
    hover(b);
    expect(tip()?.textContent).toBe("Two");
    expect(tip()?.classList.contains("warm")).toBe(true);
    leave(b);
    act(() => void vi.advanceTimersByTime(501));
    hover(a);
    expect(tip()).toBeNull();
  });

  it("opens at once on keyboard focus, closes on Escape and describes its target", () => {
    render(
      <Tooltip content="Start a new session">
        <button>New</button>
      </Tooltip>,
    );
    const b = screen.getByText("New");
    act(() => b.focus());
    expect(tip()?.textContent).toBe("Start a new session");
    expect(document.getElementById(b.getAttribute("aria-describedby")!)?.textContent).toBe("Start a new session");
    fireEvent.keyDown(b, { key: "Escape" });
    expect(tip()).toBeNull();
  });
});

describe("button", () => {
  it("a disabled reason keeps it focusable and inert, and explains itself", () => {
    const onClick = vi.fn();
    render(
      <Button disabled disabledReason="Add the offer you were given first" onClick={onClick}>
        Start
      </Button>,
    );
    const b = screen.getByText("Start").closest("button")!;
    expect(b.disabled).toBe(false);
    expect(b.getAttribute("aria-disabled")).toBe("true");
    act(() => b.focus());
    expect(document.activeElement).toBe(b);
    expect(tip()?.textContent).toBe("Add the offer you were given first");
    fireEvent.click(b);
    expect(onClick).not.toHaveBeenCalled();
  });

  it("loading marks it busy and ignores clicks", () => {
    const onClick = vi.fn();
    render(
      <Button loading loadingText="Starting…" onClick={onClick}>
        Start
      </Button>,
    );
    const b = screen.getByText("Starting…").closest("button")!;
    expect(b.getAttribute("aria-busy")).toBe("true");
    fireEvent.click(b);
    expect(onClick).not.toHaveBeenCalled();
  });

  it("announces the done text once each time it turns on", () => {
    const { rerender } = render(<Button done={false}>Save</Button>);
    const region = () => document.getElementById("velto-announcer")?.textContent ?? "";
    rerender(<Button done>Save</Button>);
    act(() => void vi.advanceTimersByTime(50));
    expect(region()).toBe("Saved");
    expect(screen.getByRole("button").textContent).toBe("Saved");
    document.getElementById("velto-announcer")!.textContent = "";
    rerender(<Button done>Save</Button>);
    act(() => void vi.advanceTimersByTime(50));
    expect(region()).toBe("");
  });

  it("an icon button is named by its label", () => {
    render(<IconButton label="Dismiss" icon={<span>x</span>} />);
    expect(screen.getByRole("button", { name: "Dismiss" })).toBeTruthy();
  });
});

describe("pickers", () => {
  function Menu({ onSelect }: { onSelect: (l: string) => void }) {
    const items = ["Settings", "History", "Sign out", "Shortcuts", "Help"].map((label) => ({
      label,
      onSelect: () => onSelect(label),
    }));
    return <DropdownMenu trigger="More" label="More actions" items={items} />;
  }

  it("menu: arrows wrap, Home and End jump, type-ahead wraps, Escape returns focus", () => {
    const chosen = vi.fn();
    render(<Menu onSelect={chosen} />);
    const button = screen.getByRole("button", { name: "More actions" });
    fireEvent.click(button);
    const focused = () => (document.activeElement as HTMLElement).dataset.label;
    expect(focused()).toBe("Settings");
    const menu = screen.getByRole("menu");
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    expect(focused()).toBe("Help");
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    expect(focused()).toBe("Settings");
    fireEvent.keyDown(menu, { key: "s" });
    expect(focused()).toBe("Sign out");
    fireEvent.keyDown(menu, { key: "S" });
    expect(focused()).toBe("Shortcuts");
    fireEvent.keyDown(menu, { key: "s" }); // past the end, back to the first "s"
    expect(focused()).toBe("Settings");
    fireEvent.keyDown(menu, { key: "End" });
    expect(focused()).toBe("Help");
    fireEvent.keyDown(menu, { key: "Home" });
    expect(focused()).toBe("Settings");
    fireEvent.keyDown(menu, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button);
    fireEvent.keyDown(button, { key: "ArrowDown" });
    fireEvent.keyDown(screen.getByRole("menu"), { key: "h" });
    fireEvent.click(document.activeElement!);
    expect(chosen).toHaveBeenCalledWith("History");
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it.each([
    ["Tab", (menu: HTMLElement) => fireEvent.keyDown(menu, { key: "Tab" })],
    ["a press outside", () => fireEvent.pointerDown(document.getElementById("outside")!)],
  ])("menu: %s closes it and returns focus to its button", (_name, close) => {
    render(
      <div>
        <p id="outside">Elsewhere</p>
        <Menu onSelect={() => {}} />
      </div>,
    );
    const button = screen.getByRole("button", { name: "More actions" });
    fireEvent.click(button);
    const menu = screen.getByRole("menu");
    expect(menu.contains(document.activeElement)).toBe(true);
    close(menu);
    expect(screen.queryByRole("menu")).toBeNull();
    // A press's own focus step runs after the press: the button takes the focus once that has passed.
    act(() => void vi.runOnlyPendingTimers());
    expect(document.activeElement).toBe(button);
  });

  it("tabs and segmented control move with the arrows, wrapping, and select as they move", () => {
    function Both() {
      const [tab, setTab] = useState("a");
      const [seg, setSeg] = useState("x");
      const opts = [
        { value: "a", label: "Alpha" },
        { value: "b", label: "Beta" },
        { value: "c", label: "Gamma" },
      ];
      return (
        <>
          <Tabs id="t" label="Views" tabs={opts} value={tab} onChange={setTab} />
          <SegmentedControl
            label="Motion"
            value={seg}
            onChange={setSeg}
            options={[
              { value: "x", label: "Full" },
              { value: "y", label: "Gentle", disabled: true },
              { value: "z", label: "Off" },
            ]}
          />
        </>
      );
    }
    render(<Both />);
    const tablist = screen.getByRole("tablist");
    fireEvent.keyDown(tablist, { key: "ArrowLeft" });
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Gamma");
    expect(document.activeElement?.textContent).toBe("Gamma");
    fireEvent.keyDown(tablist, { key: "ArrowRight" });
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Alpha");
    fireEvent.keyDown(tablist, { key: "End" });
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Gamma");
    const group = screen.getByRole("radiogroup");
    fireEvent.keyDown(group, { key: "ArrowDown" });
    expect(screen.getByRole("radio", { checked: true }).textContent).toBe("Off");
    fireEvent.keyDown(group, { key: "ArrowRight" });
    expect(screen.getByRole("radio", { checked: true }).textContent).toBe("Full");
    fireEvent.keyDown(group, { key: "ArrowUp" });
    expect(screen.getByRole("radio", { checked: true }).textContent).toBe("Off");
  });
});

describe("keyed list animation", () => {
  function List({ items }: { items: number[] }) {
    const ref = useFlipAnimation<HTMLUListElement>(items.join(","));
    return (
      <ul ref={ref}>
        {items.map((i) => (
          <li key={i} data-flip-key={String(i)}>
            {i}
          </li>
        ))}
      </ul>
    );
  }
  const range = (n: number, from = 0) => Array.from({ length: n }, (_, i) => i + from);

  it.each([
    [250, 0],
    [5, 1],
  ])("a list of %i items animates %i time(s) or more", (n, min) => {
    const spy = vi.spyOn(HTMLElement.prototype, "animate");
    const { rerender } = render(<List items={range(n)} />);
    rerender(<List items={[...range(n), n]} />);
    if (min === 0) expect(spy).not.toHaveBeenCalled();
    else expect(spy.mock.calls.length).toBeGreaterThanOrEqual(min);
    spy.mockRestore();
  });

  it("does nothing with motion off", () => {
    document.documentElement.dataset.motion = "off";
    const spy = vi.spyOn(HTMLElement.prototype, "animate");
    const { rerender } = render(<List items={range(3)} />);
    rerender(<List items={range(2)} />);
    expect(spy).not.toHaveBeenCalled();
    spy.mockRestore();
  });
});
