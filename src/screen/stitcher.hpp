// Joins the frames of a scrolling capture into one tall picture. Frames are compared through row
// signatures (one hash per column band), so the overlap search never touches pixels; the first joined
// pair fixes which columns scroll and which top and bottom rows stay put.
#pragma once

#include "screen/picture.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace screen {

inline constexpr int kBands = 24;
inline constexpr uint32_t kAllBands = (1u << kBands) - 1;
inline constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;

struct RowSignature {
  std::array<uint64_t, kBands> hashes{};
  uint32_t uniform = 0;  // bit i: band i is empty or one colour in this row
};
using Signatures = std::vector<RowSignature>;

// First column of band i in a frame `width` wide (band i ends where band i + 1 starts).
inline uint32_t band_start(int band, uint32_t width) {
  return static_cast<uint32_t>((static_cast<uint64_t>(band) * width) / kBands);
}

Signatures row_signatures(const Picture& frame);
// The same into `out`, reusing its buffer.
void row_signatures(const Picture& frame, Signatures& out);

enum class RowMatch { equal, not_comparable, different };
RowMatch compare_row(const RowSignature& a, const RowSignature& b, uint32_t mask);

// compare_row for one mask, made to be called a million times per frame: the bands of the mask are
// listed once, and a pair is called different as soon as more bands differ than the mask tolerates.
class RowComparer {
 public:
  explicit RowComparer(uint32_t mask);
  RowMatch operator()(const RowSignature& a, const RowSignature& b) const {
    uint32_t diff = 0;
    int differing = 0;
    for (int j = 0; j < count_; ++j) {
      const int i = bands_[j];
      if (a.hashes[i] != b.hashes[i]) {
        diff |= 1u << i;
        if (++differing > tolerance_) return RowMatch::different;
      }
    }
    if (diff == 0) return (mask_ & a.uniform & b.uniform) == mask_ ? RowMatch::not_comparable : RowMatch::equal;
    const uint32_t shared = mask_ & ~diff & ~a.uniform;  // b's uniform bit is not consulted
    return (shared & (shared - 1)) != 0 ? RowMatch::equal : RowMatch::different;  // two bands or more
  }

 private:
  uint32_t mask_;
  int tolerance_;
  int count_ = 0;
  std::array<int8_t, kBands> bands_{};
};

// Whole percentage (rounded down) of rows in [first, end) that compare different; 0 for an empty range.
uint32_t percent_rows_differ(const Signatures& a, const Signatures& b, uint32_t mask, uint32_t first,
                             uint32_t end);

bool frames_equal(const Picture& a, const Picture& b);

enum class ColumnClass { fixed, moving, undecided };
// Whether each column c in [c_begin, c_end) of `b` stayed in place or moved up by `shift` with the
// content since `a`, judged over rows [row_begin, row_end) of `b`; out[i] is column c_begin + i.
void columns_fixed(const Picture& a, const Picture& b, uint32_t c_begin, uint32_t c_end, uint32_t shift,
                   uint32_t row_begin, uint32_t row_end, std::vector<ColumnClass>& out);

// Lines to scroll next: about half the scrolling area, 1 to 12.
uint32_t next_lines_for(uint32_t content, uint32_t rows_per_line);

class Stitcher {
 public:
  enum class Outcome { joined, missed, lost };
  struct Offer {
    Outcome outcome = Outcome::missed;
    uint32_t shift = 0;  // rows the content moved, when joined
  };
  struct Result {
    Picture picture;
    uint32_t screens = 1;
  };

  explicit Stitcher(Picture first);

  // A joined frame is copied in; the caller keeps its frame.
  Offer offer(const Picture& frame, uint32_t lines_posted);
  // The same with the frame's signatures at hand and no copy: on a join the stitcher takes the frame's
  // pixels and leaves its former reference in `frame`, a buffer for the caller's next capture.
  Offer offer(Picture& frame, const Signatures& signatures, uint32_t lines_posted);
  // Room for a joined picture of `rows` rows, taken up front so the picture never moves while it grows.
  // Before the first join the first frame's rows go in at once, so that join copies only the new rows;
  // the scrolling capture calls this while its first scroll settles.
  void reserve_rows(uint32_t rows);
  uint32_t next_lines() const { return next_lines_; }
  uint32_t rows_so_far() const;
  // Ends the stitch: call once, after the last offer.
  Result finish();

  bool layout_known() const { return layout_known_; }
  uint32_t left() const { return left_; }
  uint32_t right() const { return right_; }
  uint32_t header() const { return header_; }
  uint32_t footer() const { return footer_; }
  uint32_t mask() const { return mask_; }
  uint32_t rows_per_line() const { return rows_per_line_; }
  uint32_t screens() const { return screens_; }

 private:
  struct Overlap {
    bool accepted = false;
    uint32_t shift = 0;
  };
  Offer offer(const Picture& frame, const Signatures& sb, uint32_t lines_posted, Picture* take);
  Overlap search(const Signatures& sb, uint32_t mask, uint32_t h, uint32_t f, uint32_t lines_posted) const;
  void append_rows(const Picture& frame, uint32_t begin, uint32_t end);
  void keep_staged_rows(uint32_t rows);
  void trim_fixed_columns(const Picture& b, uint32_t shift, uint32_t h, uint32_t f);

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool layout_known_ = false;
  uint32_t left_ = 0;
  uint32_t right_ = 0;
  uint32_t header_ = 0;
  uint32_t footer_ = 0;
  uint32_t mask_ = 0;
  Picture reference_;
  Signatures reference_sigs_;
  std::vector<uint8_t> joined_;  // rows of (right_ - left_) * 4 bytes
  bool staged_ = false;          // joined_ holds the first frame, whole rows, until the first join
  uint32_t joined_rows_ = 0;
  uint32_t appended_end_ = 0;
  uint32_t screens_ = 1;
  uint32_t rows_per_line_ = 1;
  bool prediction_valid_ = false;
  uint32_t next_lines_ = 1;
};

}  // namespace screen
