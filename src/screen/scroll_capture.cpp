/*
 * Drives a scrolling capture from selection to PNG. capture_scrolling resolves the selection, in
 * desktop pixels for the pointer and in picture pixels for the captures. run_session then takes
 * the busy flag, hides the program's windows, picks a point to scroll at and either captures the
 * visible area once or hands over to scroll_and_join, which scrolls, waits for the picture to
 * settle and offers the frame to the stitcher until a stop reason comes up. The windows are shown
 * again on both the normal and the failing path, and the finished picture is cut toward the byte
 * budget.
 */
#include "screen/scroll_capture.hpp"

#include "screen/encode.hpp"
#include "screen/stitcher.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace screen {

namespace {

// One scrolling session at a time, process-wide.
std::atomic<bool> g_busy{false};

constexpr const char* kRegionLabel = "region";
constexpr const char* kHideFailed = "Velto could not hide a capture window. Try the screenshot again.";
constexpr const char* kRestoreFailed = "Could not restore Velto's panel. Open Velto from its menu bar icon.";
constexpr const char* kOwnWindowNote = "a Velto window covers the area";
constexpr const char* kNoWindowNote = "no window to scroll under the area";

constexpr uint32_t kWaitAfterHideMs = 150;
constexpr uint32_t kWaitAfterWarpMs = 60;
constexpr uint32_t kSettleIntervalMs = 60;
constexpr uint64_t kSettleBudgetMs = 500;
constexpr uint32_t kWaitAfterScrollBackMs = 80;
// Counts scrolls, not frames: the step counter starts at 1 for the first frame, hence the + 1
// where it is compared.
constexpr uint32_t kMaxSteps = 40;
// Compared with the PNG's bytes before Base64; 4,800,000 bytes become 6,400,000 characters in the
// answer.
constexpr size_t kPngBudget = 4'800'000;

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

struct SessionResult {
  Picture picture;
  uint32_t screens = 1;
  // One of "mouse", "blocked", "lost", "unchanged", "end" or "limit".
  std::string stop;
  std::string detail;
};

// Where the display rectangle lies.
struct Target {
  uint32_t display_id = 0;
  MonitorFrame bounds;
  PixelRect rect;
};

// Captures into `into`, reusing its buffer: a scroll step takes several frames, and fresh pictures of
// several megabytes cost more in page faults than the capture.
void capture_display_region(ScreenPlatform& p, const Target& t, Picture& into) {
  try {
    const PixelRect& r = t.rect;
    // The sums are made in 64 bits, so a large offset plus size can't wrap around and pass the
    // check.
    if (static_cast<uint64_t>(r.top) + r.height > t.bounds.height || static_cast<uint64_t>(r.left) + r.width > t.bounds.width)
      throw std::runtime_error("the rectangle " + std::to_string(r.width) + "x" + std::to_string(r.height) + " at (" +
                               std::to_string(r.left) + ", " + std::to_string(r.top) + ") lies outside the display of " +
                               std::to_string(t.bounds.width) + "x" + std::to_string(t.bounds.height));
    read_rows(p.capture_part(t.display_id, r), into);
  } catch (const shell::CommandError&) {
    // A CommandError already carries its final text; the handler below would add a second prefix.
    throw;
  } catch (const std::exception& e) {
    throw shell::CommandError(std::string("Screenshot failed: ") + e.what());
  }
}

Picture capture_display_region(ScreenPlatform& p, const Target& t) {
  Picture picture;
  capture_display_region(p, t, picture);
  return picture;
}

// A captured frame and its row signatures, worked out once and only when a comparison needs them.
struct Frame {
  Picture picture;
  const Signatures& signatures() {
    if (!signed_) row_signatures(picture, sigs_), signed_ = true;
    return sigs_;
  }
  void capture(ScreenPlatform& p, const Target& t) {
    capture_display_region(p, t, picture);
    // The cached signatures belong to the old pixels; without this reset the next comparison would
    // use them for the new frame.
    signed_ = false;
  }

 private:
  Signatures sigs_;
  bool signed_ = false;
};

// frames_equal, with signatures worked out only when the pixels differ.
bool same_frames(Frame& a, Frame& b) {
  if (a.picture.width != b.picture.width || a.picture.height != b.picture.height) return false;
  if (a.picture.rgba == b.picture.rgba) return true;
  return percent_rows_differ(a.signatures(), b.signatures(), kAllBands, 0, a.picture.height) < 2;
}

void keep_top_rows(Picture& picture, uint32_t rows) {
  // Rows are stored top first without padding, so shortening the buffer drops exactly the bottom
  // rows.
  if (rows >= picture.height) return;
  picture.height = rows;
  picture.rgba.resize(static_cast<size_t>(picture.width) * rows * 4);
}

// Shows the hidden windows again when a session ends early; its own failure is then ignored.
struct RestoreOnExit {
  ScreenPlatform& platform;
  std::vector<HiddenWindow>& hidden;
  bool armed = true;
  ~RestoreOnExit() {
    if (!armed) return;
    // An exception that left this destructor would end the process.
    try {
      platform.restore_panel(hidden);
    } catch (...) {
    }
  }
};

struct BusyFlag {
  BusyFlag() {
    bool expected = false;
    // When the flag is taken, the constructor throws and the destructor does not run, so the
    // running session's flag stays set.
    if (!g_busy.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) throw shell::CommandError(kBusyText);
  }
  ~BusyFlag() { g_busy.store(false, std::memory_order_release); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;
};

struct Probe {
  bool found = false;  // a point with no window or another process's window
  int32_t x = 0, y = 0;
};

// Tries the quarter points of the rectangle, centre first, and takes the first one not covered by
// a window of this process. For x 100 and width 400 the columns are 200, 300 and 400. A point
// without an owner is accepted too; run_session looks at the owner again.
Probe probe_for_window(ScreenPlatform& p, const ScreenRect& r, int64_t own) {
  static constexpr int order[9][2] = {{2, 2}, {2, 1}, {2, 3}, {1, 2}, {3, 2}, {1, 1}, {3, 1}, {1, 3}, {3, 3}};
  for (const auto& [i, j] : order) {
    const int32_t x = clamp32(int64_t{r.x} + int64_t{i} * r.width / 4);
    const int32_t y = clamp32(int64_t{r.y} + int64_t{j} * r.height / 4);
    const auto owner = p.window_owner_at(x, y);
    if (owner && *owner == own) continue;
    return {true, x, y};
  }
  return {};
}

// The steps and the ending, from the warp to the joined picture.
SessionResult scroll_and_join(ScreenPlatform& p, const Target& target, const ScreenRect& sr, const Probe& probe,
                              int64_t pid, const std::optional<PointerState>& saved) {
  int64_t total_lines = 0;
  // The pointer step of the ending: scroll back and return the pointer, only while it is still ours.
  auto give_back = [&] {
    // Scrolling back comes first because wheel events go to the window under the pointer, which
    // must still be over the target. The check is repeated before the warp, as the user may take
    // the mouse during the wait.
    if (total_lines > 0 && pointer_still_ours(p, sr, pid)) {
      p.post_scroll_lines(clamp32(total_lines));
      p.sleep_ms(kWaitAfterScrollBackMs);
    }
    if (saved && pointer_still_ours(p, sr, pid)) p.warp_pointer(saved->x, saved->y);
  };

  p.warp_pointer(probe.x, probe.y);
  p.sleep_ms(kWaitAfterWarpMs);
  // Two frames whose buffers serve every step (the one being taken, and the next capture while it
  // settles), and the signatures of the last settled frame, which is all a step compares with.
  Frame frame, next;
  try {
    frame.capture(p, target);
  } catch (...) {
    give_back();
    throw;
  }
  const uint32_t width = frame.picture.width, height = frame.picture.height;
  // Caps the joined picture at 12 million pixels and at 12,000 rows: a width of 1000 allows 12,000
  // rows, a width of 2000 only 6,000.
  const uint32_t row_limit = std::min<uint32_t>(12'000'000 / std::max<uint32_t>(width, 1), 12'000);
  Stitcher stitcher(frame.picture);
  // A copy, because the loop swaps and recaptures the frames and their signatures change with
  // them.
  Signatures previous = frame.signatures();

  uint32_t lines = 1;
  uint32_t step = 1;
  bool missed_before = false;
  // One letter per completed step: M joined, S nothing moved, C changed but not joined, L lost.
  std::string trace;
  std::vector<std::string> notes;
  std::string stop;

  try {
    for (;;) {
      if (!pointer_still_ours(p, sr, pid)) {
        stop = "mouse";
        break;
      }
      if (!p.post_scroll_lines(-static_cast<int32_t>(lines))) {
        notes.push_back(trace + kRefusedSuffix);
        // Cleared because the note above already holds the trace; it is not to be added again
        // after the loop.
        trace.clear();
        stop = "blocked";
        break;
      }
      const uint64_t deadline = p.now_ms() + kSettleBudgetMs;
      // Counted as soon as the lines are posted, so that give_back also undoes them when a capture
      // below throws.
      total_lines += lines;
      // The joined picture's room, filled with the first frame while the target scrolls.
      if (step == 1) stitcher.reserve_rows(row_limit + height);

      frame.capture(p, target);
      ++step;
      // Captures until two frames in a row match or the budget since the scroll is spent. The swap
      // leaves the newest capture in frame either way, so a page that keeps animating is still
      // used after the deadline.
      for (;;) {
        p.sleep_ms(kSettleIntervalMs);
        next.capture(p, target);
        const bool settled = same_frames(next, frame);
        std::swap(frame, next);
        if (settled || p.now_ms() >= deadline) break;
      }

      // As frames_equal with the last settled frame: equal pictures have equal signatures.
      if (frame.picture.width != width || frame.picture.height != height) {
        trace += 'L';
        stop = "lost";
        break;
      }
      // Must be worked out before previous is overwritten, and both before the offer, which may
      // take the frame's pixels.
      const bool unchanged = percent_rows_differ(frame.signatures(), previous, kAllBands, 0, height) < 2;
      previous = frame.signatures();
      // A join takes the frame's pixels and leaves a spare buffer in its place.
      const Stitcher::Offer offer = stitcher.offer(frame.picture, previous, lines);
      if (offer.outcome == Stitcher::Outcome::joined) {
        trace += 'M';
        missed_before = false;
        lines = stitcher.next_lines();
      } else if (offer.outcome == Stitcher::Outcome::lost) {
        trace += 'L';
        stop = "lost";
        break;
      } else {
        trace += unchanged ? 'S' : 'C';
        // Nothing moved: these lines are not scrolled back, or a page at its end would come back above
        // where it started.
        if (unchanged) total_lines -= lines;
        // One miss is forgiven and the same number of lines is tried again; a second miss without
        // a join in between ends the session. A trace of "MMSS" is two joins, then two scrolls
        // that moved nothing, and gives "end" if the stitcher counts more than one screen.
        if (missed_before) {
          stop = stitcher.screens() <= 1 ? "unchanged" : "end";
          break;
        }
        missed_before = true;
      }
      if (stitcher.rows_so_far() >= row_limit) {
        stop = "limit";
        break;
      }
      if (step >= kMaxSteps + 1) {
        stop = "end";
        break;
      }
    }
  } catch (...) {
    give_back();
    throw;
  }

  // A refused scroll has added its note already, and a session stopped by the mouse before its
  // first step has nothing to report.
  if (stop != "blocked" && !(stop == "mouse" && trace.empty())) notes.push_back(trace);
  give_back();

  SessionResult out;
  Stitcher::Result joined = stitcher.finish();
  out.picture = std::move(joined.picture);
  out.screens = joined.screens;
  // The limit is tested after a join, so the last one can overshoot it, and a first frame taller
  // than the limit does so without any join. The cut replaces the earlier stop reason.
  if (out.picture.height > row_limit) {
    keep_top_rows(out.picture, row_limit);
    stop = "limit";
  }
  out.stop = stop;
  for (size_t i = 0; i < notes.size(); ++i) out.detail += (i ? "; " : "") + notes[i];
  return out;
}

SessionResult run_session(ScreenPlatform& p, const ScreenRect& sr, const PixelRect& rect) {
  // Declared first and so destroyed last: no other session can start before the windows are
  // restored.
  BusyFlag busy;
  HideOutcome hidden = p.hide_app_windows();
  // Armed before the failure check, since a failed hide may have hidden some windows already.
  RestoreOnExit restore{p, hidden.hidden};
  if (hidden.failure) throw shell::CommandError(*hidden.failure);
  p.sleep_ms(kWaitAfterHideMs);

  Target target;
  try {
    const Display d = p.display_at(clamp32(int64_t{sr.x} + sr.width / 2), clamp32(int64_t{sr.y} + sr.height / 2));
    target.display_id = d.id;
    target.bounds = p.display_bounds(d.id);
  } catch (const std::exception& e) {
    throw shell::CommandError(std::string("Screen capture unavailable: ") + e.what());
  }
  target.rect = rect;

  const int64_t own = p.own_pid();
  const Probe probe = probe_for_window(p, sr, own);
  SessionResult out;
  auto visible_area = [&](const char* note) {
    out.picture = capture_display_region(p, target);
    out.screens = 1;
    out.stop = "blocked";
    out.detail = note;
  };

  if (!probe.found) {
    visible_area(kOwnWindowNote);
  } else if (!p.input_allowed()) {
    visible_area(kNoInputNote);
  } else {
    // Read before scroll_and_join warps the pointer, so that the user's own position is the one it
    // returns to.
    const std::optional<PointerState> saved = p.pointer();
    // This owner becomes the target process; from here on a different process under the pointer
    // stops the scrolling.
    const auto owner = p.window_owner_at(probe.x, probe.y);
    if (!owner) visible_area(kNoWindowNote);
    else out = scroll_and_join(p, target, sr, probe, *owner, saved);
  }

  // Disarmed so that the call below is the one restore on this path and its failure reaches the
  // caller instead of being swallowed.
  restore.armed = false;
  if (auto failure = p.restore_panel(hidden.hidden)) throw shell::CommandError(*failure);
  return out;
}

}  // namespace

HideOutcome hide_app_windows(AppWindowOps& ops) {
  HideOutcome out;
  try {
    for (const std::string& label : ops.labels()) {
      if (!ops.is_visible(label)) continue;
      // The selector hides too, but its page shows it again itself.
      if (label != kRegionLabel) out.hidden.push_back({label, ops.native(label).value_or(0)});
      // The window is recorded before this call, so it is restored even when hiding throws or has
      // no effect.
      ops.hide(label);
      if (ops.is_visible(label)) {
        out.failure = kHideFailed;
        return out;
      }
    }
  } catch (const std::exception& e) {
    out.failure = e.what();
  }
  return out;
}

std::optional<std::string> restore_app_windows(AppWindowOps& ops, std::vector<HiddenWindow>& hidden) {
  std::optional<std::string> failure;
  while (!hidden.empty()) {
    // Works backwards, last hidden first, and removes each entry before trying it, so no window is
    // tried twice. An error does not stop the loop; the first text is kept and returned.
    const HiddenWindow w = std::move(hidden.back());
    hidden.pop_back();
    try {
      const auto native = ops.native(w.label);
      if (!native || *native != w.native) continue;  // gone, or recreated since
      if (*native == 0) {
        if (!failure) failure = kRestoreFailed;
        continue;
      }
      ops.show(w.label);
    } catch (const std::exception& e) {
      if (!failure) failure = e.what();
    }
  }
  return failure;
}

uint32_t png_budget_rows(uint32_t rows, size_t png_size) {
  // The 5 percent margin is there because the PNG size does not follow the row count exactly. For
  // 10,000 rows and 9,600,000 bytes this gives 4,750 rows.
  const double v = static_cast<double>(rows) * static_cast<double>(kPngBudget) / static_cast<double>(png_size) * 0.95;
  const uint32_t kept = v >= rows ? rows : static_cast<uint32_t>(v);
  return kept < 65 ? 64 : kept;
}

bool pointer_still_ours(ScreenPlatform& p, const ScreenRect& r, int64_t target_pid) {
  const std::optional<PointerState> s = p.pointer();
  if (!s) return false;
  // The right and bottom edges are exclusive: x 100 and width 400 cover 100 to 499.
  if (s->x < r.x || s->y < r.y || int64_t{s->x} >= int64_t{r.x} + r.width || int64_t{s->y} >= int64_t{r.y} + r.height)
    return false;
  if (s->mask & (kStopButtons | kStopModifiers)) return false;
  const auto owner = p.window_owner_at(s->x, s->y);
  return owner && *owner == target_pid;
}

shell::Json capture_scrolling(const CaptureRegion& region, const WindowQuery& selector, ScreenPlatform& platform) {
  const Selection sel = select_region(region, selector, platform);
  const PixelRect& rect = sel.rect;
  const double k = sel.k;

  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  ScreenRect sr;
  // Picture pixels are divided by k and moved by the monitor's origin: left 200 with k 2 on a
  // monitor at 1920 becomes 2020.
  sr.x = clamp32(round_clamped(rect.left / k, lo, hi) + sel.monitor.frame.x);
  sr.y = clamp32(round_clamped(rect.top / k, lo, hi) + sel.monitor.frame.y);
  // A narrow selection can round to 0, such as 1 pixel with k 3; at least one desktop pixel must
  // remain for the pointer check to hold.
  sr.width = std::max<int32_t>(1, static_cast<int32_t>(round_clamped(rect.width / k, lo, hi)));
  sr.height = std::max<int32_t>(1, static_cast<int32_t>(round_clamped(rect.height / k, lo, hi)));

  SessionResult session = run_session(platform, sr, rect);

  std::vector<uint8_t> png = encode_png(session.picture, PngColour::rgb);
  // Over budget, png_budget_rows returns fewer rows than it was given, so each pass shrinks the
  // picture and the loop ends. At 64 rows the picture is answered whatever its size.
  while (png.size() > kPngBudget && session.picture.height >= 65) {
    keep_top_rows(session.picture, png_budget_rows(session.picture.height, png.size()));
    png = encode_png(session.picture, PngColour::rgb);
    session.stop = "limit";
  }

  shell::Json result = shell::Json::object();
  result["pngBase64"] = base64_standard(png);
  result["width"] = session.picture.width;
  result["height"] = session.picture.height;
  result["screens"] = session.screens;
  result["stop"] = session.stop;
  result["detail"] = session.detail;
  return result;
}

}  // namespace screen
