// The shell through the real webview: the page-side API, the gate, channels, events, the opener scope.
#include <fstream>
#include <thread>

#include "tests/shell/x11_harness.hpp"

// After the test headers: Xlib's macros (None, Bool, Status) clash with theirs.
#include <X11/Xlib.h>

using shell::Json;
using shell_test::page_eval;

namespace {

// Fixture with three plugins and a few app commands. The `updater` plugin is registered with its
// `check` command so that a refusal of it comes from the grant and not from a missing plugin.
class Bridge : public shell_test::ShellX11 {
 protected:
  // Filled by the opener callback in place of opening anything, so a test can compare exactly what
  // got through.
  std::vector<std::string> opened;

  void SetUp() override {
    builder.plugin(shell::opener_plugin([this](const std::string& url) { opened.push_back(url); }))
        .plugin(shell::clipboard_plugin())
        .plugin(shell::stub_plugin("updater", {"check"}));
    // Returning true means the call is taken and its responder answers, now or later. Returning
    // false makes the page see `Command ... not found`.
    build([](shell::Invocation& inv) {
      if (inv.command == "echo") {
        inv.responder->resolve(inv.args);
        return true;
      }
      if (inv.command == "fail") {
        inv.responder->reject("plain failure");
        return true;
      }
      if (inv.command == "tray") {
        // An event from the native side, sent from a worker thread.
        auto* app = inv.app;
        // The answer does not wait for this event, so a page has to be listening before it invokes
        // `tray`.
        app->runtime().spawn([app] { app->emit_to("main", "velto:tray", "history"); });
        inv.responder->resolve(nullptr);
        return true;
      }
      if (inv.command == "stream") {
        // Messages from a worker thread, then the answer.
        auto ch = inv.channel_reader(inv.args["onEvent"]);
        // The arguments are read here and the task captures copies, because `inv` is a reference
        // that the worker may outlive.
        int n = inv.args["count"];
        auto responder = inv.responder;
        inv.app->runtime().spawn([ch, n, responder] {
          for (int i = 0; i < n; ++i) ch->send(Json{{"seq", i}});
          // The answer is given after the last send, so a count the page receives means that many
          // messages were handed to the channel.
          responder->resolve(n);
        });
        return true;
      }
      return false;
    });
  }
};

// Successful values come back as the same JSON, null and nested array included. Failures must
// reach the page as bare strings and not as Error objects, hence the check on `type`.
TEST_F(Bridge, InvokeRoundTripAndPlainStringRejections) {
  run([&](shell::Window& w) {
    auto r = page_eval(w, "window.__VELTO__.invoke('echo', {a: 1, b: 'x', c: null, d: [true]})");
    EXPECT_EQ(r["value"], Json::parse(R"({"a":1,"b":"x","c":null,"d":[true]})"));

    // One case for each way to fail: the app's own rejection, an unknown app command, three
    // refusals by the grant and an unregistered plugin.
    struct Case {
      std::string expr, error;
    } cases[] = {
        {"window.__VELTO__.invoke('fail')", "plain failure"},
        {"window.__VELTO__.invoke('quit_APP')", "Command quit_APP not found"},
        {"window.__VELTO__.invoke('plugin:window|set_title', {title: 'x'})", "Command plugin:window|set_title not allowed by ACL"},
        {"window.__VELTO__.invoke('plugin:clipboard-manager|read_text')",
         "Command plugin:clipboard-manager|read_text not allowed by ACL"},
        {"window.__VELTO__.invoke('plugin:updater|check')", "Command plugin:updater|check not allowed by ACL"},
        {"window.__VELTO__.invoke('plugin:nosuch|x')", "plugin nosuch not found"},
    };
    for (const auto& c : cases) {
      auto e = page_eval(w, c.expr);
      EXPECT_EQ(e["ok"], false) << c.expr;
      EXPECT_EQ(e["type"], "string") << c.expr;
      EXPECT_EQ(e["error"], c.error) << c.expr;
    }
    EXPECT_EQ(w.title(), "Velto");  // the refused call changed nothing
  });
}

TEST_F(Bridge, ThousandChannelMessagesArriveInOrder) {
  run([&](shell::Window& w) {
    // The promise resolves on the thousandth message and not on the answer to `stream`, so the
    // test does not depend on which of the two arrives first. The timer turns a lost message into
    // a rejection that says how many came.
    auto r = page_eval(w, R"(new Promise((resolve, reject) => {
        const got = [];
        const ch = new window.__VELTO__.Channel(m => { got.push(m.seq); if (got.length === 1000) resolve(got); });
        window.__VELTO__.invoke('stream', {onEvent: ch, count: 1000}).catch(reject);
        setTimeout(() => reject('only ' + got.length), 10000);
      }))");
    // Fatal, because the loop below indexes into an array that a failed call would not have.
    ASSERT_EQ(r["ok"], true) << r.dump();
    ASSERT_EQ(r["value"].size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(r["value"][i], i);
  });
}

TEST_F(Bridge, OpenerPassesWebAndMailLinksOnly) {
  run([&](shell::Window& w) {
    for (std::string url : {"https://example.com/a?b=c", "http://localhost:8000/", "mailto:a@example.com", "tel:+15551234"}) {
      // Dumping the address as JSON gives a quoted and escaped literal that can be pasted into the
      // script.
      auto r = page_eval(w, "window.__VELTO__.invoke('plugin:opener|open_url', {url: " + Json(url).dump() + "})");
      EXPECT_EQ(r["ok"], true) << url << r.dump();
    }
    for (std::string url : {"file:///etc/passwd", "velto://localhost/index.html", "javascript:alert(1)", "ftp://x/",
                            "x-scheme-handler:run", "HTTPS://upper.example"}) {
      auto r = page_eval(w, "window.__VELTO__.invoke('plugin:opener|open_url', {url: " + Json(url).dump() + "})");
      EXPECT_EQ(r["ok"], false) << url;
      EXPECT_EQ(r["error"], "Not allowed to open url " + url);
    }
    // An exact comparison, so a refused address that still reached the callback would fail here
    // even though the page was told no.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a?b=c", "http://localhost:8000/",
                                                "mailto:a@example.com", "tel:+15551234"}));
  });
}

TEST_F(Bridge, PageSeesItsLabelsEventsAndWindow) {
  run([&](shell::Window& w) {
    EXPECT_EQ(page_eval(w, "window.__VELTO__.label")["value"], Json::parse(R"({"window":"main","webview":"main"})"));
    // The listener is awaited before the event is sent; otherwise the event could pass before
    // anyone listens and the promise would stay open.
    auto ev = page_eval(w, R"(new Promise(async resolve => {
        await window.__VELTO__.event.listen('test:ping', e => resolve(e.payload));
        await window.__VELTO__.event.emitTo('main', 'test:ping', {n: 7});
      }))");
    EXPECT_EQ(ev["value"], Json::parse(R"({"n":7})"));
    // The native side reaches the page too.
    auto native = page_eval(w, R"(new Promise(async resolve => {
        await window.__VELTO__.event.listen('velto:tray', e => resolve(e.payload));
        await window.__VELTO__.invoke('tray');
      }))");
    EXPECT_EQ(native["value"], "history");

    // The page's own start-up may resize the window: let it settle, then the page and the native side
    // must agree on the size.
    shell_test::pump_until([&] { return page_eval(w, "!!document.querySelector('#root').firstChild")["value"] == true; });
    // The condition is never true, so this simply runs the main loop for a second.
    shell_test::pump_until([] { return false; }, std::chrono::seconds(1));
    auto size = page_eval(w, "window.__VELTO__.invoke('plugin:window|inner_size')");
    const auto native_size = w.inner_size();
    // The native size is read right after the page's answer. A resize between the two reads would
    // make them differ, which is why the window is left to settle first.
    EXPECT_EQ(size["value"], (Json{{"width", native_size.width}, {"height", native_size.height}}));
    auto mon = page_eval(w, "window.__VELTO__.invoke('plugin:window|current_monitor')");
    // Expects the tests to run on a display of exactly 1920 by 1080.
    EXPECT_EQ(mon["value"]["size"], Json::parse(R"({"width":1920,"height":1080})"));
    // Just the type is checked, since the work area depends on what else takes up room on the
    // desktop.
    EXPECT_TRUE(mon["value"]["workArea"]["size"]["width"].is_number());
    EXPECT_EQ(page_eval(w, "window.__VELTO__.invoke('plugin:window|is_always_on_top')")["value"], true);
    // The version is fixed text here and has to be changed along with the app's own.
    EXPECT_EQ(page_eval(w, "window.__VELTO__.invoke('plugin:app|version')")["value"], "0.1.66");
    auto set = page_eval(w, "window.__VELTO__.invoke('plugin:window|set_size', {width: 380, height: 520, unit: 'logical'})");
    EXPECT_EQ(set["ok"], true);
    // An X11 resize is a request that takes effect later, so the new size is polled for and not
    // read straight after the call.
    EXPECT_TRUE(shell_test::pump_until([&] { return w.inner_size().width == 380 && w.inner_size().height == 520; },
                                       std::chrono::seconds(5)));
  });
}

TEST_F(Bridge, MainPageLoadsSecurelyUnderItsPolicy) {
  run([&](shell::Window& w) {
    EXPECT_EQ(page_eval(w, "location.origin")["value"], "velto://localhost");
    EXPECT_EQ(page_eval(w, "window.isSecureContext")["value"], true);
    // Browsers offer `crypto.randomUUID` in secure contexts only, so this shows that the custom
    // scheme is treated as one in practice.
    EXPECT_EQ(page_eval(w, "typeof crypto.randomUUID()")["value"], "string");
    // Waits until the page has drawn something, so that its start-up scripts have had their chance
    // to break the policy before the list is read.
    EXPECT_TRUE(shell_test::pump_until(
        [&] { return page_eval(w, "!!document.querySelector('#root').firstChild")["value"] == true; }));
    auto csp = page_eval(w, "fetch('/index.html').then(r => r.headers.get('content-security-policy'))");
    EXPECT_NE(csp["value"].get<std::string>().find("script-src"), std::string::npos) << csp.dump();
    // An empty array is required, so a page on which the list was never set up fails as well.
    EXPECT_EQ(page_eval(w, "window.__violations")["value"], Json::array());
  });
}

}  // namespace

namespace {

// Fixture for window state and global shortcuts. Its handler takes no app command, so each one a
// page sends is rejected as not found.
class Windows : public shell_test::ShellX11 {
 protected:
  void SetUp() override {
    // The deny list goes by window label, the same `region` that the test below gives its second
    // window.
    builder.plugin(shell::window_state_plugin({.denylist = {"region"}, .filename = ".window-state.json"}))
        .plugin(shell::global_shortcut_plugin());
    build([](shell::Invocation&) { return false; });
  }
};

TEST_F(Windows, SelectorWindowSharesTheOriginAndIsNeverSaved) {
  run([&](shell::Window& main) {
    // The comma expression makes the result 1, as `setItem` itself returns undefined.
    ASSERT_EQ(page_eval(main, "(localStorage.setItem('velto.test', 'kept'), 1)")["ok"], true);
    shell::WindowConfig rc;
    rc.label = "region";
    rc.url = "overlay.html";
    rc.title = "Velto — select area";
    rc.width = 400;
    rc.height = 300;
    auto& region = app->create_window(rc);
    // The new page loads while the main loop runs, so the script API is waited for before anything
    // is asked of it.
    ASSERT_TRUE(shell_test::pump_until([&] {
      return page_eval(region, "document.readyState === 'complete' && !!window.__VELTO__")["value"] == true;
    }));
    // Local storage is kept per origin, so reading the value the main page wrote proves that both
    // pages share one.
    EXPECT_EQ(page_eval(region, "localStorage.getItem('velto.test')")["value"], "kept");
    EXPECT_EQ(page_eval(region, "window.__VELTO__.label.window")["value"], "region");
    // The selector window may call granted window commands like the main window.
    EXPECT_EQ(page_eval(region, "window.__VELTO__.invoke('plugin:window|inner_size')")["value"],
              Json::parse(R"({"width":400,"height":300})"));
    // Saved while the second window is still open, so its absence from the file is the deny list's
    // doing and not a result of the window being closed.
    EXPECT_EQ(page_eval(main, "window.__VELTO__.invoke('plugin:window-state|save_window_state')")["ok"], true);
    region.close();
    // Closing finishes in the main loop. The window is looked up by label from here on, and the
    // old reference is left alone.
    ASSERT_TRUE(shell_test::pump_until([&] { return app->get_window("region") == nullptr; }));
    auto file = app->config_dir() / ".window-state.json";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    auto saved = Json::parse(in);
    EXPECT_TRUE(saved.contains("main"));
    EXPECT_FALSE(saved.contains("region"));
  });
}

TEST_F(Windows, GlobalShortcutPressesReachThePage) {
  run([&](shell::Window& w) {
    auto reg = page_eval(w, R"((async () => {
        window.__keys = [];
        const ch = new window.__VELTO__.Channel(m => window.__keys.push(m));
        await window.__VELTO__.invoke('plugin:global-shortcut|register', {shortcuts: ['CommandOrControl+Shift+F9'], handler: ch});
        return await window.__VELTO__.invoke('plugin:global-shortcut|is_registered', {shortcut: 'CommandOrControl+Shift+F9'});
      })())");
    ASSERT_EQ(reg["value"], true) << reg.dump();
    // Duplicates are found by the parsed combination and not by the text: `Ctrl+Shift+F9` collides
    // with `CommandOrControl+Shift+F9`. The error quotes the text of the second request.
    auto dup = page_eval(w, R"(window.__VELTO__.invoke('plugin:global-shortcut|register',
        {shortcuts: ['Ctrl+Shift+F9'], handler: new window.__VELTO__.Channel()}))");
    EXPECT_EQ(dup["error"], "Shortcut Ctrl+Shift+F9 is already registered");
    auto bad = page_eval(w, R"(window.__VELTO__.invoke('plugin:global-shortcut|register',
        {shortcuts: ['Ctrl+Nonsense'], handler: new window.__VELTO__.Channel()}))");
    EXPECT_EQ(bad["error"], "Couldn't parse shortcut Ctrl+Nonsense");

    // The tool runs on its own thread because this one has to keep the main loop going for the key
    // press to be handled.
    std::thread press([] { std::system("xdotool key ctrl+shift+F9"); });
    bool got = shell_test::pump_until([&] { return page_eval(w, "window.__keys.length")["value"] == 1; }, std::chrono::seconds(5));
    // Joined before the assertion, which returns on failure; destroying a thread that is still
    // joinable would end the whole process.
    press.join();
    ASSERT_TRUE(got);
    auto msg = page_eval(w, "window.__keys[0]")["value"];
    // The message carries the text used at registration, even though the key was pressed as
    // `ctrl+shift+F9`.
    EXPECT_EQ(msg["shortcut"], "CommandOrControl+Shift+F9");
    EXPECT_EQ(msg["state"], "Pressed");
    EXPECT_EQ(page_eval(w, "window.__VELTO__.invoke('plugin:global-shortcut|unregister_all')")["ok"], true);
    EXPECT_EQ(page_eval(w, "window.__VELTO__.invoke('plugin:global-shortcut|is_registered', {shortcut: 'Ctrl+Shift+F9'})")["value"],
              false);
  });
}

// Combinations with Shift change the key's character ("1" becomes "!"), Caps Lock may be on, and a key
// can be held with a repeat: each press still reaches its registration exactly once.
TEST_F(Windows, EveryCombinationFiresOncePerPressWhateverShiftAndTheLocksMake) {
  run([&](shell::Window& w) {
    const std::pair<const char*, const char*> cases[] = {
        // None of the page's own defaults, which it registers as it starts.
        {"CommandOrControl+Shift+7", "ctrl+shift+7"},
        {"CommandOrControl+Shift+A", "ctrl+shift+a"},
        {"Alt+Shift+F5", "alt+shift+F5"},
        {"CommandOrControl+Alt+Home", "ctrl+alt+Home"},
    };
    for (const auto& [accel, keys] : cases) {
      // The callback looks up `window.__keys` anew for each message, so the array can be replaced
      // between presses without registering again.
      auto reg = page_eval(w, std::string(R"((async () => {
          window.__keys = [];
          const ch = new window.__VELTO__.Channel(m => window.__keys.push(m.shortcut));
          await window.__VELTO__.invoke('plugin:global-shortcut|register', {shortcuts: [')") + accel + R"('], handler: ch});
          return 1;
        })())");
      ASSERT_EQ(reg["value"], 1) << accel << reg.dump();
      // Caps Lock is a toggle: it is pressed once before the combination and once after it, so
      // that the next case starts with it off.
      for (const char* caps : {"", "Caps_Lock"}) {
        if (*caps) std::system("xdotool key Caps_Lock");
        page_eval(w, "(window.__keys = [], 1)");
        // The thread gets its own copy of the key text.
        std::thread press([k = std::string(keys)] { std::system(("xdotool key " + k).c_str()); });
        bool got = shell_test::pump_until([&] { return page_eval(w, "window.__keys.length")["value"] == 1; },
                                          std::chrono::seconds(5));
        press.join();
        if (*caps) std::system("xdotool key Caps_Lock");
        EXPECT_TRUE(got) << accel << (*caps ? " with Caps Lock" : "");
      }
      // Held down with repeats: one press.
      page_eval(w, "(window.__keys = [], 1)");
      std::thread hold([k = std::string(keys)] {
        std::system(("xdotool keydown " + k + " && sleep 0.8 && xdotool keyup " + k).c_str());
      });
      // Runs for 1.2 seconds, longer than the 0.8 seconds the key is held, so that late repeats
      // are still counted.
      shell_test::pump_until([] { return false; }, std::chrono::milliseconds(1200));
      hold.join();
      // Exactly one entry: a repeat taken for a new press would add a second.
      EXPECT_EQ(page_eval(w, "window.__keys")["value"], Json::array({accel})) << accel << " held";
      // Clears the registration before the next combination takes its turn.
      page_eval(w, "window.__VELTO__.invoke('plugin:global-shortcut|unregister_all')");
    }
  });
}

TEST_F(Windows, ACombinationAnotherClientHoldsIsRefusedUntilItLetsGo) {
  run([&](shell::Window& w) {
    // A second connection counts as a separate client to the X server, so its grab competes with
    // the shell's as another program's would.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const KeyCode k = XKeysymToKeycode(other, XStringToKeysym("k"));
    XGrabKey(other, k, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    // Xlib buffers requests. Without this the shell might register before the server has seen the
    // grab.
    XSync(other, False);
    const char* reg = R"(window.__VELTO__.invoke('plugin:global-shortcut|register',
        {shortcuts: ['CommandOrControl+Alt+K'], handler: new window.__VELTO__.Channel()}))";
    EXPECT_EQ(page_eval(w, reg)["error"], "Shortcut CommandOrControl+Alt+K is in use by another application");
    // A refused registration must leave nothing behind, or the retry below would be turned away as
    // a duplicate.
    EXPECT_EQ(page_eval(w, "window.__VELTO__.invoke('plugin:global-shortcut|is_registered', {shortcut: 'Ctrl+Alt+K'})")["value"],
              false);
    // The server drops a client's grabs when its connection closes, which frees the combination.
    XCloseDisplay(other);
    EXPECT_EQ(page_eval(w, reg)["ok"], true);
  });
}

TEST_F(Windows, APageThatListensDecidesAboutClosing) {
  run([&](shell::Window& w) {
    // Registering this listener is what hands the decision to the page, so it has to be in place
    // before the close request is made.
    ASSERT_EQ(page_eval(w, R"((async () => {
        window.__closeAsked = 0;
        await window.__VELTO__.event.listen('shell://close-requested', () => window.__closeAsked++);
        return 1;
      })())")["ok"], true);
    // Builds the event GTK gets when a window manager asks a window to close, so the test needs no
    // click on a title bar.
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    // gdk_event_free releases the event's window, so the event needs a reference of its own;
    // without it the widget would lose one.
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(w.gtk_window()))));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    EXPECT_TRUE(shell_test::pump_until([&] { return page_eval(w, "window.__closeAsked")["value"] == 1; }));
    EXPECT_NE(app->get_window("main"), nullptr) << "the window must stay while its page decides";
  });
}

// The empty string means that the text could not be parsed. `Digit1`, `KeyA` and `ArrowUp` lose
// their prefixes to become `1`, `a` and `Up`, and in `Ctrl++` the last plus is the key itself. An
// unknown modifier such as `Hyper` fails the whole text, and so does an unknown key.
TEST(Accelerators, ShortcutTextsBecomeGtkAccelerators) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"CommandOrControl+Shift+Space", "<Control><Shift>space"},
      {"Alt+K", "<Alt>k"},
      {"CmdOrCtrl+Digit1", "<Control>1"},
      {"Ctrl+KeyA", "<Control>a"},
      {"Super+F12", "<Super>F12"},
      {"Ctrl+ArrowUp", "<Control>Up"},
      {"Ctrl++", "<Control>plus"},
      {"Ctrl+Nonsense", ""},
      {"Hyper+K", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::gtk_accelerator(c.in), c.out) << c.in;
}

}  // namespace

namespace {

// The camera, microphone and sound of the real webview, with WebKit's generated capture devices.
class Media : public shell_test::ShellX11 {
 protected:
  void SetUp() override {
    build([](shell::Invocation&) { return false; });
    // Set between build(), which makes the app, and run(), which opens the page that will ask for
    // devices.
    app->mock_capture_devices = true;
  }
};

// Both outcomes resolve to a string, the track count or the error's name, so a refusal is compared
// as a value. The tracks are stopped to let the device go before the next request.
constexpr const char* kAskCamera =
    "navigator.mediaDevices.getUserMedia({video: true}).then("
    " s => { const t = s.getVideoTracks(); s.getTracks().forEach(x => x.stop()); return 'granted ' + t.length; },"
    " e => e.name)";

TEST_F(Media, TheAppsPageGetsTheCameraAndMicrophoneAndAnotherPageDoesNot) {
  run([&](shell::Window& w) {
    EXPECT_EQ(page_eval(w, kAskCamera)["value"], "granted 1");
    EXPECT_EQ(page_eval(w,
                        "navigator.mediaDevices.getUserMedia({audio: true}).then("
                        " s => { const n = s.getAudioTracks().length; s.getTracks().forEach(x => x.stop()); return n; },"
                        " e => e.name)")["value"],
              1);
    // Screen sharing is never the page's to take.
    EXPECT_EQ(page_eval(w, "navigator.mediaDevices.getDisplayMedia({video: true}).then(() => 'granted', e => e.name)")["value"],
              "NotAllowedError");

    // A page of another origin in the same webview: the same request is refused. The navigation rule
    // would keep such a page out; it is held off here so that the permission rule stands on its own.
    g_signal_handlers_block_matched(w.web_view(), GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                    g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, nullptr, nullptr, &w);
    // The last argument becomes the document's address, which gives it a foreign origin without
    // any network access.
    webkit_web_view_load_html(w.web_view(), "<p>elsewhere</p>", "https://other.test/");
    ASSERT_TRUE(shell_test::pump_until([&] { return page_eval(w, "location.origin")["value"] == "https://other.test"; }));
    // Where the page has no `mediaDevices` at all, the expression yields a text of its own, so the
    // failure says that the request was never made.
    auto other = page_eval(w, std::string("navigator.mediaDevices ? ") + kAskCamera + " : 'no media devices'");
    EXPECT_EQ(other["value"], "NotAllowedError") << other.dump();
  });
}

// The clip is 44 header bytes and 3200 data bytes. At 8000 samples a second of 2 bytes each that
// is 16000 bytes a second, so it ends after 0.2 seconds. The script is added before run() so that
// it is there when the page loads.
TEST_F(Media, SoundPlaysWithoutAGesture) {
  // A short silent WAV from an object URL, as the interviewer's voice is played, started by the page
  // itself once loaded (a script sent from outside would count as the user's gesture).
  app->add_init_script(
      "addEventListener('load', () => { const b = new Uint8Array(44 + 3200); const v = new DataView(b.buffer);"
      " const s = (o, t) => [...t].forEach((c, i) => b[o + i] = c.charCodeAt(0));"
      " s(0, 'RIFF'); v.setUint32(4, 36 + 3200, true); s(8, 'WAVEfmt '); v.setUint32(16, 16, true);"
      " v.setUint16(20, 1, true); v.setUint16(22, 1, true); v.setUint32(24, 8000, true);"
      " v.setUint32(28, 16000, true); v.setUint16(32, 2, true); v.setUint16(34, 16, true);"
      " s(36, 'data'); v.setUint32(40, 3200, true);"
      " const a = new Audio(URL.createObjectURL(new Blob([b], {type: 'audio/wav'})));"
      " a.play().then(() => new Promise(r => a.onended = () => r('ended')), e => e.name).then(r => window.__played = r); })");
  run([&](shell::Window& w) {
    std::string played;
    EXPECT_TRUE(shell_test::pump_until([&] {
      // Until playback has ended or failed this gives the empty string, which keeps the loop
      // waiting.
      auto r = page_eval(w, "window.__played ?? ''");
      played = r.value("value", Json("")).get<std::string>();
      return !played.empty();
    }));
    // A blocked start would leave the error's name here instead, so a failure shows why the sound
    // did not play.
    EXPECT_EQ(played, "ended");
  });
}

}  // namespace
