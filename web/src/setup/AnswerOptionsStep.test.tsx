import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { mapStore } from "../../test/audio";
import type { LocalStore } from "../prefs/settings";
import { AnswerOptionsStep, useAnswerChoices } from "./AnswerOptionsStep";

afterEach(cleanup);

const OFFERED = ["en", "auto", "hi", "es"];

function Harness({ mock, store, offered = OFFERED }: { mock: boolean; store: LocalStore; offered?: string[] }) {
  const [choices, update] = useAnswerChoices(offered, store);
  return <AnswerOptionsStep mock={mock} offered={offered} country="US" choices={choices} onChange={update} />;
}

const labels = () => [
  ...screen.queryAllByRole("radiogroup").map((g) => g.getAttribute("aria-label")),
  ...screen.queryAllByRole("combobox").map((c) => c.id),
  ...screen.queryAllByRole("textbox").map((c) => c.id),
];

describe("AnswerOptionsStep", () => {
  it("a mock interview hides the languages, answering, its wait and the instructions", () => {
    render(<Harness mock store={mapStore()} />);
    expect(labels()).toEqual(["Answer length", "Answer style", "Your experience level", "Thinking effort"]);
    cleanup();
    render(<Harness mock={false} store={mapStore()} />);
    expect(labels()).toEqual([
      "Answer length",
      "Answering",
      "Wait before answering",
      "Answer style",
      "Your experience level",
      "Thinking effort",
      "answer-interview-language",
      "answer-answer-language",
      "answer-instructions",
    ]);
    fireEvent.click(screen.getByRole("radio", { name: "When I click Answer" }));
    expect(labels()).not.toContain("Wait before answering");
    expect(screen.getByText("Velto waits for Answer (or its shortcut).")).toBeTruthy();
  });

  it("stores each change at once, an answer language equal to the interview's as the same, never the instructions", () => {
    const store = mapStore();
    render(<Harness mock={false} store={store} />);
    fireEvent.change(screen.getByLabelText("Answer in"), { target: { value: "hi" } });
    expect(Object.fromEntries(store.data)).toEqual({ "velto.liveLanguage": "en", "velto.answerLanguage": "hi" });
    fireEvent.change(screen.getByLabelText("Interview language"), { target: { value: "hi" } });
    expect(store.data.get("velto.answerLanguage")).toBe("");
    expect((screen.getByLabelText("Answer in") as HTMLSelectElement).value).toBe("");
    expect(screen.getByRole("option", { name: "Same as the interview (Hindi)" })).toBeTruthy();

    fireEvent.click(screen.getByRole("radio", { name: "Story" }));
    fireEvent.click(screen.getByRole("radio", { name: "Patient" }));
    fireEvent.click(screen.getByRole("radio", { name: "Student / new grad" }));
    fireEvent.click(screen.getByRole("radio", { name: "High thinking" }));
    fireEvent.input(screen.getByLabelText("Custom instructions (optional)"), { target: { value: "Use British spelling." } });
    expect(Object.fromEntries(store.data)).toEqual({
      "velto.liveLanguage": "hi",
      "velto.answerLanguage": "",
      "velto.answerShape": '{"length":"auto","style":"story","autoAnswer":true}',
      "velto.responseTiming": "patient",
      "velto.experience": "fresher",
      "velto.thinking": "high",
    });
    expect(screen.getByText("Student or recent graduate: projects, internships, coursework. Answers are pitched at it.")).toBeTruthy();

    // A fresh visit starts from what was stored.
    cleanup();
    render(<Harness mock={false} store={store} />);
    expect(screen.getByRole("radio", { name: "Story" }).getAttribute("aria-checked")).toBe("true");
    expect((screen.getByLabelText("Interview language") as HTMLSelectElement).value).toBe("hi");
  });

  it("one offered language hides both language fields", () => {
    render(<Harness mock={false} store={mapStore({ "velto.liveLanguage": "hi" })} offered={["en"]} />);
    expect(screen.queryByLabelText("Interview language")).toBeNull();
  });
});
