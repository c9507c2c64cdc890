#include "audio/system_audio.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <set>

namespace audio {

namespace {

bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::string stream_label(const PlaybackStream& s) { return blank(s.name) ? s.binary : s.name; }

std::string lower(const std::string& s) {
  std::unique_ptr<gchar, decltype(&g_free)> l(g_utf8_strdown(s.c_str(), static_cast<gssize>(s.size())), &g_free);
  return l ? std::string(l.get()) : s;
}

}  // namespace

const char* app_without_stream_text(uint32_t pid, const std::function<bool(uint32_t)>& process_running) {
  return process_running && process_running(pid) ? kAppSilentText : kAppNotRunningText;
}

TargetChoice resolve_system_target(const SystemAudioArgs& args, const std::vector<PlaybackStream>& streams,
                                   const std::function<bool(uint32_t)>& process_running) {
  if (!args.process_id) return {SystemTarget{true, 0, kAllAudioLabel}, {}};
  for (const auto& s : streams) {
    if (s.pid && *s.pid == *args.process_id) return {SystemTarget{false, *s.pid, stream_label(s)}, {}};
  }
  if (args.process_exe && !args.process_exe->empty()) {
    for (const auto& s : streams) {
      if (s.pid && *s.pid >= 1 && s.binary == *args.process_exe)
        return {SystemTarget{false, *s.pid, stream_label(s)}, {}};
    }
  }
  return {std::nullopt, app_without_stream_text(*args.process_id, process_running)};
}

shell::Json audio_apps_json(const std::vector<PlaybackStream>& streams, const std::function<bool(uint32_t)>& is_own) {
  std::set<uint32_t> playing;
  for (const auto& s : streams) {
    if (s.pid && !s.corked) playing.insert(*s.pid);
  }
  struct Entry {
    const PlaybackStream* stream;
    bool active;
    std::string key;
  };
  std::vector<Entry> entries;
  for (const auto& s : streams) {
    if (!s.pid || *s.pid < 1 || is_own(*s.pid) || blank(s.name)) continue;
    entries.push_back({&s, playing.count(*s.pid) > 0, lower(s.name)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.active != b.active) return a.active;
    return a.key < b.key;  // std::string compares as unsigned bytes
  });
  // Every later entry of an already listed process goes, not only neighbours: the page keys tiles by pid.
  std::set<uint32_t> listed;
  shell::Json out = shell::Json::array();
  for (const auto& e : entries) {
    if (!listed.insert(*e.stream->pid).second) continue;
    shell::Json j = shell::Json::object();
    j["pid"] = *e.stream->pid;
    j["exe"] = e.stream->binary;
    j["name"] = e.stream->name;
    j["active"] = e.active;
    out.push_back(std::move(j));
  }
  return out;
}

StreamMixer::StreamMixer(Resampler& out, std::size_t hold_frames) : out_(out), hold_(hold_frames) {
  left_.reserve(4 * kSystemRate / 10);
  right_.reserve(4 * kSystemRate / 10);
}

int StreamMixer::add_stream() {
  writes_.push_back({next_slot_, sent_});
  return next_slot_++;
}

void StreamMixer::remove_stream(int slot) {
  std::erase_if(writes_, [&](const Write& w) { return w.slot == slot; });
  flush();
}

void StreamMixer::push(int slot, const float* interleaved, std::size_t frames) {
  auto it = std::find_if(writes_.begin(), writes_.end(), [&](const Write& w) { return w.slot == slot; });
  if (it == writes_.end() || frames == 0) return;
  const uint64_t pos = std::max(it->pos, sent_);
  const std::size_t from = static_cast<std::size_t>(pos - sent_);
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
  out_.push_planar_samples(planes, left_.size());
  sent_ += left_.size();
  left_.clear();
  right_.clear();
}

void StreamMixer::flush() {
  if (writes_.empty()) return;
  uint64_t end = 0;
  for (const auto& w : writes_) end = std::max(end, w.pos);
  if (writes_.size() > 1) end = end > hold_ ? end - hold_ : 0;
  if (end <= sent_) return;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end - sent_), left_.size());
  if (n == 0) return;
  const float* planes[2] = {left_.data(), right_.data()};
  out_.push_planar_samples(planes, n);
  left_.erase(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(n));
  right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(n));
  sent_ += n;
}

}  // namespace audio
