// audio_test_player FREQ NAME [PID BINARY]: plays a sine of FREQ Hz (amplitude 0.5) on the default output
// as the application NAME until its input ends; PID and BINARY are declared as its process, as a
// sandboxed client declares the ids of its own namespace. Input lines: "cork", "uncork", "reopen"
// (closes the playback stream and opens a new one 0.5 s later), "close" (closes it and keeps running),
// "open" (opens a new one), "connect" (connects to the sound server anew, as a client does after the
// server restarted, and plays). It prints "ready" once playing and "ok" after each command.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

pa_threaded_mainloop* ml;
pa_proplist* props;
pa_context* ctx;
pa_stream* stream;
double phase = 0.0;
double step = 0.0;
const pa_sample_spec kSpec{PA_SAMPLE_FLOAT32NE, 48000, 1};

void signal_cb(pa_context*, void*) { pa_threaded_mainloop_signal(ml, 0); }
void stream_signal(pa_stream*, void*) { pa_threaded_mainloop_signal(ml, 0); }
void done_cb(pa_stream*, int, void*) { pa_threaded_mainloop_signal(ml, 0); }

void on_write(pa_stream* s, size_t bytes, void*) {
  std::vector<float> buf(bytes / sizeof(float));
  for (auto& v : buf) {
    v = static_cast<float>(0.5 * std::sin(phase));
    phase = std::fmod(phase + step, 2.0 * std::numbers::pi);
  }
  pa_stream_write(s, buf.data(), buf.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}

bool open_stream() {
  pa_threaded_mainloop_lock(ml);
  stream = pa_stream_new(ctx, "tone", &kSpec, nullptr);
  pa_stream_set_state_callback(stream, &stream_signal, nullptr);
  pa_stream_set_write_callback(stream, &on_write, nullptr);
  pa_stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr);
  pa_stream_state_t st;
  while ((st = pa_stream_get_state(stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(st)) pa_threaded_mainloop_wait(ml);
  pa_threaded_mainloop_unlock(ml);
  return st == PA_STREAM_READY;
}

void close_stream() {
  pa_threaded_mainloop_lock(ml);
  pa_stream_set_state_callback(stream, nullptr, nullptr);
  pa_stream_set_write_callback(stream, nullptr, nullptr);
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
  stream = nullptr;
  pa_threaded_mainloop_unlock(ml);
}

void cork(bool on) {
  pa_threaded_mainloop_lock(ml);
  pa_operation* op = pa_stream_cork(stream, on ? 1 : 0, &done_cb, nullptr);
  while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(ml);
  if (op) pa_operation_unref(op);
  pa_threaded_mainloop_unlock(ml);
}

void new_context() {
  ctx = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(ml), pa_proplist_gets(props, PA_PROP_APPLICATION_NAME),
                                     props);
  pa_context_set_state_callback(ctx, &signal_cb, nullptr);
}

// Connects the current context (made before the main loop runs, or anew after the server went).
bool connect_context(bool anew) {
  pa_threaded_mainloop_lock(ml);
  if (anew) {
    pa_context_set_state_callback(ctx, nullptr, nullptr);
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
    new_context();
  }
  pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
  pa_context_state_t cs;
  while ((cs = pa_context_get_state(ctx)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(cs)) pa_threaded_mainloop_wait(ml);
  pa_threaded_mainloop_unlock(ml);
  return cs == PA_CONTEXT_READY;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return 2;
  step = 2.0 * std::numbers::pi * std::atof(argv[1]) / kSpec.rate;
  ml = pa_threaded_mainloop_new();
  props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, argv[2]);
  if (argc == 5) {
    pa_proplist_sets(props, PA_PROP_APPLICATION_PROCESS_ID, argv[3]);
    pa_proplist_sets(props, PA_PROP_APPLICATION_PROCESS_BINARY, argv[4]);
  }
  new_context();
  pa_threaded_mainloop_start(ml);
  if (!connect_context(false) || !open_stream()) return 1;
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "cork")
      cork(true);
    else if (line == "uncork")
      cork(false);
    else if (line == "close")
      close_stream();
    else if (line == "open") {
      if (!open_stream()) return 1;
    }
    else if (line == "connect") {
      if (stream) close_stream();
      if (!connect_context(true) || !open_stream()) return 1;
    }
    else if (line == "reopen") {
      close_stream();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (!open_stream()) return 1;
    }
    std::cout << "ok" << std::endl;
  }
  return 0;
}
