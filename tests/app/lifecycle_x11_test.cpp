// The program's window-event handler and setup failure, on the real shell.
#include <gtest/gtest.h>

#include "app/lifecycle.hpp"
#include "app/managed_state.hpp"
#include "app/tray.hpp"
#include "tests/shell/x11_harness.hpp"

using shell::Json;
using shell_test::page_eval;

namespace {

// Runs handle_window_event on a real window but with a stub dispatcher, so a page hears only what
// the handler, the test or the page itself emits. SelectorRequests has to be managed before build,
// because the tests fetch it from the finished app.
class Lifecycle : public shell_test::ShellX11 {
 protected:
  void SetUp() override {
    builder.manage<velto::SelectorRequests>().on_window_event(velto::handle_window_event);
    build([](shell::Invocation&) { return false; });
  }

  // Opens and closes a selector window; the events the main page heard afterwards.
  Json close_selector(shell::Window& main) {
    // Each call starts with a fresh array, so a second call does not see payloads from the first.
    // Listeners from earlier calls stay registered and push into the current array too, so an
    // event sent during a second call would be recorded twice.
    EXPECT_EQ(page_eval(main, R"((async () => {
        window.__closed = [];
        await window.__VELTO__.event.listen('region-selector-closed', e => window.__closed.push(e.payload));
        return 1;
      })())")["ok"], true);
    shell::WindowConfig rc;
    rc.label = "region";
    rc.url = "overlay.html";
    auto& region = app->create_window(rc);
    region.close();
    EXPECT_TRUE(shell_test::pump_until([&] { return app->get_window("region") == nullptr; }));
    // A marker event after the close: everything sent before it has arrived when it does.
    app->emit_to("main", "test:marker", nullptr);
    // The marker listener is registered only now, after the app's own emit, so the page emits the
    // marker again once listen has resolved. The promise settles on whichever marker is heard, and
    // window.__closed is read only after that.
    EXPECT_EQ(page_eval(main, R"(new Promise(r => window.__VELTO__.event.listen('test:marker', () => r(1))
        .then(() => window.__VELTO__.event.emitTo('main', 'test:marker'))))")["ok"], true);
    return page_eval(main, "window.__closed")["value"];
  }
};

TEST_F(Lifecycle, ClosingTheSelectorWithARequestPendingTellsTheMainWindow) {
  run([&](shell::Window& main) {
    // The temporary from lock() ends with this statement, so the lock is not held while
    // close_selector pumps the events that lead to the handler.
    app->state<velto::SelectorRequests>().lock()->pending = screen::SelectorRequest{"s-1", "r-9"};
    EXPECT_EQ(close_selector(main), Json::parse(R"([{"sessionId":"s-1","requestId":"r-9"}])"));
    EXPECT_FALSE(app->state<velto::SelectorRequests>().lock()->pending.has_value());
    // No request pending: nothing is sent.
    EXPECT_EQ(close_selector(main), Json::array());
  });
}

TEST_F(Lifecycle, APoisonedLockSendsNothingAndKeepsTheRequest) {
  run([&](shell::Window& main) {
    auto& state = app->state<velto::SelectorRequests>();
    // The request is stored before poisoning, so the empty array below comes from the poisoned
    // lock and not from a missing request.
    state.lock()->pending = screen::SelectorRequest{"s-1", "r-1"};
    state.poison_for_test();
    EXPECT_EQ(close_selector(main), Json::array());
    EXPECT_TRUE(state.lock()->pending.has_value());
  });
}

// The tray's Quit reads the program's own capture state.
class TrayQuit : public shell_test::ShellX11 {
 protected:
  void SetUp() override {
    builder.manage<velto::QuitRequest>().manage<velto::CaptureState>().manage<velto::WindowPrivacy>();
    build([](shell::Invocation&) { return false; });
  }
};

// Asking is the other branch of quitting: the page hears the question only when the program stays.
TEST_F(TrayQuit, QuitDuringACaptureAsksThePageInsteadOfQuitting) {
  run([&](shell::Window& main) {
    EXPECT_EQ(page_eval(main, R"((async () => {
        window.__asked = 0;
        await window.__VELTO__.event.listen('velto:confirm-quit', () => { window.__asked++; });
        return 1;
      })())")["ok"], true);
    app->state<velto::CaptureState>().lock()->capture_slot = velto::CaptureState::Starting{};
    // Checks the precondition first: without a capture in progress, "quit" would take the other
    // branch.
    EXPECT_TRUE(velto::capture_in_progress(*app));
    velto::handle_tray_menu_event(*app, "quit");
    // The event reaches the page asynchronously, so the counter is polled until it goes from 0 to
    // 1.
    EXPECT_TRUE(shell_test::pump_until([&] { return page_eval(main, "window.__asked")["value"] == 1; }));
    app->state<velto::CaptureState>().lock()->capture_slot = std::monostate{};
  });
}

TEST(SetupFailure, StopsWithTheErrorAfterTheMainWindowExists) {
  shell::Builder b;
  bool had_main = false;
  // A returned string means setup failed. The lambda writes had_main by reference, so the variable
  // must outlive run().
  b.setup([&](shell::App& a) -> std::optional<std::string> {
    had_main = a.get_window("main") != nullptr;
    return "the tray icon could not be created";
  });
  auto app = b.build(velto::app_context(velto::embedded_assets()));
  // Capturing starts after build, so the text checked below was printed during run().
  testing::internal::CaptureStderr();
  int code = app->run();
  auto err = testing::internal::GetCapturedStderr();
  EXPECT_NE(code, 0);
  EXPECT_TRUE(had_main);
  EXPECT_NE(err.find("Failed to setup app: the tray icon could not be created"), std::string::npos) << err;
}

}  // namespace
