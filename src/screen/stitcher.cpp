/*
 * Builds one tall picture by measuring how far each offered frame has moved up against the last
 * joined one and appending the rows that came into view. The first successful join fixes the
 * column range, header, footer and band mask, and later joins reuse them. A frame that is not
 * joined changes no state, so the next one is compared with the same reference. The footer is held
 * back while the picture grows and is added by finish(), which hands the pixels away and so must
 * come last.
 */
#include "screen/stitcher.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace screen {

namespace {

// Leaves alpha out, so frames that differ only there give the same signatures. Both branches pack
// the bytes into the same value, and memcpy allows a pointer of any alignment.
inline uint32_t rgb_at(const uint8_t* px) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;  // one load: R G B A in memory is 0xAABBGGRR
    std::memcpy(&v, px, 4);
    return v & 0xffffffu;
  } else {
    return static_cast<uint32_t>(px[0]) | (static_cast<uint32_t>(px[1]) << 8) | (static_cast<uint32_t>(px[2]) << 16);
  }
}

// `unsettled` means too few rows with detail to judge the band; such a band joins the captured
// columns only when it borders them.
enum class BandClass { unsettled, moving, still };

}  // namespace

Signatures row_signatures(const Picture& frame) {
  Signatures sigs;
  row_signatures(frame, sigs);
  return sigs;
}

namespace {

// Carries one band's hash and one-colour test over columns [from, to).
inline void hash_band(const uint8_t* row, uint32_t from, uint32_t to, uint32_t first, uint64_t& h, bool& uniform) {
  for (uint32_t x = from; x < to; ++x) {
    const uint32_t v = rgb_at(row + static_cast<size_t>(x) * 4);
    h = (h ^ v) * kFnvPrime;
    uniform &= v == first;
  }
}

}  // namespace

void row_signatures(const Picture& frame, Signatures& sigs) {
  sigs.resize(frame.height);
  std::array<uint32_t, kBands + 1> starts{};
  for (int i = 0; i <= kBands; ++i) starts[i] = band_start(i, frame.width);
  for (uint32_t y = 0; y < frame.height; ++y) {
    const uint8_t* row = frame.row(y);
    RowSignature& sig = sigs[y];
    // A reused buffer still holds the last frame's bits, and the bits below are only ever ORed in.
    sig.uniform = 0;
    // Four bands side by side: each hash is a chain of multiplications, and four chains at once keep
    // the multiplier busy where one would wait on every step.
    static_assert(kBands % 4 == 0);
    for (int g = 0; g < kBands; g += 4) {
      uint64_t h[4] = {kFnvBasis, kFnvBasis, kFnvBasis, kFnvBasis};
      uint32_t first[4] = {};
      bool uniform[4] = {true, true, true, true};
      uint32_t common = UINT32_MAX;
      for (int k = 0; k < 4; ++k) {
        const uint32_t a = starts[g + k], b = starts[g + k + 1];
        // In a frame narrower than 24 columns some bands are empty: they read no pixel, keep the
        // starting hash and count as uniform.
        if (a < b) first[k] = rgb_at(row + static_cast<size_t>(a) * 4);
        // Band widths differ by at most one column. At width 100, bands 4 to 7 start at 16, 20, 25
        // and 29 and end at 33, so `common` is 4 and hash_band adds the one column left in band 5.
        common = std::min(common, b - a);
      }
      for (uint32_t j = 0; j < common; ++j)
        for (int k = 0; k < 4; ++k) {
          const uint32_t v = rgb_at(row + static_cast<size_t>(starts[g + k] + j) * 4);
          h[k] = (h[k] ^ v) * kFnvPrime;
          uniform[k] &= v == first[k];
        }
      for (int k = 0; k < 4; ++k) {
        hash_band(row, starts[g + k] + common, starts[g + k + 1], first[k], h[k], uniform[k]);
        sig.hashes[g + k] = h[k];
        sig.uniform |= static_cast<uint32_t>(uniform[k]) << (g + k);
      }
    }
  }
}

RowComparer::RowComparer(uint32_t mask) : mask_(mask & kAllBands) {
  for (int i = 0; i < kBands; ++i)
    if (mask_ >> i & 1) bands_[count_++] = static_cast<int8_t>(i);
  // Up to 5 bands must all agree, 6 to 11 may have one that differs, and 12 or more may have two.
  // Even within that allowance the comparison asks for at least two agreeing bands with detail, so
  // blank bands cannot make a match.
  tolerance_ = count_ < 6 ? 0 : count_ < 12 ? 1 : 2;
}

RowMatch compare_row(const RowSignature& a, const RowSignature& b, uint32_t mask) { return RowComparer(mask)(a, b); }

uint32_t percent_rows_differ(const Signatures& a, const Signatures& b, uint32_t mask, uint32_t first,
                             uint32_t end) {
  end = std::min<uint32_t>(end, static_cast<uint32_t>(std::min(a.size(), b.size())));
  if (end <= first) return 0;
  const RowComparer compare(mask);
  uint64_t different = 0;
  // Rows that are not comparable count as not different, so blank areas lower the percentage.
  for (uint32_t i = first; i < end; ++i) different += compare(a[i], b[i]) == RowMatch::different;
  return static_cast<uint32_t>(different * 100 / (end - first));
}

bool frames_equal(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return false;
  if (a.rgba == b.rgba) return true;
  // The percentage is rounded down: of 1000 rows, 19 may differ and the frames still count as
  // equal, while 20 make them different.
  return percent_rows_differ(row_signatures(a), row_signatures(b), kAllBands, 0, a.height) < 2;
}

void columns_fixed(const Picture& a, const Picture& b, uint32_t c_begin, uint32_t c_end, uint32_t shift,
                   uint32_t row_begin, uint32_t row_end, std::vector<ColumnClass>& out) {
  c_end = std::max(c_begin, std::min(c_end, b.width));
  const uint32_t n = c_end - c_begin;
  std::vector<uint32_t> same(n), moved(n);
  // Keeps r + shift inside the frame; `a` is read at the same rows as `b`, so it must be at least
  // as tall and as wide.
  row_end = std::min(row_end, b.height > shift ? b.height - shift : 0);
  // Row by row, so every read runs along a row instead of down a column.
  for (uint32_t r = row_begin; r < row_end; ++r) {
    const uint8_t* rb = b.row(r) + static_cast<size_t>(c_begin) * 4;
    const uint8_t* ra = a.row(r) + static_cast<size_t>(c_begin) * 4;
    const uint8_t* rs = a.row(r + shift) + static_cast<size_t>(c_begin) * 4;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t v = rgb_at(rb + static_cast<size_t>(i) * 4);
      same[i] += v == rgb_at(ra + static_cast<size_t>(i) * 4);
      moved[i] += v == rgb_at(rs + static_cast<size_t>(i) * 4);
    }
  }
  // One side must win by more than 5% of the rows. Over 400 rows the margin is 20, so 300 against
  // 280 stays undecided, as does a plain column that matches both ways.
  const uint32_t margin = (row_end > row_begin ? row_end - row_begin : 0) / 20;
  out.resize(n);
  for (uint32_t i = 0; i < n; ++i)
    out[i] = same[i] > moved[i] + margin   ? ColumnClass::fixed
             : moved[i] > same[i] + margin ? ColumnClass::moving
                                           : ColumnClass::undecided;
}

uint32_t next_lines_for(uint32_t content, uint32_t rows_per_line) {
  const uint32_t half = content / 2;
  rows_per_line = std::max<uint32_t>(rows_per_line, 1);
  // Past this test half / rows_per_line is at least 1, so the result is never zero. With 900 rows
  // of content, 40 rows per line give 450 / 40 = 11 lines, and 20 per line give 22, capped to 12.
  if (rows_per_line > half) return 1;
  return std::min<uint32_t>(half / rows_per_line, 12);
}

// width_ and height_ are declared before reference_, so they are read before `first` is moved
// from.
Stitcher::Stitcher(Picture first)
    : width_(first.width), height_(first.height), reference_(std::move(first)) {
  reference_sigs_ = row_signatures(reference_);
}

// Tries the shifts that leave at least 24 rows of overlap and scores each as equal rows minus
// different ones. Row i of the new frame is held against row i + s of the reference, between
// header and footer. Needs 25 rows of content, or no shift fits.
Stitcher::Overlap Stitcher::search(const Signatures& sb, uint32_t mask, uint32_t h, uint32_t f,
                                   uint32_t lines_posted) const {
  const uint32_t H = height_;
  const uint32_t content = H > h + f ? H - h - f : 0;
  if (content < 25) return {};
  const Signatures& sa = reference_sigs_;
  const RowComparer compare(mask);
  const int64_t predicted = static_cast<int64_t>(lines_posted) * rows_per_line_;
  bool have_best = false;
  uint32_t best = 0;
  int64_t best_score = 0, best_equal = 0, best_different = 0;
  // The highest score wins; among equal scores the shift nearest the prediction (once there is one),
  // then the smallest. That order does not depend on the order shifts are tried in, so the predicted
  // shift goes first: its score lets most others stop as soon as they can no longer reach it.
  auto better = [&](uint32_t s, int64_t score) {
    if (!have_best) return true;
    if (score != best_score) return score > best_score;
    if (prediction_valid_) {
      const int64_t ds = std::llabs(static_cast<int64_t>(s) - predicted);
      const int64_t db = std::llabs(static_cast<int64_t>(best) - predicted);
      if (ds != db) return ds < db;
    }
    return s < best;
  };
  auto try_shift = [&](uint32_t s) {
    int64_t equal = 0, different = 0;
    // Stops s rows early so that i + s never reaches the reference's footer.
    const uint32_t end = H - f - s;
    for (uint32_t i = h; i < end; ++i) {
      const RowMatch m = compare(sa[i + s], sb[i]);
      equal += m == RowMatch::equal;
      different += m == RowMatch::different;
      // Even if every row left were equal, the score would stay below the best: this shift cannot win.
      if (have_best && (i & 7) == 0 && equal - different + static_cast<int64_t>(end - 1 - i) < best_score) return;
    }
    if (!better(s, equal - different)) return;
    have_best = true;
    best = s;
    best_score = equal - different;
    best_equal = equal;
    best_different = different;
  };
  const uint32_t last = content - 24;
  const bool predicted_first = prediction_valid_ && predicted >= 1 && predicted <= last;
  if (predicted_first) try_shift(static_cast<uint32_t>(predicted));
  for (uint32_t s = 1; s <= last; ++s)
    if (!predicted_first || s != predicted) try_shift(s);
  // The best shift must also be good in itself: 30 equal rows against 10 different ones pass,
  // against 11 they do not. Rows that are not comparable count for neither side.
  if (have_best && best_equal >= 8 && best_equal >= 3 * best_different) return {true, best};
  return {};
}

// Crops to [left_, right_), so both edges must be final before the first call; a later change
// would mix row lengths in joined_.
void Stitcher::append_rows(const Picture& frame, uint32_t begin, uint32_t end) {
  const size_t row_bytes = static_cast<size_t>(right_ - left_) * 4;
  for (uint32_t y = begin; y < end; ++y) {
    const uint8_t* src = frame.row(y) + static_cast<size_t>(left_) * 4;
    joined_.insert(joined_.end(), src, src + row_bytes);
    ++joined_rows_;
  }
}

// Refines the edges beyond what whole bands allow, looking at the outer eighth on each side.
// Walking inwards, a fixed column moves the edge past itself, an undecided one is cut only if a
// fixed one lies deeper, and a moving one ends the walk. Undecided, fixed, undecided, moving from
// the right edge thus cuts two columns.
void Stitcher::trim_fixed_columns(const Picture& b, uint32_t shift, uint32_t h, uint32_t f) {
  const uint32_t row_end = height_ - f - shift;
  const uint32_t q = (right_ - left_) / 8;
  std::vector<ColumnClass> cls;
  columns_fixed(reference_, b, right_ - q, right_, shift, h, row_end, cls);
  uint32_t new_right = right_;
  for (uint32_t k = 1; k <= q; ++k) {
    const uint32_t c = right_ - k;
    if (cls[q - k] == ColumnClass::moving) break;
    if (cls[q - k] == ColumnClass::fixed) new_right = c;
  }
  uint32_t new_left = left_;
  const uint32_t bound = std::min(left_ + q, new_right);  // from the untrimmed left edge
  columns_fixed(reference_, b, left_, bound, shift, h, row_end, cls);
  for (uint32_t c = left_; c < bound; ++c) {
    if (cls[c - left_] == ColumnClass::moving) break;
    if (cls[c - left_] == ColumnClass::fixed) new_left = c + 1;
  }
  left_ = new_left;
  // Leaves at least one column, even if both sides were trimmed up to each other.
  right_ = std::min(std::max(new_right, new_left + 1), width_);
}

void Stitcher::reserve_rows(uint32_t rows) {
  // Reserves for the full width, since the crop is not known before the first join.
  joined_.reserve(std::max<size_t>(rows, height_) * width_ * 4);
  if (layout_known_ || staged_) return;
  // joined_rows_ stays untouched here: these rows are uncropped and still include the footer, and
  // keep_staged_rows sets the count.
  joined_.assign(reference_.rgba.begin(), reference_.rgba.end());
  staged_ = true;
}

void Stitcher::keep_staged_rows(uint32_t rows) {
  // Rows shrink to [left_, right_) in place: each one lands at or before where it was read.
  const size_t from = static_cast<size_t>(width_) * 4, to = static_cast<size_t>(right_ - left_) * 4;
  // Rows must go from top to bottom, and memmove is needed because source and target can overlap.
  // With width 100 and columns 10 to 90, row 1 is read at byte 440 and written at 320. Equal
  // lengths mean nothing was cropped.
  if (to != from)
    for (uint32_t y = 0; y < rows; ++y)
      std::memmove(joined_.data() + y * to, joined_.data() + y * from + left_ * 4, to);
  joined_.resize(rows * to);
  joined_rows_ = rows;
  staged_ = false;
}

Stitcher::Offer Stitcher::offer(const Picture& frame, uint32_t lines_posted) {
  if (frame.width != width_ || frame.height != height_) return {Outcome::lost, 0};
  return offer(frame, row_signatures(frame), lines_posted, nullptr);
}

// `sb` must have been computed from this very frame; only its length is checked.
Stitcher::Offer Stitcher::offer(Picture& frame, const Signatures& sb, uint32_t lines_posted) {
  return offer(frame, sb, lines_posted, &frame);
}

Stitcher::Offer Stitcher::offer(const Picture& frame, const Signatures& sb, uint32_t lines_posted, Picture* take) {
  if (frame.width != width_ || frame.height != height_ || sb.size() != frame.height) return {Outcome::lost, 0};
  // Also keeps the division by lines_posted below from dividing by zero.
  lines_posted = std::max<uint32_t>(lines_posted, 1);
  const uint32_t H = height_;
  const Signatures& sa = reference_sigs_;

  uint32_t mask = mask_, h = header_, f = footer_, left = left_, right = right_;
  if (layout_known_) {
    if (percent_rows_differ(sa, sb, mask_, header_, H - footer_) < 2) return {Outcome::missed, 0};
  } else {
    // Study the first pair: which bands scroll, and which rows at the top and bottom stay put.
    std::array<BandClass, kBands> cls{};
    mask = 0;
    for (int k = 0; k < kBands; ++k) {
      uint64_t m = 0, e = 0;
      for (uint32_t i = 0; i < H; ++i) {
        // A row that is one colour in both frames says nothing about scrolling in this band.
        if ((sa[i].uniform & sb[i].uniform) >> k & 1) continue;
        ++m;
        e += sa[i].hashes[k] == sb[i].hashes[k];
      }
      // Of 100 rows with detail, 89 equal ones make the band moving and 90 make it still.
      cls[k] = m < 4 ? BandClass::unsettled : e * 10 < m * 9 ? BandClass::moving : BandClass::still;
      if (cls[k] == BandClass::moving) mask |= 1u << k;
    }
    if (mask == 0) return {Outcome::missed, 0};
    // The range runs from the first moving band to the last, so still bands between them are kept
    // in the picture though the mask leaves them out of the comparison.
    int first = std::countr_zero(mask);
    int last = 31 - std::countl_zero(mask);
    while (first > 0 && cls[first - 1] == BandClass::unsettled) --first;
    while (last < kBands - 1 && cls[last + 1] == BandClass::unsettled) ++last;
    left = band_start(first, width_);
    right = band_start(last + 1, width_);
    h = 0;
    while (h < H && compare_row(sa[h], sb[h], mask) != RowMatch::different) ++h;
    f = 0;
    while (f < H && compare_row(sa[H - 1 - f], sb[H - 1 - f], mask) != RowMatch::different) ++f;
    // With fewer than 48 scrolling rows left, the header and footer are not believed. At H = 600,
    // h = 300 and f = 260 both drop to 0. This also covers counts that overlap, which would make H
    // - h - f wrap.
    if (static_cast<uint64_t>(h) + f + 48 > H) h = f = 0;
  }

  const Overlap overlap = search(sb, mask, h, f, lines_posted);
  if (!overlap.accepted) {
    if (!layout_known_) return {Outcome::lost, 0};
    // No shift was accepted, so the amount of change decides: more than 15% of the scrolling rows
    // differing is lost, less is missed.
    return {percent_rows_differ(sa, sb, mask, h, H - f) > 15 ? Outcome::lost : Outcome::missed, 0};
  }
  const uint32_t s = overlap.shift;
  const uint32_t end = layout_known_ ? appended_end_ : H - f;
  if (end < s || end - s < h) return {Outcome::lost, 0};  // cannot happen: s stays within the content

  const bool first_join = !layout_known_;
  if (first_join) {
    left_ = left;
    right_ = right;
    // H - f - s - h is the number of overlapping rows; the search accepts 24, but judging columns
    // takes more. Trimming comes before any row is stored, as it settles the row length.
    if (H - f > s + h + 24) trim_fixed_columns(frame, s, h, f);
    header_ = h;
    footer_ = f;
    mask_ = mask;
    // Either way joined_ then holds the first frame's rows above the footer, cropped.
    if (staged_) keep_staged_rows(H - f);
    else append_rows(reference_, 0, H - f);
    appended_end_ = H - f;
    layout_known_ = true;
  }
  // Row appended_end_ of the reference now sits s rows higher. With H = 600, f = 40 and s = 120,
  // rows 440 to 559 are appended. This must precede the swap below, because `take` points to this
  // same frame.
  append_rows(frame, appended_end_ - s, H - f);
  appended_end_ = H - f;
  // Into the buffers already there: no fresh pages per frame.
  if (take) std::swap(reference_.rgba, take->rgba);
  else reference_.rgba.assign(frame.rgba.begin(), frame.rgba.end());
  reference_sigs_.assign(sb.begin(), sb.end());
  ++screens_;

  const uint64_t predicted = static_cast<uint64_t>(lines_posted) * rows_per_line_;
  // A shift shorter than predicted does not lower the estimate, as the scroll may have been cut
  // short. At 40 rows per line and 3 lines posted, a shift of 132 raises it to 44, while 70 leaves
  // it at 40.
  if (first_join || s >= predicted) rows_per_line_ = std::max<uint32_t>(s / lines_posted, 1);
  next_lines_ = next_lines_for(H > header_ + footer_ ? H - header_ - footer_ : 0, rows_per_line_);
  prediction_valid_ = true;
  return {Outcome::joined, s};
}

// Counts the footer that finish() will still add, so the number matches the height of the final
// picture.
uint32_t Stitcher::rows_so_far() const { return layout_known_ ? joined_rows_ + footer_ : height_; }

Stitcher::Result Stitcher::finish() {
  Result result;
  result.screens = screens_;
  if (!layout_known_) {
    // Nothing was joined, so the first frame is returned whole, and any staged rows are ignored.
    result.picture = reference_;
    return result;
  }
  // The footer comes from the last joined frame and is cropped like the other rows; it also raises
  // joined_rows_, which is why the height is read afterwards.
  append_rows(reference_, height_ - footer_, height_);
  result.picture.width = right_ - left_;
  result.picture.height = joined_rows_;
  result.picture.rgba = std::move(joined_);
  return result;
}

}  // namespace screen
