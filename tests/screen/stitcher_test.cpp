#include "screen/stitcher.hpp"

#include "frame_kit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using screen::compare_row;
using screen::RowMatch;
using screen::RowSignature;
using screen::Stitcher;
using Outcome = screen::Stitcher::Outcome;

namespace {

screen::Picture solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  screen::Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  for (size_t i = 0; i < p.rgba.size(); i += 4) kit::put(&p.rgba[i], r, g, b);
  return p;
}

}  // namespace

TEST(RowSignatures, FnvOverPixelsNotBytes) {
  auto one = solid(1, 1, 1, 2, 3);
  auto sig = screen::row_signatures(one);
  ASSERT_EQ(sig.size(), 1u);
  EXPECT_EQ(sig[0].hashes[23], 0xae61bc4c844b502cull);  // a 1-pixel frame has only band 23
  for (int i = 0; i < 23; ++i) EXPECT_EQ(sig[0].hashes[i], screen::kFnvBasis) << "empty band " << i;
  EXPECT_EQ(sig[0].uniform, screen::kAllBands);

  one.rgba[3] = 200;  // alpha is ignored
  EXPECT_EQ(screen::row_signatures(one)[0].hashes[23], 0xae61bc4c844b502cull);
  EXPECT_NE(screen::row_signatures(solid(1, 1, 3, 2, 1))[0].hashes[23], 0xae61bc4c844b502cull);
}

TEST(RowSignatures, UniformBits) {
  auto white = solid(48, 1, 255, 255, 255);
  EXPECT_EQ(screen::row_signatures(white)[0].uniform, screen::kAllBands);

  auto odd = white;
  kit::put(odd.row(0) + 5 * 4, 255, 255, 254);  // band 2 is columns 4 and 5
  EXPECT_EQ(screen::row_signatures(odd)[0].uniform, screen::kAllBands & ~(1u << 2));
  auto odd_first = white;
  kit::put(odd_first.row(0) + 4 * 4, 0, 0, 0);  // the band's first pixel differs from the rest
  EXPECT_EQ(screen::row_signatures(odd_first)[0].uniform, screen::kAllBands & ~(1u << 2));

  // 23 columns: band 0 is empty, its hash the offset basis and its bit set even in a busy row.
  auto busy = kit::from_ids({5}, 23);
  auto sig = screen::row_signatures(busy)[0];
  EXPECT_EQ(screen::band_start(0, 23), screen::band_start(1, 23));
  EXPECT_EQ(sig.hashes[0], screen::kFnvBasis);
  EXPECT_TRUE(sig.uniform & 1u);

  // Into a reused vector, a row's bits are its own, not those of the frame before.
  screen::Signatures reused;
  screen::row_signatures(white, reused);
  screen::row_signatures(odd, reused);
  EXPECT_EQ(reused[0].uniform, screen::kAllBands & ~(1u << 2));
  EXPECT_EQ(reused[0].hashes, screen::row_signatures(odd)[0].hashes);
}

// Rows built band by band: `active` bands in the mask, `d` of them with different hashes, `s` equal and
// not uniform in row a, the rest equal and uniform in both.
struct CompareCase {
  int active, d, s;
};

static RowMatch compare_case(const CompareCase& c) {
  RowSignature a, b;
  uint32_t mask = 0;
  for (int i = 0; i < c.active; ++i) {
    mask |= 1u << i;
    a.hashes[i] = b.hashes[i] = 100 + i;
    if (i < c.d) {
      b.hashes[i] = 900 + i;
    } else if (i < c.d + c.s) {
      // shared band: not uniform in a; b's uniform bit must not matter
      b.uniform |= 1u << i;
    } else {
      a.uniform |= 1u << i;
      b.uniform |= 1u << i;
    }
  }
  // bands outside the mask never count, however different
  for (int i = c.active; i < 24; ++i) b.hashes[i] = 5000 + i;
  return compare_row(a, b, mask);
}

TEST(CompareRow, ToleranceAndSharedBandsTable) {
  for (int active : {5, 6, 11, 12, 24})
    for (int d : {0, 1, 2, 3})
      for (int s : {1, 2}) {
        const int tolerance = active < 6 ? 0 : active < 12 ? 1 : 2;
        const RowMatch want = d == 0 ? RowMatch::equal : (d <= tolerance && s >= 2 ? RowMatch::equal : RowMatch::different);
        EXPECT_EQ(compare_case({active, d, s}), want) << "active " << active << " D " << d << " S " << s;
      }
}

TEST(CompareRow, UniformRows) {
  RowSignature a, b;
  a.uniform = b.uniform = screen::kAllBands;
  EXPECT_EQ(compare_row(a, b, screen::kAllBands), RowMatch::not_comparable);  // white against white
  b.uniform = 0;
  EXPECT_EQ(compare_row(a, b, screen::kAllBands), RowMatch::equal);  // same hashes, not all uniform
  b.hashes[3] = 1;
  b.uniform = screen::kAllBands;
  EXPECT_EQ(compare_row(a, b, screen::kAllBands), RowMatch::different);  // nothing shared
  // white rows of the page compare as not comparable; text rows as equal or different
  auto sig = screen::row_signatures(kit::from_symbols(".ab"));
  EXPECT_EQ(compare_row(sig[0], sig[0], screen::kAllBands), RowMatch::not_comparable);
  EXPECT_EQ(compare_row(sig[1], sig[1], screen::kAllBands), RowMatch::equal);
  EXPECT_EQ(compare_row(sig[1], sig[2], screen::kAllBands), RowMatch::different);
}

TEST(PercentRowsDiffer, RoundsDownAndEmptyRange) {
  auto a = kit::from_ids(kit::range(1, 300), 48);
  auto ids = kit::range(1, 300);
  for (int i = 0; i < 5; ++i) ids[i * 10] = 1000 + i;
  auto b = kit::from_ids(ids, 48);
  auto sa = screen::row_signatures(a), sb = screen::row_signatures(b);
  EXPECT_EQ(screen::percent_rows_differ(sa, sb, screen::kAllBands, 0, 300), 1u);  // 5 of 300: 1.67 %
  EXPECT_EQ(screen::percent_rows_differ(sa, sb, screen::kAllBands, 0, 50), 10u);
  EXPECT_EQ(screen::percent_rows_differ(sa, sb, screen::kAllBands, 50, 50), 0u);
  EXPECT_EQ(screen::percent_rows_differ(sa, sb, screen::kAllBands, 60, 40), 0u);
}

TEST(FramesEqual, BytesOrUnderTwoPercent) {
  auto ids = kit::range(1, 100);
  auto a = kit::from_ids(ids, 48);
  EXPECT_TRUE(screen::frames_equal(a, a));
  ids[10] = 500;  // a blinking caret: 1 % of the rows
  EXPECT_TRUE(screen::frames_equal(a, kit::from_ids(ids, 48)));
  ids[20] = 501;  // 2 %
  EXPECT_FALSE(screen::frames_equal(a, kit::from_ids(ids, 48)));
  EXPECT_FALSE(screen::frames_equal(a, kit::from_ids(kit::range(1, 99), 48)));
  EXPECT_FALSE(screen::frames_equal(a, kit::from_ids(kit::range(1, 100), 47)));
}

// ---- Golden reconstruction through a viewport ----

struct Geometry {
  uint32_t width, height, header, footer, sidebar, bar;
};

static Geometry geometry_for(uint32_t width) {
  if (width >= 900) return {width, 400, 40, 30, screen::band_start(3, width), width > 1000 ? 12u : 10u};
  return {width, 300, 20, 10, 0, 0};
}

struct Drive {
  Stitcher::Result result;
  uint32_t last_offset = 0;
  uint32_t joins = 0;
  uint32_t left = 0, right = 0, header = 0, footer = 0;
  std::vector<Stitcher::Offer> offers;
};

// Scrolls the viewport by the stitcher's next lines each step, to the bottom of the page.
// `staged`: the room for the joined picture is taken before the first offer, as the scrolling capture does.
static Drive drive(const kit::Viewport& vp, uint32_t rows_per_line, bool staged = false) {
  Drive d;
  Stitcher st(vp.render(0));
  if (staged) st.reserve_rows(vp.height * 4);
  uint32_t o = 0;
  for (int step = 0; step < 400; ++step) {
    const uint32_t lines = st.next_lines();
    const uint32_t next = std::min(o + lines * rows_per_line, vp.max_offset());
    if (next == o) break;
    auto offer = st.offer(vp.render(next), lines);
    d.offers.push_back(offer);
    if (offer.outcome == Outcome::joined) {
      EXPECT_EQ(offer.shift, next - o);
      ++d.joins;
      o = next;
    } else {
      break;
    }
  }
  d.last_offset = o;
  d.left = st.left();
  d.right = st.right();
  d.header = st.header();
  d.footer = st.footer();
  d.result = st.finish();
  return d;
}

// Header of the first frame, page rows [0, last offset + content), footer of the last frame.
static screen::Picture expected_picture(const kit::Viewport& vp, uint32_t last_offset, uint32_t left, uint32_t right) {
  screen::Picture want;
  want.width = right - left;
  const size_t rb = static_cast<size_t>(want.width) * 4;
  auto first = vp.render(0), last = vp.render(last_offset);
  for (uint32_t y = 0; y < vp.header; ++y) want.rgba.insert(want.rgba.end(), first.row(y) + left * 4, first.row(y) + left * 4 + rb);
  std::vector<uint8_t> row(rb);
  for (uint32_t p = 0; p < last_offset + vp.content(); ++p) {
    vp.content_row(p, left, right, row.data());
    want.rgba.insert(want.rgba.end(), row.begin(), row.end());
  }
  for (uint32_t y = vp.height - vp.footer; y < vp.height; ++y)
    want.rgba.insert(want.rgba.end(), last.row(y) + left * 4, last.row(y) + left * 4 + rb);
  want.height = static_cast<uint32_t>(want.rgba.size() / rb);
  return want;
}

TEST(StitchGolden, RebuildsThePageByteForByte) {
  for (uint32_t width : {48u, 50u, 960u, 1366u})
    for (uint32_t rows_per_line : {7u, 40u, 63u})
      for (bool staged : {false, true}) {
        SCOPED_TRACE("width " + std::to_string(width) + " rows per line " + std::to_string(rows_per_line) +
                     (staged ? " staged" : ""));
        const Geometry g = geometry_for(width);
        kit::Page page{width - g.sidebar - g.bar, (g.height - g.header - g.footer) * 3, width >= 900 ? 3u : 1u, width};
        kit::Viewport vp{&page, g.width, g.height, g.header, g.footer, g.sidebar, g.bar, g.width - g.bar};
        Drive d = drive(vp, rows_per_line, staged);
        ASSERT_EQ(d.last_offset, vp.max_offset()) << "stopped early";
        // the sidebar is cut and the scroll bar trimmed
        EXPECT_EQ(d.left, g.sidebar);
        EXPECT_EQ(d.right, g.width - g.bar);
        EXPECT_EQ(d.header, g.header);
        EXPECT_EQ(d.footer, g.footer);
        EXPECT_EQ(d.result.screens, d.joins + 1);
        auto want = expected_picture(vp, d.last_offset, g.sidebar, g.width - g.bar);
        ASSERT_EQ(d.result.picture.width, want.width);
        ASSERT_EQ(d.result.picture.height, want.height);
        EXPECT_TRUE(d.result.picture.rgba == want.rgba);
      }
}

// A band of one pixel is always uniform, so frames under 48 pixels wide never line up: every frame is
// missed and the result is the first frame as captured.
TEST(StitchGolden, OnePixelBandsNeverJoin) {
  for (uint32_t width : {23u, 24u}) {
    const Geometry g = geometry_for(width);
    kit::Page page{width, (g.height - g.header - g.footer) * 5, 1, width};
    kit::Viewport vp{&page, g.width, g.height, g.header, g.footer, 0, 0, g.width};
    Stitcher st(vp.render(0));
    EXPECT_EQ(st.offer(vp.render(40), 1).outcome, Outcome::missed) << width;
    EXPECT_EQ(st.rows_so_far(), g.height);
    auto r = st.finish();
    EXPECT_EQ(r.screens, 1u);
    EXPECT_TRUE(r.picture == vp.render(0));
  }
}

TEST(StitchLayout, ScrollBarWellInsideTheCropIsKept) {
  const uint32_t width = 960, bar_at = 760;  // about 80 % across, not within the outer eighth
  kit::Page page{width - 120 - 10, 430 * 5, 3, 11};
  kit::Viewport vp{&page, width, 500, 40, 30, 120, 10, bar_at};
  Stitcher st(vp.render(0));
  ASSERT_EQ(st.offer(vp.render(40), 1).outcome, Outcome::joined);
  EXPECT_EQ(st.left(), 120u);
  EXPECT_EQ(st.right(), width);
}

TEST(StitchLayout, IdenticalFramesAreMissed) {
  auto f = kit::from_ids(kit::range(1, 100), 96);
  Stitcher st(f);
  EXPECT_EQ(st.offer(f, 1).outcome, Outcome::missed);
  EXPECT_FALSE(st.layout_known());
  EXPECT_EQ(st.next_lines(), 1u);
}

TEST(StitchLayout, MaskHoldsTheMovingBandsOnly) {
  // Band 10 shows a still pattern between moving bands: it is left out of the mask, not filled in.
  const uint32_t w = 96;
  auto a = kit::from_ids(kit::range(1, 100), w);
  auto b = kit::from_ids(kit::range(31, 100), w);
  auto still = kit::from_ids(kit::range(5000, 100), w);
  const uint32_t x0 = screen::band_start(10, w), x1 = screen::band_start(11, w);
  for (auto* f : {&a, &b})
    for (uint32_t y = 0; y < 100; ++y) std::memcpy(f->row(y) + x0 * 4, still.row(y) + x0 * 4, (x1 - x0) * 4);
  Stitcher st(a);
  auto offer = st.offer(b, 1);
  ASSERT_EQ(offer.outcome, Outcome::joined);
  EXPECT_EQ(offer.shift, 30u);
  EXPECT_EQ(st.mask(), screen::kAllBands & ~(1u << 10));
  EXPECT_EQ(st.left(), 0u);
  EXPECT_EQ(st.right(), w);
}

TEST(StitchLayout, ToolbarIsHeaderShownOnceAtTheTop) {
  // 40 fixed toolbar rows over scrolling content, three frames.
  auto frame = [](int offset) { return kit::from_ids(kit::cat(kit::range(9000, 40), kit::range(1 + offset, 160)), 96); };
  Stitcher st(frame(0));
  ASSERT_EQ(st.offer(frame(30), 1).outcome, Outcome::joined);
  EXPECT_EQ(st.header(), 40u);
  EXPECT_EQ(st.footer(), 0u);
  ASSERT_EQ(st.offer(frame(60), 1).outcome, Outcome::joined);
  EXPECT_EQ(st.rows_so_far(), 40u + 160 + 60);
  auto r = st.finish();
  EXPECT_EQ(r.screens, 3u);
  EXPECT_TRUE(r.picture == kit::from_ids(kit::cat(kit::range(9000, 40), kit::range(1, 220)), 96));
}

TEST(StitchLayout, HeaderAndFooterMustLeave48Rows) {
  // Fixed rows around scrolling content: 26 + 26 leave 48 rows and are kept; 27 + 26 leave 47, both are
  // taken as 0, and the fixed rows then contradict any shift.
  for (int header : {26, 27}) {
    const int content = 100 - header - 26;
    auto frame = [&](int offset) {
      return kit::from_ids(kit::cat(kit::cat(kit::range(9000, header), kit::range(1 + offset, content)), kit::range(8000, 26)), 96);
    };
    Stitcher st(frame(0));
    auto offer = st.offer(frame(10), 1);
    if (header == 26) {
      ASSERT_EQ(offer.outcome, Outcome::joined);
      EXPECT_EQ(offer.shift, 10u);
      EXPECT_EQ(st.header(), 26u);
      EXPECT_EQ(st.footer(), 26u);
    } else {
      EXPECT_EQ(offer.outcome, Outcome::lost);
      EXPECT_FALSE(st.layout_known());
    }
  }
}

// ---- Accept, lost and missed ----

TEST(StitchAccept, FirstPairThresholds) {
  // B's letter block sits 10 rows higher than A's; "XYZ" rows in B face white rows of A at that shift.
  struct Case {
    std::string a, b;
    Outcome want;
  } cases[] = {
      {std::string(20, '.') + "abcdefg" + std::string(33, '.'), std::string(10, '.') + "abcdefg" + std::string(43, '.'),
       Outcome::lost},  // E = 7
      {std::string(20, '.') + "abcdefgh" + std::string(32, '.'), std::string(10, '.') + "abcdefgh" + std::string(42, '.'),
       Outcome::joined},  // E = 8, N = 0
      {std::string(20, '.') + "abcdefgh" + std::string(32, '.'),
       std::string(10, '.') + "abcdefgh" + "....." + "XYZ" + std::string(34, '.'), Outcome::lost},  // E = 8, N = 3
      {std::string(20, '.') + "abcdefghi" + std::string(31, '.'),
       std::string(10, '.') + "abcdefghi" + "...." + "XYZ" + std::string(34, '.'), Outcome::joined},  // E = 9, N = 3
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.a.size(), 60u);
    ASSERT_EQ(c.b.size(), 60u);
    Stitcher st(kit::from_symbols(c.a));
    auto offer = st.offer(kit::from_symbols(c.b), 1);
    EXPECT_EQ(offer.outcome, c.want) << c.b;
    if (c.want == Outcome::joined) {
      EXPECT_EQ(offer.shift, 10u);
      EXPECT_EQ(st.header(), 0u);
      EXPECT_EQ(st.footer(), 0u);
    }
  }
}

// A stitcher that has joined frames ids [1, 100] and [31, 130]: layout known, no header or footer,
// content of 100 rows; the reference frame is [31, 130].
static Stitcher joined_once(uint32_t width = 96) {
  Stitcher st(kit::from_ids(kit::range(1, 100), width));
  EXPECT_EQ(st.offer(kit::from_ids(kit::range(31, 100), width), 1).outcome, Outcome::joined);
  EXPECT_EQ(st.header(), 0u);
  EXPECT_EQ(st.footer(), 0u);
  return st;
}

TEST(StitchAccept, AfterTheLayoutNoOverlapIsMissedUpTo15PercentChanged) {
  for (int changed : {15, 16}) {
    Stitcher st = joined_once();
    auto ids = kit::range(31, 100);
    for (int i = 0; i < changed; ++i) ids[i * 6] = 7000 + i;
    EXPECT_EQ(st.offer(kit::from_ids(ids, 96), 1).outcome, changed == 15 ? Outcome::missed : Outcome::lost) << changed;
    EXPECT_EQ(st.screens(), 2u);
  }
  // the same E = 7 pair that is lost as a first pair is missed once the layout is known
  Stitcher st = joined_once();
  auto ids = kit::range(31, 100);
  std::fill(ids.begin() + 50, ids.begin() + 57, 0);
  EXPECT_EQ(st.offer(kit::from_ids(ids, 96), 1).outcome, Outcome::missed);
}

TEST(StitchAccept, UnderTwoPercentChangedIsMissedEvenWithAnOverlap) {
  // Mostly white frames 1000 rows tall; a block of letter rows moves up one row. A 9-row block changes
  // 10 rows (1 %): missed, though the shift would be accepted. A 19-row block changes 20 rows (2 %): joined.
  for (int block : {9, 19}) {
    auto frame = [&](int top) { return kit::from_ids(kit::cat(kit::cat(kit::blank(top), kit::range(1, block)), kit::blank(1000 - top - block)), 48); };
    Stitcher st(frame(100));
    ASSERT_EQ(st.offer(frame(80), 1).outcome, Outcome::joined) << block;
    ASSERT_TRUE(st.layout_known());
    ASSERT_EQ(st.header(), 0u);
    auto offer = st.offer(frame(79), 1);
    if (block == 9) {
      EXPECT_EQ(offer.outcome, Outcome::missed);
      EXPECT_EQ(st.screens(), 2u);
    } else {
      EXPECT_EQ(offer.outcome, Outcome::joined);
      EXPECT_EQ(offer.shift, 1u);
    }
  }
}

TEST(StitchAccept, MissedFramesKeepTheReference) {
  Stitcher st = joined_once();
  auto caret = kit::range(31, 100);
  caret[50] = 7777;
  EXPECT_EQ(st.offer(kit::from_ids(caret, 96), 1).outcome, Outcome::missed);
  // the next frame is compared with [31, 130], not with the caret frame
  auto offer = st.offer(kit::from_ids(kit::range(61, 100), 96), 1);
  ASSERT_EQ(offer.outcome, Outcome::joined);
  EXPECT_EQ(offer.shift, 30u);
  auto r = st.finish();
  EXPECT_TRUE(r.picture == kit::from_ids(kit::range(1, 160), 96));
}

// ---- Tie-break ----

// Period-20 content: B matches A at shifts 30 and 50 with the same score (60 - 10 and 50 - 0).
static std::vector<int> periodic(int phase, int rows) {
  std::vector<int> v;
  for (int i = 0; i < rows; ++i) v.push_back(100 + (i + phase) % 20);
  return v;
}

TEST(StitchTie, SmallerShiftBeforeTheFirstJoin) {
  auto a = kit::from_ids(periodic(0, 100), 96);
  auto b = kit::from_ids(kit::cat(periodic(10, 60), kit::blank(40)), 96);
  Stitcher st(a);
  auto offer = st.offer(b, 2);
  ASSERT_EQ(offer.outcome, Outcome::joined);
  EXPECT_EQ(offer.shift, 30u);
}

TEST(StitchTie, NearerThePredictionAfterTheFirstJoin) {
  // First join: [unique 30 rows + A's first 70] then A, shift 30 with 1 line: 30 rows per line.
  // Then the tie pair with 1 line (predicted 30), 2 lines (60: 50 is nearer) and a prediction of 40
  // (equally near: the first best stays).
  struct Case {
    uint32_t lines, rows_per_line_seed_lines;
    uint32_t want;
  } cases[] = {{1, 1, 30}, {2, 1, 50}, {1, 3, 30}};
  for (const auto& c : cases) {
    auto frame0 = kit::from_ids(kit::cat(kit::range(500, 30), periodic(0, 70)), 96);
    Stitcher st(frame0);
    // 30 rows with 3 lines posted make 10 rows per line: 4 lines predict 40
    ASSERT_EQ(st.offer(kit::from_ids(periodic(0, 100), 96), c.rows_per_line_seed_lines).outcome, Outcome::joined);
    ASSERT_EQ(st.rows_per_line(), 30u / c.rows_per_line_seed_lines);
    const uint32_t lines = c.rows_per_line_seed_lines == 3 ? 4 : c.lines;
    auto offer = st.offer(kit::from_ids(kit::cat(periodic(10, 60), kit::blank(40)), 96), lines);
    ASSERT_EQ(offer.outcome, Outcome::joined);
    EXPECT_EQ(offer.shift, c.want) << "lines " << lines;
  }
}

// ---- Prediction ----

TEST(StitchPrediction, NextLinesTable) {
  EXPECT_EQ(screen::next_lines_for(900, 40), 11u);
  EXPECT_EQ(screen::next_lines_for(900, 20), 12u);
  EXPECT_EQ(screen::next_lines_for(900, 500), 1u);
  EXPECT_EQ(screen::next_lines_for(900, 450), 1u);
  EXPECT_EQ(screen::next_lines_for(0, 1), 1u);
  EXPECT_EQ(screen::next_lines_for(900, 0), 12u);  // never divides by zero
}

TEST(StitchPrediction, RowsPerLineFollowsLongShiftsOnly) {
  auto frame = [](int offset) { return kit::from_ids(kit::range(1 + offset, 200), 96); };
  Stitcher st(frame(0));
  ASSERT_EQ(st.offer(frame(40), 1).outcome, Outcome::joined);
  EXPECT_EQ(st.rows_per_line(), 40u);
  EXPECT_EQ(st.next_lines(), 2u);  // 100 / 40
  ASSERT_EQ(st.offer(frame(60), 2).outcome, Outcome::joined);  // 20 < predicted 80: kept
  EXPECT_EQ(st.rows_per_line(), 40u);
  ASSERT_EQ(st.offer(frame(160), 2).outcome, Outcome::joined);  // 100 >= 80: 100 / 2
  EXPECT_EQ(st.rows_per_line(), 50u);
  EXPECT_EQ(st.next_lines(), 2u);
  EXPECT_EQ(st.offer(frame(160), 0).outcome, Outcome::missed);  // no lines posted is taken as one
  auto r = st.finish();
  EXPECT_EQ(r.screens, 4u);
  EXPECT_TRUE(r.picture == kit::from_ids(kit::range(1, 360), 96));
}

TEST(StitchFinish, NothingJoinedGivesTheFirstFrame) {
  auto first = kit::from_ids(kit::range(1, 60), 96);
  Stitcher st(first);
  EXPECT_EQ(st.offer(kit::from_ids(kit::range(1, 61), 96), 1).outcome, Outcome::lost);  // another size
  auto r = st.finish();
  EXPECT_EQ(r.screens, 1u);
  EXPECT_TRUE(r.picture == first);
}
