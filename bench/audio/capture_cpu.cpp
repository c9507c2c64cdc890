// CPU share of a running capture session on the test PulseAudio: frames, Base64, JSON and channel
// delivery, measured as this process's CPU time over a wall-clock window. Prints the figures.
//
//   audio_capture_cpu [seconds]     (needs PULSE_SERVER; bench/audio_capture_cpu.sh provides it)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "audio/commands.hpp"

namespace {

// The counters are atomic because main reads them while the capture session may still be
// delivering events.
class CountingChannel : public shell::Channel {
 public:
  bool send_text(std::string json_text) override {
    bytes += json_text.size();
    ++messages;
    return true;
  }
  std::atomic<std::size_t> messages{0};
  std::atomic<std::size_t> bytes{0};
};

// Adds user and system time for the whole process, so work on every thread counts. The microsecond
// parts are summed before dividing: 1.5 s user and 0.7 s system give 1 + 1200000 / 1e6 = 2.2.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  audio::ManagedCaptureState state;
  auto channel = std::make_shared<CountingChannel>();
  audio::StartCaptureArgs args;
  args.capture_id = 1;
  args.system_audio = true;
  args.on_event = channel;
  try {
    const auto result = audio::start_capture(state, args);
    std::printf("session: %s\n", result.json_text().c_str());
  } catch (const std::exception& e) {
    std::printf("capture did not start: %s\n", e.what());
    return 1;
  }
  // CPU spent starting the session falls before the baseline is read, so the window covers steady
  // running only.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu0 = cpu_seconds();
  const std::size_t m0 = channel->messages;
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  // The window is timed rather than taken from `seconds`, since a sleep may overrun.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = cpu_seconds() - cpu0;
  const std::size_t messages = channel->messages - m0;
  // Stopping comes after the last readings, which keeps teardown out of the figures.
  audio::stop_capture(state, std::nullopt);
  // 0.3 s of CPU over 30 s prints 1.000%; several busy threads can push the share past 100%.
  std::printf("window %.1f s, events %zu (%.1f/s), CPU %.3f s, share of one core %.3f%% (target < 1.5%%)\n", wall,
              messages, messages / wall, cpu, 100.0 * cpu / wall);
  return 0;
}
