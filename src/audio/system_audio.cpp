/*
 * Decides which application a capture follows, builds the application listing and mixes several
 * playback streams into one stereo timeline. The choosing and listing functions keep no state: the
 * caller passes in the server's streams and clients, with callbacks that look up processes.
 * StreamMixer does hold state: a stream takes a slot from add_stream, push adds its frames to the
 * pending buffers at that slot's position, and flush hands the front of those buffers to the
 * Resampler.
 */
#include "audio/system_audio.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace audio {

namespace {

bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::string lower(const std::string& s) {
  std::unique_ptr<gchar, decltype(&g_free)> l(g_utf8_strdown(s.c_str(), static_cast<gssize>(s.size())), &g_free);
  return l ? std::string(l.get()) : s;
}

}  // namespace

bool same_binary(const std::string& process_name, const std::string& declared) {
  constexpr std::size_t kCommLength = 15;
  if (process_name == declared) return true;
  // Only a name of exactly 15 bytes can be a cut one, so only then is a prefix enough: a declared
  // "sound-player-app" (16 bytes) matches "sound-player-ap". A shorter name has to match in full.
  return process_name.size() == kCommLength && declared.size() > kCommLength && declared.starts_with(process_name);
}

std::optional<std::string> host_process(const AppId& app, const ProcessBinary& process_binary) {
  auto name = process_binary(app.pid);
  // The id alone proves nothing: a sandbox's id 2 may be an unrelated process on this host, so a
  // different binary counts as not found.
  if (name && !app.binary.empty() && !same_binary(*name, app.binary)) return std::nullopt;
  return name;
}

bool app_running(const AppId& app, const std::vector<SoundClient>& clients, const ProcessBinary& process_binary) {
  if (host_process(app, process_binary)) return true;
  return std::any_of(clients.begin(), clients.end(), [&](const SoundClient& c) { return app.owns(c.pid, c.binary); });
}

TargetChoice resolve_system_target(const SystemAudioArgs& args, const std::vector<PlaybackStream>& streams,
                                   const std::vector<SoundClient>& clients, const ProcessBinary& process_binary) {
  if (!args.process_id) return {SystemTarget{true, {}, kAllAudioLabel}, {}};
  const uint32_t pid = *args.process_id;
  const std::string exe = args.process_exe.value_or("");
  auto target = [](uint32_t p, const std::string& binary, const std::string& name) {
    return TargetChoice{SystemTarget{false, AppId{p, binary}, blank(name) ? binary : name}, {}};
  };
  // The application with that id: playing, or connected without a stream, or just running.
  const AppId wanted{pid, exe};
  // Streams are searched before clients, and both before the process lookup, because they carry a
  // declared name for the label while the lookup yields only an executable name.
  for (const auto& s : streams) {
    if (wanted.owns(s.pid, s.binary)) return target(pid, s.binary, s.name);
  }
  for (const auto& c : clients) {
    if (wanted.owns(c.pid, c.binary)) return target(pid, c.binary, c.name);
  }
  // The target keeps `exe` as given. When that is empty it stays empty, so the target matches any
  // binary of this id, and the name found serves only as the label.
  if (const auto name = host_process(wanted, process_binary)) return target(pid, exe, exe.empty() ? *name : exe);
  // It has quit: another running application of the same binary.
  if (!exe.empty()) {
    for (const auto& s : streams) {
      // The target takes the id found here, not the requested one. Streams that declare no id, or
      // id 0, can't be followed and are passed over.
      if (s.pid && *s.pid >= 1 && s.binary == exe) return target(*s.pid, s.binary, s.name);
    }
    for (const auto& c : clients) {
      if (c.pid && *c.pid >= 1 && c.binary == exe) return target(*c.pid, c.binary, c.name);
    }
  }
  return {std::nullopt, kAppNotRunningText};
}

std::vector<ListedApp> list_apps(const std::vector<PlaybackStream>& streams, const std::vector<ListedApp>& earlier,
                                 const std::function<bool(uint32_t)>& is_own,
                                 const std::function<bool(const AppId&)>& running) {
  struct Entry {
    ListedApp app;
    std::string key;
  };
  std::vector<Entry> entries;
  for (const auto& s : streams) {
    if (!s.pid || *s.pid < 1 || is_own(*s.pid) || blank(s.name)) continue;
    entries.push_back({ListedApp{AppId{*s.pid, s.binary}, s.name, false}, lower(s.name)});
  }
  // An application is active when any of its streams plays.
  for (auto& e : entries) {
    // The flag looks at all streams, not just the entry's own, so entries with an equal id get the
    // same flag and it doesn't matter which of them is kept below.
    e.app.active = std::any_of(streams.begin(), streams.end(),
                               [&](const PlaybackStream& s) { return !s.corked && e.app.id.owns(s.pid, s.binary); });
  }
  // One that played earlier and has no stream now (a call between two streams) stays while it runs.
  for (const auto& old : earlier) {
    const bool has_stream = std::any_of(streams.begin(), streams.end(),
                                        [&](const PlaybackStream& s) { return old.id.owns(s.pid, s.binary); });
    if (!has_stream && !is_own(old.id.pid) && running(old.id))
      entries.push_back({ListedApp{old.id, old.name, false}, lower(old.name)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.app.active != b.app.active) return a.app.active;
    return a.key < b.key;  // std::string compares as unsigned bytes
  });
  // Every later entry of an already listed application goes, not only neighbours.
  std::vector<ListedApp> out;
  for (auto& e : entries) {
    // Streams of one application may have different names and so sort apart; the first in sorted
    // order supplies the name shown.
    if (std::none_of(out.begin(), out.end(), [&](const ListedApp& a) { return a.id == e.app.id; }))
      out.push_back(std::move(e.app));
  }
  return out;
}

shell::Json audio_apps_json(const std::vector<ListedApp>& apps) {
  shell::Json out = shell::Json::array();
  for (const auto& a : apps) {
    shell::Json j = shell::Json::object();
    j["pid"] = a.id.pid;
    j["exe"] = a.id.binary;
    j["name"] = a.name;
    j["active"] = a.active;
    out.push_back(std::move(j));
  }
  return out;
}

// Holds `out` by reference, so the Resampler must outlive the mixer. The reserve covers 19200
// frames per side, 0.4 s at 48000 Hz.
StreamMixer::StreamMixer(Resampler& out, std::size_t hold_frames) : out_(out), hold_(hold_frames) {
  left_.reserve(4 * kSystemRate / 10);
  right_.reserve(4 * kSystemRate / 10);
}

int StreamMixer::add_stream() {
  // A new stream starts at the send position, so its first frames mix into what is still pending.
  // Slot numbers aren't reused, so a late push for a removed slot finds no entry and is dropped.
  writes_.push_back({next_slot_, sent_});
  return next_slot_++;
}

void StreamMixer::remove_stream(int slot) {
  std::erase_if(writes_, [&](const Write& w) { return w.slot == slot; });
  // Going from two streams to one lifts the hold, so frames kept back for the other stream can go
  // out now.
  flush();
}

void StreamMixer::push(int slot, const float* interleaved, std::size_t frames) {
  auto it = std::find_if(writes_.begin(), writes_.end(), [&](const Write& w) { return w.slot == slot; });
  if (it == writes_.end() || frames == 0) return;
  // With 1000 frames sent, a stream at 900 writes at 1000 (offset 0), and one at 1200 writes at
  // offset 200.
  const uint64_t pos = std::max(it->pos, sent_);
  const std::size_t from = static_cast<std::size_t>(pos - sent_);
  // New room is filled with zeros because the loop below adds to what is there instead of
  // overwriting it.
  if (left_.size() < from + frames) {
    left_.resize(from + frames, 0.0f);
    right_.resize(from + frames, 0.0f);
  }
  for (std::size_t i = 0; i < frames; ++i) {
    left_[from + i] += interleaved[2 * i];
    right_[from + i] += interleaved[2 * i + 1];
  }
  it->pos = pos + frames;
  flush();
}

void StreamMixer::pad_silence(std::size_t frames) {
  left_.resize(left_.size() + frames, 0.0f);
  right_.resize(right_.size() + frames, 0.0f);
  const float* planes[2] = {left_.data(), right_.data()};
  // Everything pending goes out regardless of the hold. The streams' positions are left behind
  // sent_, and push moves each one up when it next delivers.
  out_.push_planar_samples(planes, left_.size());
  sent_ += left_.size();
  left_.clear();
  right_.clear();
}

void StreamMixer::flush() {
  if (writes_.empty()) return;
  uint64_t end = 0;
  for (const auto& w : writes_) end = std::max(end, w.pos);
  // With streams at 5000 and 4200, a hold of 960 and 3000 sent, the end is 4040 and 1040 frames go
  // out. The comparison keeps the unsigned subtraction from wrapping early on.
  if (writes_.size() > 1) end = end > hold_ ? end - hold_ : 0;
  if (end <= sent_) return;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end - sent_), left_.size());
  if (n == 0) return;
  const float* planes[2] = {left_.data(), right_.data()};
  out_.push_planar_samples(planes, n);
  left_.erase(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(n));
  right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(n));
  // Must advance by exactly the frames erased, since index 0 of both buffers stands for timeline
  // position sent_.
  sent_ += n;
}

}  // namespace audio
