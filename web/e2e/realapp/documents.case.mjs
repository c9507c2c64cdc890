// The documents screen in the real program: a file dragged from another X program onto the drop zone
// (XDND through GTK and WebKit) is uploaded. WebKitGTK hands the page no file for such a drop, only its
// URI, so this goes through the shell's reading of the dragged file.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { assert, eventually, geometry, screenshot, sh, sleep, stopPid, waitMainWindow } from "./driver.mjs";

// A small GTK program that offers one file for dragging, as a file manager does.
const DRAG_SOURCE = `
#include <gtk/gtk.h>
#include <stdio.h>
static gchar *uri;
static void give(GtkWidget *w, GdkDragContext *c, GtkSelectionData *data, guint info, guint time, gpointer u) {
  gchar *uris[] = { uri, NULL };
  gtk_selection_data_set_uris(data, uris);
}
int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  uri = g_filename_to_uri(argv[1], NULL, NULL);
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "drag-source");
  gtk_window_set_default_size(GTK_WINDOW(win), 200, 120);
  gtk_window_move(GTK_WINDOW(win), 0, 0);
  GtkWidget *box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("file"));
  gtk_container_add(GTK_CONTAINER(win), box);
  GtkTargetEntry target = { "text/uri-list", 0, 0 };
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(give), NULL);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(win);
  printf("ready\\n");
  fflush(stdout);
  gtk_main();
  return 0;
}
`;

async function startDragSource(dir, file) {
  writeFileSync(join(dir, "drag.c"), DRAG_SOURCE);
  const flags = sh("pkg-config", ["--cflags", "--libs", "gtk+-3.0"]).split(/\s+/).filter(Boolean);
  sh("cc", ["-o", join(dir, "drag"), join(dir, "drag.c"), ...flags], 60_000);
  const child = spawn(join(dir, "drag"), [file], { stdio: ["ignore", "pipe", "ignore"] });
  child.on("error", () => {});
  await eventually(
    () => new Promise((res) => (child.stdout.readableLength ? res(true) : child.stdout.once("data", () => res(true)))),
    "the drag source",
    10_000,
  );
  const wid = await eventually(() => sh("xdotool", ["search", "--onlyvisible", "--name", "^drag-source$"]).split("\n")[0], "its window");
  return { wid, stop: () => stopPid(child.pid, 2000) };
}

// Presses on the source, moves over the target in steps (XDND sends positions as the pointer moves),
// and lets go there.
async function dragTo(from, to) {
  sh("xdotool", ["mousemove", String(from.x), String(from.y)]);
  sh("xdotool", ["mousedown", "1"]);
  await sleep(200);
  const steps = 12;
  for (let i = 1; i <= steps; i++) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    sh("xdotool", ["mousemove", String(x), String(y)]);
    await sleep(60);
  }
  await sleep(300);
  sh("xdotool", ["mouseup", "1"]);
}

const NOTES = "# Dropped notes\nThe team ships every Tuesday.";

export function cases(ctx) {
  return {
    async "a file dragged from another program is uploaded from the drop zone"() {
      const session = await ctx.signedIn();
      const wid = await waitMainWindow(session.pid);
      await session.clickButton("Documents");
      await session.waitForText(".documents-library", "Your documents ·");
      const dir = mkdtempSync(join(tmpdir(), "velto-drop-"));
      const file = join(dir, "dropped-notes.md");
      writeFileSync(file, NOTES);
      const source = await startDragSource(dir, file);
      try {
        const zone = await session.execute(
          `const r = document.querySelector(".velto-dropzone").getBoundingClientRect();
           return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
        );
        const win = geometry(wid);
        const src = geometry(source.wid);
        await session.execute(
          `window.__dropSeen = { over: false, drop: false };
           const zone = document.querySelector(".velto-dropzone");
           new MutationObserver(() => { if (zone.textContent.includes("Drop it here")) window.__dropSeen.over = true; })
             .observe(zone, { subtree: true, childList: true, characterData: true });
           zone.addEventListener("drop", () => { window.__dropSeen.drop = true; });`,
        );
        await dragTo({ x: src.x + 100, y: src.y + 60 }, { x: win.x + zone.x, y: win.y + zone.y });
        await eventually(() => session.execute("return window.__dropSeen.drop"), "the drop reaching the page");
        assert(await session.execute("return window.__dropSeen.over"), "no 'Drop it here' while the file was over the zone");
        const uploads = () => ctx.backend.requests().filter((r) => r.method === "POST" && r.path === "/v1/documents");
        await eventually(() => uploads().length > 0, "the dropped file's upload");
        const sent = uploads()[0].form?.find((f) => f.name === "file");
        assert(sent?.filename === "dropped-notes.md" && sent.size === NOTES.length, `upload: ${JSON.stringify(uploads()[0].form)}`);
        await session.waitForText(".documents-list", "dropped-notes");
        // Taken once: the shell gives the same drag's file to no later call.
        const again = await session.executeAsync(
          `const done = arguments[arguments.length - 1];
           window.__VELTO__.invoke("plugin:drop|take_file", {}).then(() => done("read"), done);`,
        );
        assert(again === "No file came with that drop.", `a second take: ${again}`);
        await session.settle();
        screenshot("documents-dropped");
      } finally {
        await source.stop();
        rmSync(dir, { recursive: true, force: true });
        ctx.backend.state.data.documents = ctx.backend.state.data.documents.filter((d) => d.filename !== "dropped-notes.md");
      }
      // The drop leaves GTK's 1×1 drag-and-drop helper window, named "velto", off screen; the later cases
      // would take it for the main window, so they get a fresh program.
      await ctx.restart();
    },
  };
}
