// The update commands against a local HTTPS server whose certificate only these tests trust.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "fixtures.hpp"
#include "updater/updater.hpp"

using namespace testfx;

namespace {

// Keeps each event parsed, in arrival order. The mutex covers only the writes, so tests read the
// messages after the download has returned.
struct RecordingChannel : shell::Channel {
  std::mutex m;
  std::vector<shell::Json> messages;
  bool send_text(std::string text) override {
    std::lock_guard l(m);
    messages.push_back(shell::Json::parse(text));
    return true;
  }
};

// Each test gets its own key pair, self-signed certificate, web root and Python server process.
// Tests set the server's answers by writing files under the root, then run check and download,
// which share one state: the check stores the find that the download then uses.
class UpdateServer : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path root;
  pid_t pid = -1;
  std::string base;
  updater::Settings settings;
  shell::Managed<updater::PendingUpdate> state;
  std::string archive;

  void SetUp() override {
    unsetenv("http_proxy");
    unsetenv("https_proxy");
    root = dir.path / "www";
    fs::create_directories(root);
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
        "'subjectAltName=DNS:localhost,IP:127.0.0.1' -keyout " +
        (dir.path / "key.pem").string() + " -out " + (dir.path / "cert.pem").string() + " >/dev/null 2>&1");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid = fork();
    if (pid == 0) {
      // The server's standard output becomes the pipe, through which it reports the port it
      // listens on.
      dup2(out[1], 1);
      execlp("python3", "python3", VELTO_SOURCE_DIR "/tests/updater/update_server.py", root.c_str(),
             (dir.path / "cert.pem").c_str(), (dir.path / "key.pem").c_str(), nullptr);
      // Reached only when python3 can't be started. Leaving with _exit keeps the forked copy from
      // going on as a second test run.
      _exit(127);
    }
    // With the parent's write end closed, a server that dies early makes the read return 0 and
    // fail the assertion instead of blocking for good.
    close(out[1]);
    char buf[32] = {};
    // Reading also waits until the server has printed its port, so no request is sent too early.
    // One byte of the zeroed buffer stays free to end the string for atoi.
    ASSERT_GT(read(out[0], buf, sizeof buf - 1), 0);
    close(out[0]);
    base = "https://127.0.0.1:" + std::to_string(std::atoi(buf));

    // This version is also the last part of the path that announce writes to, so the two must
    // change together.
    settings.current_version = "0.1.66";
    settings.pubkey = make_key(dir.path, "k");
    settings.ca_file = (dir.path / "cert.pem").string();
    archive = std::string(20000, 'a') + "end";
    // The copy outside the web root is the one signed. It must hold the same bytes as the served
    // copy, or verification fails.
    write(dir.path / "v2.tar.gz", archive);
    put("files/v2.tar.gz", archive);
    announce("found", "0.1.67", sign(dir.path, "k", dir.path / "v2.tar.gz", "timestamp:1\tversion:0.1.67"));
  }
  void TearDown() override {
    // Without this guard a failed setup would leave pid at -1, and kill(-1) signals every process
    // the user may signal.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  void put(const std::string& path, const std::string& body) {
    fs::create_directories((root / path).parent_path());
    write(root / path, body);
  }
  // Writes the release answer for one scenario, replacing any earlier one. The values go into the
  // JSON unescaped, which holds for Base64 signatures and plain version numbers.
  void announce(const std::string& scenario, const std::string& version, const std::string& sig,
                const std::string& file = "files/v2.tar.gz") {
    put(scenario + "/v1/desktop/update/linux/x86_64/0.1.66",
        R"({"version":")" + version + R"(","notes":"Fixes","pub_date":"2025-03-04T00:00:00Z","platforms":{"linux-x86_64-tar":{"url":")" +
            base + "/" + file + R"(","signature":")" + sig + R"("}}})");
  }
  // Gives the answer as JSON text, so "null" means no update, and turns a CommandError into "ERR "
  // plus its text. Other exceptions escape and fail the test.
  std::string check(const std::string& scenario) {
    try {
      return updater::check_update(state, settings, base + "/" + scenario).dump();
    } catch (const shell::CommandError& e) {
      return std::string("ERR ") + e.what();
    }
  }
  std::string download(const std::shared_ptr<RecordingChannel>& ch) {
    try {
      updater::download_update(state, settings, ch);
      return "ok";
    } catch (const shell::CommandError& e) {
      return std::string("ERR ") + e.what();
    }
  }
};

TEST_F(UpdateServer, CheckFindsAndClears) {
  announce("equal", "0.1.66", "s");
  announce("lower", "0.1.65", "s");
  put("none/v1/desktop/update/linux/x86_64/0.1.66", "");
  put("none/v1/desktop/update/linux/x86_64/0.1.66.status", "204");
  put("broken/v1/desktop/update/linux/x86_64/0.1.66", "oops");
  put("broken/v1/desktop/update/linux/x86_64/0.1.66.status", "500");

  // The date comes back reformatted: 2025-03-04T00:00:00Z turns into a form with a one-digit hour
  // and a full offset.
  const std::string found =
      R"({"version":"0.1.67","currentVersion":"0.1.66","notes":"Fixes","date":"2025-03-04 0:00:00.0 +00:00:00"})";
  for (const char* s : {"equal", "lower", "none"}) {
    // Finding the update again in each round gives the next check something to clear; otherwise
    // only the first round would prove anything.
    EXPECT_EQ(check("found"), found);
    EXPECT_EQ(check(s), "null") << s;
    EXPECT_FALSE(state.lock()->found_update) << s;
  }
  EXPECT_EQ(check("broken"), "ERR Update check failed: Could not fetch a valid release JSON from the remote");

  const auto log = read(root / "requests.log");
  EXPECT_NE(log.find("Accept: application/json"), std::string::npos);
  EXPECT_NE(log.find("User-Agent: velto-updater/"), std::string::npos);
  EXPECT_EQ(log.find("Authorization"), std::string::npos);
}

TEST_F(UpdateServer, UntrustedCertificateFailsTheCheck) {
  // The self-signed certificate now has no authority behind it, so the TLS handshake fails.
  settings.ca_file.clear();
  EXPECT_TRUE(check("found").starts_with("ERR Update check failed: ")) << check("found");
}

TEST_F(UpdateServer, DownloadReportsProgressThenVerifies) {
  ASSERT_NE(check("found"), "null");
  auto ch = std::make_shared<RecordingChannel>();
  EXPECT_EQ(download(ch), "ok");
  // At least two progress events and the closing "verifying" one. The loop below stops before the
  // last message for that reason.
  ASSERT_GE(ch->messages.size(), 3u);
  long long last = 0;
  for (size_t i = 0; i + 1 < ch->messages.size(); ++i) {
    const auto& m = ch->messages[i];
    EXPECT_EQ(m["kind"], "downloading");
    // Progress must grow strictly, starting above 0, and end at the full 20003 bytes.
    EXPECT_GT(m["downloaded"].get<long long>(), last);
    last = m["downloaded"];
    EXPECT_EQ(m["total"], archive.size());
  }
  EXPECT_EQ(last, (long long)archive.size());
  EXPECT_EQ(ch->messages.back().dump(), R"({"kind":"verifying"})");
  EXPECT_TRUE(state.lock()->downloaded_bytes);

  // Once downloaded: no request, no event; checks answer from memory whatever the address.
  auto again = std::make_shared<RecordingChannel>();
  EXPECT_EQ(download(again), "ok");
  EXPECT_TRUE(again->messages.empty());
  EXPECT_EQ(updater::check_update(state, settings, "").at("version"), "0.1.67");
}

TEST_F(UpdateServer, DownloadWithoutLengthHasNullTotal) {
  // Makes the server leave out the length; the download still succeeds, but its events can't name
  // a total.
  put("files/v2.tar.gz.nolength", "");
  check("found");
  auto ch = std::make_shared<RecordingChannel>();
  EXPECT_EQ(download(ch), "ok");
  EXPECT_TRUE(ch->messages.front()["total"].is_null());
}

TEST_F(UpdateServer, DownloadFailuresKeepTheFind) {
  check("found");
  put("files/v2.tar.gz.status", "404");
  auto ch = std::make_shared<RecordingChannel>();
  EXPECT_EQ(download(ch), "ERR Update download failed: Download request failed with status: 404 Not Found");
  EXPECT_TRUE(ch->messages.empty());
  // The 404 must go before the next attempt, or the truncated answer would never be reached.
  fs::remove(root / "files/v2.tar.gz.status");

  put("files/v2.tar.gz.truncate", "");
  auto ch2 = std::make_shared<RecordingChannel>();
  EXPECT_TRUE(download(ch2).starts_with("ERR Update download failed: "));
  for (const auto& m : ch2->messages) EXPECT_NE(m["kind"], "verifying");
  // After both failures the find is kept for another try, no partial bytes are stored, and the
  // busy flag is down, so a retry isn't refused as already downloading.
  auto s = state.lock();
  EXPECT_TRUE(s->found_update);
  EXPECT_FALSE(s->downloaded_bytes);
  EXPECT_FALSE(s->update_downloading);
}

TEST_F(UpdateServer, SignedVersionRules) {
  struct Case {
    const char* comment;
    const char* expect;
  };
  // The expected text is compared as a prefix. State is emptied in each round because the first
  // case succeeds, and its stored bytes would let the later downloads answer "ok" without
  // verifying.
  for (auto c : std::initializer_list<Case>{
           {"version:v0.1.67", "ok"},
           {"file:x", "ERR Update download failed: The update signature does not specify the version"},
           {"version:0.1.68",
            "ERR Update download failed: The update was signed for version 0.1.68 but the update endpoint announced "
            "version 0.1.67. The endpoint response may have been tampered with to force installing a different release."},
           {"version:0.1.67+b1", "ERR Update download failed: The update was signed for version 0.1.67+b1"},
       }) {
    *state.lock() = {};
    // Only the signed comment varies; the announced version stays 0.1.67. A leading v is accepted,
    // while a missing version, 0.1.68 and the build suffix +b1 are refused.
    announce("found", "0.1.67", sign(dir.path, "k", dir.path / "v2.tar.gz", c.comment));
    ASSERT_NE(check("found"), "null");
    auto got = download(std::make_shared<RecordingChannel>());
    EXPECT_TRUE(got.starts_with(c.expect)) << c.comment << ": " << got;
  }
}

TEST_F(UpdateServer, SecondDownloadDuringAHeldOneIsRefused) {
  put("files/v2.tar.gz.hold", "");
  check("found");
  std::string first;
  std::thread t([&] { first = download(std::make_shared<RecordingChannel>()); });
  // Waits up to 2 seconds (100 times 20 ms) for the first download to raise its flag; otherwise
  // the second call could get in first and be the one held.
  for (int i = 0; i < 100 && !state.lock()->update_downloading; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(download(std::make_shared<RecordingChannel>()), "ERR The update is already downloading.");
  EXPECT_EQ(updater::check_update(state, settings, "").at("version"), "0.1.67");
  // Must come before the join, since the held download can't finish until this file exists. The
  // result in first is read only after the join.
  write(root / "release", "");
  t.join();
  EXPECT_EQ(first, "ok");
}

TEST_F(UpdateServer, DownloadAddressMustBeHttps) {
  announce("found", "0.1.67", sign(dir.path, "k", dir.path / "v2.tar.gz", "version:0.1.67"));
  check("found");
  // Changing the stored find directly shows that the download itself checks the address. The
  // temporary lock ends with the statement, before download needs the state.
  state.lock()->found_update->url = "file:///etc/passwd";
  EXPECT_TRUE(download(std::make_shared<RecordingChannel>()).starts_with("ERR Update download failed: "));
  state.lock()->found_update->url = "http://example.invalid/x.tgz";
  EXPECT_TRUE(download(std::make_shared<RecordingChannel>()).starts_with("ERR Update download failed: "));
}

TEST(InstallCommand, CaptureGateInstallerAndRestartFailures) {
  shell::Managed<updater::PendingUpdate> state;
  std::string calls;
  bool capture_running = true;
  bool fail_install = true;
  // The hook calls this variable by reference, so the test can swap in a failing restart later
  // without rebuilding the hooks.
  std::function<void(const fs::path&)> restart = [&](const fs::path& program) { calls += "restart " + program.string(); };
  // The hooks append to calls, which shows both which ones ran and in what order. The first either
  // refuses with a text or returns nullopt to go ahead.
  updater::InstallHooks hooks{
      [&]() -> std::optional<std::string> {
        if (capture_running) return updater::kStillListening;
        calls += "begin ";
        return std::nullopt;
      },
      [&] { calls += "end "; },
      [&](const std::vector<unsigned char>&) {
        calls += "install ";
        if (fail_install) throw std::runtime_error("disk full");
        return fs::path("/opt/Velto/velto");
      },
      [&](const fs::path& program) { restart(program); },
  };
  // A successful restart doesn't come back, so "returned" is an outcome no expectation below
  // accepts.
  auto install = [&]() -> std::string {
    try {
      updater::install_update(state, hooks);
      return "returned";
    } catch (const shell::CommandError& e) {
      return e.what();
    }
  };
  EXPECT_EQ(install(), "The update hasn't been downloaded yet.");
  state.lock()->found_update = updater::FoundUpdate{"0.1.67", "0.1.66", {}, {}, "u", "s"};
  state.lock()->downloaded_bytes = std::vector<unsigned char>{1, 2, 3};
  EXPECT_EQ(install(), updater::kStillListening);
  EXPECT_EQ(calls, "");
  capture_running = false;
  EXPECT_EQ(install(), "Update failed: disk full");
  // "end" follows a failed install too, so the capture gate opens again.
  EXPECT_EQ(calls, "begin install end ");
  EXPECT_TRUE(state.lock()->downloaded_bytes);  // kept for another try

  // After the swap: the restart starts the program the install named, and its failures keep the texts.
  fail_install = false;
  calls.clear();
  // A restart hook that simply returns counts as a failed restart. By then "end" has already run.
  EXPECT_EQ(install(), "Update failed: Velto could not restart; start it again to finish the update.");
  EXPECT_EQ(calls, "begin install end restart /opt/Velto/velto");
  restart = [](const fs::path&) { throw std::runtime_error("the main thread did not answer"); };
  EXPECT_EQ(install(), "Update failed: the main thread did not answer");
  EXPECT_TRUE(state.lock()->downloaded_bytes);
}

}  // namespace
