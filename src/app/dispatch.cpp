/*
 * Maps a command name to a table row and runs that row's function with the call's arguments.
 * dispatch_app_command finds the row, then runs it on the calling thread or moves the invocation
 * into a runtime task; both paths end in run_row, which builds the reader and the Call and answers
 * through the responder. The table lives for the whole program, so a task may keep a pointer to
 * its row. Table order and the index ranges in find_row depend on each other and must change
 * together.
 */
#include "app/dispatch.hpp"

#include <array>

#include "app/commands.hpp"
#include "shell/app.hpp"

namespace velto {

using shell::Json;

namespace {

using Run = Json (*)(Call&, const ArgReader&);

// The lambdas in the table capture nothing, which is what lets them convert to the plain function
// pointer held here.
struct Row {
  CommandInfo info;
  Run run;
};

// Braced initialization evaluates left to right, so the keys are read as x, y, width, height and
// the first bad one is the one reported. Ordinary call arguments would not guarantee that order.
CaptureRegion read_region(const ArgReader& a) {
  return {a.required<double>("x"), a.required<double>("y"), a.required<double>("width"), a.required<double>("height")};
}

// Short names keep the table rows readable. The kind is looked at first when dispatching; the
// place to run only chooses between the two ways of spawning an async command.
constexpr auto S = CommandKind::Sync;
constexpr auto A = CommandKind::Async;
constexpr auto M = RunsOn::MainThread;
constexpr auto W = RunsOn::Worker;
constexpr auto B = RunsOn::BlockingPool;

// Ordered by name length, and within a length in the order names are compared. Each row reads the
// command's arguments in their order, then calls the command. Network transfers (the update check and
// download) run on the blocking pool: a slow server must not hold the few workers quick commands need.
const std::array<Row, 27> kTable = {{
    // 8
    {{"app_icon", A, B},
     [](Call& c, const ArgReader& a) {
       return commands::app_icon(c, a.required<std::uint32_t>("pid"), a.optional<std::string>("exe"));
     }},
    {{"quit_app", S, M}, [](Call& c, const ArgReader&) { return commands::quit_app(c); }},
    // 10
    {{"save_token", S, M}, [](Call& c, const ArgReader& a) { return commands::save_token(c, a.required<std::string>("token")); }},
    {{"load_token", S, M}, [](Call& c, const ArgReader&) { return commands::load_token(c); }},
    // 11
    {{"clear_token", S, M}, [](Call& c, const ArgReader&) { return commands::clear_token(c); }},
    // 12
    {{"stop_capture", S, M},
     [](Call& c, const ArgReader& a) { return commands::stop_capture(c, a.optional<std::uint64_t>("captureId")); }},
    {{"check_update", A, B}, [](Call& c, const ArgReader& a) { return commands::check_update(c, a.required<std::string>("apiUrl")); }},
    // 13
    {{"start_capture", A, B},
     [](Call& c, const ArgReader& a) {
       // Every argument is read before the command is called, so a bad one throws while no capture
       // has been started. The statement order also decides which error is reported when several
       // arguments are wrong.
       StartCaptureArgs s;
       s.capture_id = a.required<std::uint64_t>("captureId");
       s.mic_device_id = a.optional<std::string>("micDeviceId");
       s.system_audio = a.required<bool>("systemAudio");
       s.system_process_id = a.optional<std::uint32_t>("systemProcessId");
       s.system_process_exe = a.optional<std::string>("systemProcessExe");
       s.system_device = a.optional<std::string>("systemDevice");
       s.on_event = a.channel("onEvent");
       return commands::start_capture(c, std::move(s));
     }},
    // 14
    {{"capture_screen", A, W}, [](Call& c, const ArgReader&) { return commands::capture_screen(c); }},
    {{"capture_region", A, W}, [](Call& c, const ArgReader& a) { return commands::capture_region(c, read_region(a)); }},
    {{"google_sign_in", A, B},
     [](Call& c, const ArgReader& a) {
       // Read into locals because the evaluation order of call arguments is unspecified; this way
       // a missing apiUrl is always reported before a missing attempt.
       auto api = a.required<std::string>("apiUrl");
       auto attempt = a.required<std::string>("attempt");
       return commands::google_sign_in(c, api, attempt);
     }},
    {{"install_update", A, W}, [](Call& c, const ArgReader&) { return commands::install_update(c); }},
    // 15
    {{"list_audio_apps", A, B}, [](Call& c, const ArgReader&) { return commands::list_audio_apps(c); }},
    {{"download_update", A, B}, [](Call& c, const ArgReader& a) { return commands::download_update(c, a.channel("onEvent")); }},
    // 17
    {{"capture_scrolling", A, B}, [](Call& c, const ArgReader& a) { return commands::capture_scrolling(c, read_region(a)); }},
    // 18
    {{"set_window_privacy", S, M},
     [](Call& c, const ArgReader& a) {
       // Both flags must be read before the command runs: a call without hideFromTaskbar is
       // rejected with shield still unchanged.
       SetWindowPrivacyArgs s;
       s.shield = a.required<bool>("shield");
       s.hide_from_taskbar = a.required<bool>("hideFromTaskbar");
       return commands::set_window_privacy(c, s);
     }},
    {{"list_audio_devices", A, B}, [](Call& c, const ArgReader&) { return commands::list_audio_devices(c); }},
    // 19
    {{"list_output_devices", A, B}, [](Call& c, const ArgReader&) { return commands::list_output_devices(c); }},
    // 20
    {{"open_region_selector", A, W}, [](Call& c, const ArgReader&) { return commands::open_region_selector(c); }},
    {{"begin_region_request", S, M},
     [](Call& c, const ArgReader& a) { return commands::begin_region_request(c, a.required<SelectorRequest>("request")); }},
    {{"check_region_request", S, M},
     [](Call& c, const ArgReader& a) { return commands::check_region_request(c, a.required<SelectorRequest>("request")); }},
    {{"clear_region_request", S, M},
     [](Call& c, const ArgReader& a) { return commands::clear_region_request(c, a.required<SelectorRequest>("request")); }},
    // 21
    {{"window_privacy_status", S, M}, [](Call& c, const ArgReader&) { return commands::window_privacy_status(c); }},
    {{"google_sign_in_cancel", S, M}, [](Call& c, const ArgReader&) { return commands::google_sign_in_cancel(c); }},
    // 22
    {{"current_region_request", S, M}, [](Call& c, const ArgReader&) { return commands::current_region_request(c); }},
    {{"reveal_region_selector", S, M},
     [](Call& c, const ArgReader& a) { return commands::reveal_region_selector(c, a.optional<bool>("keyboard").value_or(false)); }},
    // 24
    {{"region_selector_backdrop", A, W}, [](Call& c, const ArgReader&) { return commands::region_selector_backdrop(c); }},
}};

// The name's length selects a half-open index range, and only those rows are compared. For
// example, "quit_app" has 8 characters, so rows 0 and 1 are tried and row 1 matches. Adding a row
// shifts the ranges of all longer names, and a row outside its length's range can never be found.
const Row* find_row(std::string_view name) {
  size_t from = 0, to = 0;
  switch (name.size()) {
    case 8: from = 0, to = 2; break;
    case 10: from = 2, to = 4; break;
    case 11: from = 4, to = 5; break;
    case 12: from = 5, to = 7; break;
    case 13: from = 7, to = 8; break;
    case 14: from = 8, to = 12; break;
    case 15: from = 12, to = 14; break;
    case 17: from = 14, to = 15; break;
    case 18: from = 15, to = 17; break;
    case 19: from = 17, to = 18; break;
    case 20: from = 18, to = 22; break;
    case 21: from = 22, to = 24; break;
    case 22: from = 24, to = 26; break;
    case 24: from = 26, to = 27; break;
    // No command has this length, so no comparison is needed; a 9-character name ends here.
    default: return nullptr;
  }
  // The comparison is exact, so "Quit_app" reaches the right range but matches nothing.
  for (size_t i = from; i < to; ++i)
    if (kTable[i].info.name == name) return &kTable[i];
  return nullptr;
}

// Reads the arguments, runs the command and answers; every failure becomes the call's one error text.
void run_row(const Row& row, shell::Invocation& inv) {
  // Reading the arguments happens inside the try as well, so a missing or mistyped key is answered
  // just like a failure of the command itself. In a spawned task this also keeps these exceptions
  // from reaching the runtime.
  try {
    ArgReader reader(row.info.name, inv.args, inv.bytes_payload, inv.channel_reader);
    Call call{inv.app, inv.window_label, row.info.name};
    inv.responder->resolve(row.run(call, reader));
  } catch (const shell::CommandError& e) {
    inv.responder->reject(e.what());
  } catch (const std::exception& e) {
    inv.responder->reject(e.what());
  } catch (...) {
    // Something not derived from std::exception carries no readable text, so the answer is built
    // from the command name, such as "quit_app failed".
    inv.responder->reject(std::string(row.info.name) + " failed");
  }
}

}  // namespace

// The returned pointer refers to the constant table, so callers may keep it and must not free it.
const CommandInfo* find_command(std::string_view name) {
  const Row* r = find_row(name);
  return r ? &r->info : nullptr;
}

bool dispatch_app_command(shell::Invocation& inv) {
  // The lookup comes before anything is moved, so an unknown name returns false with the
  // invocation untouched.
  const Row* row = find_row(inv.command);
  if (!row) return false;
  // Without an app there is no runtime to spawn on, so even an async command then runs here and is
  // answered before the return.
  if (row->info.kind == CommandKind::Sync || !inv.app) {
    run_row(*row, inv);
    return true;
  }
  // Detached task; the answer goes back through the responder when it ends.
  shell::App* app = inv.app;
  // The task takes over the whole invocation, so inv must not be used after this line; that is why
  // the app pointer was copied first. The lambda is mutable because run_row takes a non-const
  // invocation.
  auto task = [row, inv = std::move(inv)]() mutable { run_row(*row, inv); };
  if (row->info.runs_on == RunsOn::BlockingPool)
    app->runtime().spawn_blocking(std::move(task));
  else
    app->runtime().spawn(std::move(task));
  // For a spawned command, true means only that the call was accepted; its answer may still be
  // pending.
  return true;
}

}  // namespace velto
