// The real dispatcher behind the shell's routing: selection, argument reading and the answer texts.
#include <gtest/gtest.h>

#include <fstream>

#include "app/dispatch.hpp"
#include "app_call.hpp"
#include "app/managed_state.hpp"
#include "context/app_context.hpp"
#include "shell/app.hpp"

using shell::Json;
using namespace std::chrono_literals;

namespace {

using apptest::Answer;

// Builds a fresh headless app around the real dispatcher for each test, since gtest creates a new
// fixture object every time. Tests send commands through call() and inspect the one answer.
class Dispatch : public ::testing::Test {
 protected:
  std::unique_ptr<shell::App> app;
  void SetUp() override {
    shell::Builder b;
    // No state is registered here. A test whose command needs managed state has to build its own
    // app, as the selector test does.
    b.invoke_handler(velto::dispatch_app_command);
    app = b.build(velto::app_context(velto::embedded_assets()), /*headless=*/true);
  }

  // Calls as the main window would; waits (bounded) for the answer. Without the app, a command answers
  // as soon as its arguments are read ("… is not available in this build yet" for those that need the
  // app's state), so argument reading is checked without capturing, opening a browser or going online.
  Answer call(const std::string& name, Json args, bool bytes = false, bool with_app = true) {
    // The responder shares ownership of the pending call, so an answer that arrives after the five
    // seconds still finds a live object to write to.
    auto a = apptest::start_call(*app, name, std::move(args), bytes, with_app)->wait(5s);
    // A non-fatal check, because gtest's ASSERT macros can't be used in a function that returns a
    // value. The fallback answer below lets the test carry on without reading an empty optional.
    EXPECT_TRUE(a) << name << " was never answered";
    return a.value_or(Answer{false, "no answer", {}});
  }
};

// Ties the command table to the fixture in both count and kind. Adding a command means extending
// the fixture and the total here, and the sync count too if it is a Sync one.
TEST_F(Dispatch, TableHoldsTheTwentySevenCommands) {
  std::ifstream in(VELTO_SOURCE_DIR "/tests/fixtures/command-args.json");
  Json fixture = Json::parse(in);
  const auto& commands = fixture["commands"];
  ASSERT_EQ(commands.size(), 27u);
  int sync = 0;
  for (auto& [name, args] : commands.items()) {
    const auto* info = velto::find_command(name);
    // Must be fatal, since the lines below dereference the pointer.
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(info->name, name);
    // Adds 1 for each Sync command. The expected 13 of 27 leave 14 of another kind, so moving a
    // command between kinds fails the test even when the table size stays the same.
    sync += info->kind == velto::CommandKind::Sync;
  }
  EXPECT_EQ(sync, 13);
}

// Every fixture argument object is read without an argument error.
TEST_F(Dispatch, AcceptsTheWebHalfsArguments) {
  std::ifstream in(VELTO_SOURCE_DIR "/tests/fixtures/command-args.json");
  Json fixture = Json::parse(in);
  for (auto& [name, args] : fixture["commands"].items()) {
    if (name == "quit_app") continue;  // ends the loop; checked below
    // Without the app, commands that need its state stop once their arguments are read, so the
    // whole fixture can run without side effects from them.
    auto a = call(name, args, false, /*with_app=*/false);
    // Success is fine as it is. A failure is accepted too, as long as its text shows neither an
    // argument error nor an unknown command.
    if (!a.ok) {
      ASSERT_TRUE(a.value.is_string()) << name;
      auto text = a.value.get<std::string>();
      EXPECT_EQ(text.find("invalid args"), std::string::npos) << name << ": " << text;
      EXPECT_EQ(text.find("not found"), std::string::npos) << name << ": " << text;
    }
  }
  // Runs last and with the app present, because it ends the loop that the other calls depend on.
  auto q = call("quit_app", Json::object());
  EXPECT_TRUE(q.ok);
  EXPECT_EQ(q.value, nullptr);
}

// The first four cases show that names must match exactly: different case, a trailing space, a
// prefix and an empty name are all unknown. The rest cover missing keys, null, wrong types and
// out-of-range integers. For instance, 4294967296 is one more than the largest u32 and is refused,
// as is -1 for `pid`.
TEST_F(Dispatch, EdgeCasesAnswerWithTheExactTexts) {
  struct Case {
    std::string name;
    Json args;
    // False throughout this table. "… is not available in this build yet" is the good outcome for
    // argument reading, because it means the arguments were accepted and only the app was absent.
    bool ok;
    std::string text;  // the error text; empty when only "no argument error" matters
  } cases[] = {
      {"quit_APP", Json::object(), false, "Command quit_APP not found"},
      {"quit_app ", Json::object(), false, "Command quit_app  not found"},
      {"quit", Json::object(), false, "Command quit not found"},
      {"", Json::object(), false, "Command  not found"},
      {"set_window_privacy", {{"shield", true}}, false,
       "invalid args `hideFromTaskbar` for command `set_window_privacy`: command set_window_privacy missing required "
       "key hideFromTaskbar"},
      {"set_window_privacy", {{"shield", nullptr}, {"hideFromTaskbar", false}}, false,
       "invalid args `shield` for command `set_window_privacy`: invalid type: null, expected a boolean"},
      {"set_window_privacy", {{"Shield", true}, {"hideFromTaskbar", false}}, false,
       "invalid args `shield` for command `set_window_privacy`: command set_window_privacy missing required key shield"},
      {"stop_capture", Json::object(), false, "stop_capture is not available in this build yet"},
      {"stop_capture", {{"captureId", nullptr}}, false, "stop_capture is not available in this build yet"},
      {"stop_capture", {{"captureId", 1.5}}, false,
       "invalid args `captureId` for command `stop_capture`: invalid type: floating point `1.5`, expected u64"},
      {"reveal_region_selector", Json::object(), false, "reveal_region_selector is not available in this build yet"},
      {"reveal_region_selector", {{"keyboard", "yes"}}, false,
       "invalid args `keyboard` for command `reveal_region_selector`: invalid type: string \"yes\", expected a boolean"},
      {"start_capture",
       {{"captureId", 7}, {"micDeviceId", nullptr}, {"systemAudio", false}, {"onEvent", "__CHANNEL__:3"}},
       false, "start_capture is not available in this build yet"},
      {"start_capture", {{"captureId", 7}, {"systemAudio", false}}, false,
       "invalid args `onEvent` for command `start_capture`: command start_capture missing required key onEvent"},
      {"start_capture", {{"captureId", 7}, {"systemAudio", false}, {"onEvent", 5}}, false,
       "invalid args `onEvent` for command `start_capture`: invalid type: expected a channel"},
      {"start_capture", {{"captureId", 7}, {"systemAudio", false}, {"systemProcessId", 4294967296LL}, {"onEvent", "__CHANNEL__:3"}},
       false, "invalid args `systemProcessId` for command `start_capture`: invalid value: integer `4294967296`, expected u32"},
      {"app_icon", {{"pid", -1}}, false, "invalid args `pid` for command `app_icon`: invalid value: integer `-1`, expected u32"},
      {"app_icon", Json::object(), false, "invalid args `pid` for command `app_icon`: command app_icon missing required key pid"},
      {"begin_region_request", {{"request", {{"sessionId", "a"}}}}, false,
       "invalid args `request` for command `begin_region_request`: missing field `requestId`"},
      {"capture_region", {{"x", 1}, {"y", 2}, {"width", "3"}, {"height", 4}}, false,
       "invalid args `width` for command `capture_region`: invalid type: string \"3\", expected f64"},
  };
  for (const auto& c : cases) {
    // Running without the app keeps the accepted start_capture and stop_capture cases from
    // touching a real capture.
    auto a = call(c.name, c.args, false, /*with_app=*/false);
    EXPECT_EQ(a.ok, c.ok) << c.name << " " << c.args.dump();
    // Compares the whole text, so any change to the wording, the quoted key or the spacing has to
    // be repeated in the table.
    EXPECT_EQ(a.value, Json(c.text)) << c.name << " " << c.args.dump();
  }
}

// With the application's state, the request commands and the reveal answer from the screen module
// (the main window calls; no selector window exists headless).
TEST_F(Dispatch, TheSelectorCommandsAreWired) {
  shell::Builder b;
  // The selector commands need SelectorRequests, which the fixture's default app doesn't manage.
  b.manage<velto::SelectorRequests>().invoke_handler(velto::dispatch_app_command);
  // Replaces the app from SetUp; the old one is destroyed once the new one has been built.
  app = b.build(velto::app_context(velto::embedded_assets()), /*headless=*/true);
  const Json request = {{"sessionId", "s-1"}, {"requestId", "r-1"}};
  struct Case {
    std::string name;
    Json args;
    bool ok;
    // Null stands for a command that succeeds without returning anything; failures carry their
    // text here.
    Json value;
  } cases[] = {
      {"begin_region_request", {{"request", request}}, true, nullptr},
      {"begin_region_request", {{"request", {{"sessionId", "s_1"}, {"requestId", "r-1"}}}}, false,
       "Invalid screenshot request identity."},
      {"current_region_request", Json::object(), false, "Screenshot request is not available to this window."},
      {"check_region_request", {{"request", request}}, false, "Screenshot request is not available to this window."},
      {"clear_region_request", {{"request", request}}, true, nullptr},
      {"reveal_region_selector", {{"keyboard", true}}, false, "Screenshot selector was closed"},
  };
  // The cases share one app and run in order: the request begun by the first is the one the later
  // check and clear entries name. Reordering them can change the answers.
  for (const auto& c : cases) {
    auto a = call(c.name, c.args);
    EXPECT_EQ(a.ok, c.ok) << c.name << " " << c.args.dump();
    EXPECT_EQ(a.value, c.value) << c.name << " " << c.args.dump();
    // Null answers hold no text, and get<std::string>() would throw on them.
    if (a.value.is_string()) {
      EXPECT_EQ(a.value.get<std::string>().find("not available in this build"), std::string::npos);
    }
  }
}

// Compares the thread that answered with the test's own thread. Async commands must answer from
// another thread even when only their arguments are wrong, while a sync command answers on the
// caller's.
TEST_F(Dispatch, AnAsyncArgumentErrorArrivesLaterAsARejection) {
  // Only the thread matters here; whether the call succeeds is left unchecked.
  auto a = call("list_audio_devices", Json::object());
  EXPECT_NE(a.thread, std::this_thread::get_id()) << "an async command must answer from the runtime";
  auto e = call("check_update", {{"apiUrl", 5}});
  EXPECT_FALSE(e.ok);
  EXPECT_NE(e.thread, std::this_thread::get_id());
  // The rejection has the same "invalid args" form that the other tests expect, so moving to
  // another thread doesn't change the text.
  EXPECT_EQ(e.value, "invalid args `apiUrl` for command `check_update`: invalid type: integer `5`, expected a string");
  // Sync commands answer before the dispatcher returns, on the calling thread.
  auto s = call("load_token", Json::object());
  EXPECT_EQ(s.thread, std::this_thread::get_id());
}

// A bytes payload has no named arguments, so the error has to say that instead of reporting the
// key as missing.
TEST_F(Dispatch, ABytesPayloadIsAnArgumentError) {
  auto a = call("save_token", Json::array({1, 2, 3}), /*bytes=*/true);
  EXPECT_EQ(a.value,
            "invalid args `token` for command `save_token`: command save_token expected a value for key token but the "
            "IPC call used a bytes payload");
}

// Uses ArgReader directly, without an app. A null value and an absent key both read as nullopt
// when optional, while the same null makes a required argument throw.
TEST(ArgReader, OptionalsTakeAbsentAndNullAsNone) {
  Json args = {{"a", nullptr}, {"b", 5}, {"c", true}};
  velto::ArgReader r("cmd", args, false);
  EXPECT_EQ(r.optional<std::uint64_t>("a"), std::nullopt);
  EXPECT_EQ(r.optional<std::uint64_t>("missing"), std::nullopt);
  EXPECT_EQ(r.optional<std::uint64_t>("b"), 5u);
  EXPECT_EQ(r.optional<bool>("c"), true);
  EXPECT_THROW(r.required<bool>("a"), shell::CommandError);
}

}  // namespace

#include <typeindex>

#include "app/managed_state.hpp"
#include "app/start.hpp"

namespace {

// Compares both lists in full and in order, so adding, removing or moving a plugin or a managed
// state in configure requires the same change here. The app is only built, headless, and no
// command is called.
TEST(StartUp, RegistersPluginsAndManagedStateInOrder) {
  shell::Builder b;
  velto::configure(b, {});
  auto app = b.build(velto::app_context(velto::embedded_assets()), /*headless=*/true);
  EXPECT_EQ(app->plugin_names(),
            (std::vector<std::string_view>{"window", "webview", "event", "app", "single-instance", "window-state",
                                           "global-shortcut", "opener", "clipboard-manager", "drop", "updater"}));
  EXPECT_EQ(app->states().types(),
            (std::vector<std::type_index>{typeid(velto::CaptureState), typeid(velto::SelectorRequests),
                                          typeid(velto::PendingUpdate), typeid(velto::QuitRequest),
                                          typeid(velto::WindowPrivacy), typeid(velto::GoogleAttempt),
                                          typeid(velto::SelectorBackdrop)}));
}

}  // namespace
