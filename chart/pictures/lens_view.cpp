#include "pictures/lens_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "pictures/preview.h"
#include "core/errors.h"
#include "parameters/number_text.h"

namespace chart {
namespace {

constexpr int kMaxViews = 1024;

// The page rows that picture row r looks at: up to kLensViewRowsPerPixel rows spread evenly
// through its block; where the picture is taller than the page, page rows repeat.
std::vector<std::int64_t> SampledRows(std::int64_t r, std::int64_t page_rows, std::int64_t picture_rows) {
  const __int128 rows = page_rows;
  const std::int64_t from = static_cast<std::int64_t>(r * rows / picture_rows);
  const std::int64_t to = std::max(static_cast<std::int64_t>((r + 1) * rows / picture_rows), from + 1);
  const std::int64_t count = std::min(to - from, kLensViewRowsPerPixel);
  std::vector<std::int64_t> sampled(static_cast<std::size_t>(count));
  for (std::int64_t j = 0; j < count; ++j) sampled[j] = from + (2 * j + 1) * (to - from) / (2 * count);
  return sampled;
}

// What one view's lenses take from any page row: lens k shows page column `column` over `width`
// page columns of picture column `picture_column`. The same for every row, so worked out once.
struct Tap {
  std::int64_t column;
  std::int64_t picture_column;
  double width;
};

std::vector<Tap> LensTaps(std::int64_t page_width, double pitch, double phase, std::int64_t view_width) {
  const double block = static_cast<double>(page_width) / static_cast<double>(view_width);
  const auto lenses = static_cast<std::int64_t>(std::ceil(static_cast<double>(page_width) / pitch));
  std::vector<Tap> taps;
  std::int64_t o = 0;
  for (std::int64_t k = 0; k < lenses; ++k) {
    const auto shown = static_cast<std::int64_t>(std::floor((static_cast<double>(k) + phase) * pitch));
    if (shown >= page_width) continue;  // past the page's edge: paper white, which adds nothing
    const double left = static_cast<double>(k) * pitch;
    const double right = std::min(left + pitch, static_cast<double>(page_width));
    while (o < view_width - 1 && (static_cast<double>(o) + 1) * block <= left) ++o;
    for (std::int64_t c = o; c < view_width && static_cast<double>(c) * block < right; ++c) {
      const double overlap = std::min(right, (static_cast<double>(c) + 1) * block) -
                             std::max(left, static_cast<double>(c) * block);
      if (overlap > 0) taps.push_back({shown, c, overlap});
    }
  }
  return taps;
}

// Black covers of every block what the lenses that show black cover of it; the rest is white.
void AddBlack(const std::uint8_t* row, const std::vector<Tap>& taps, std::vector<double>& black) {
  for (const Tap& t : taps) {
    const bool is_black = ((row[t.column >> 3] >> (7 - (t.column & 7))) & 1) == 0;
    black[t.picture_column] += is_black ? t.width : 0.0;
  }
}

std::uint8_t Grey(double white, double whole) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(255 * white / whole), 0L, 255L));
}

// The lens pitch in page pixels. A lens must be at least a pixel wide to show one, and, where there
// is a picture, no wider than the page: past that a lens shows a column far beyond the page's edge,
// and its pixel index no longer fits 64 bits. The comparison is made in extended precision, where
// dpi / view_lpi cannot wrap: for the tiniest LPI it is an infinity, which is refused too.
double LensPitch(std::int32_t dpi, Extended view_lpi, std::int64_t page_width, bool picture) {
  if (!(view_lpi > 0) || !IsFinite(view_lpi))
    throw ChartError("The lens LPI must be a positive number" +
                     (IsFinite(view_lpi) ? ", not " + DecimalText(view_lpi) : std::string()),
                     ChartError::Kind::ViewLpi);
  const Extended pitch = static_cast<Extended>(dpi) / view_lpi;
  if (pitch < 1)
    throw ChartError("Lenses of " + DecimalText(view_lpi) + " LPI are narrower than a pixel at " +
                     IntegerText(dpi) + " DPI", ChartError::Kind::ViewLpi);
  if (picture && pitch > static_cast<Extended>(page_width))
    throw ChartError("Lenses of " + DecimalText(view_lpi) + " LPI are wider than the page (" +
                     IntegerText(page_width) + " pixels at " + IntegerText(dpi) + " DPI)",
                     ChartError::Kind::ViewLpi);
  return static_cast<double>(pitch);
}

ChartError TooLarge(std::int64_t page_width, std::int64_t page_height, std::int32_t dpi) {
  return ChartError("The lens view of a " + IntegerText(page_width) + " x " + IntegerText(page_height) +
                    " page at " + IntegerText(dpi) + " DPI would be too large to make",
                    ChartError::Kind::ViewTooLarge);
}

// Paints every view: row r of view a goes to the view_width pixels from at(a, r).
template <typename At>
void PaintViews(PageRows& page, double pitch, int views, const LensViewSize& size, const At& at) {
  std::vector<std::vector<Tap>> taps;
  for (int a = 0; a < views; ++a) taps.push_back(LensTaps(page.Width(), pitch, (a + 0.5) / views, size.view_width));
  const double block = static_cast<double>(page.Width()) / static_cast<double>(size.view_width);
  // Each row looked at is read once for every view, so that rows come in order.
  std::vector<std::vector<double>> black(static_cast<std::size_t>(views),
                                         std::vector<double>(static_cast<std::size_t>(size.view_width)));
  // The rows the last picture row looked at: a picture row looking at the same pixels (the inside
  // of a strip, mostly) is the same pixels, copied instead of summed again.
  const std::size_t row_bytes = page.RowBytes();
  std::vector<std::uint8_t> seen, looking;
  for (std::int64_t r = 0; r < size.height; ++r) {
    const std::vector<std::int64_t> rows = SampledRows(r, page.Height(), size.height);
    looking.resize(rows.size() * row_bytes);
    for (std::size_t k = 0; k < rows.size(); ++k) std::memcpy(looking.data() + k * row_bytes, page.Row(rows[k]), row_bytes);
    if (r > 0 && looking == seen) {
      for (int a = 0; a < views; ++a) std::memcpy(at(a, r), at(a, r - 1), static_cast<std::size_t>(size.view_width));
      continue;
    }
    const double whole = block * static_cast<double>(rows.size());
    for (std::vector<double>& each : black) std::fill(each.begin(), each.end(), 0.0);
    for (std::size_t k = 0; k < rows.size(); ++k)
      for (int a = 0; a < views; ++a) AddBlack(looking.data() + k * row_bytes, taps[a], black[a]);
    for (int a = 0; a < views; ++a) {
      std::uint8_t* out = at(a, r);
      for (std::int64_t c = 0; c < size.view_width; ++c) out[c] = Grey(whole - black[a][c], whole);
    }
    std::swap(seen, looking);
  }
}

}  // namespace

LensViewSize LensViewSizeFor(std::int64_t page_width, std::int64_t page_height, const Resolution& r, int views) {
  const std::int32_t dpi = r.across;
  for (std::int32_t each : {r.across, r.along})
    if (each <= 0)
      throw ChartError("The lens view needs a DPI above 0, not " + IntegerText(each), ChartError::Kind::BadDpi);
  if (views < 1 || views > kMaxViews)
    throw ChartError("The lens view shows 1 to " + IntegerText(kMaxViews) + " viewing angles, not " +
                     IntegerText(views));
  const PreviewSize one = PreviewSizeFor(page_width, page_height, r);
  LensViewSize size{one.width, 0, one.height};
  if (one.width == 0 || one.height == 0) return size;
  std::uint64_t width = 0, bytes = 0;
  const bool overflow =
      __builtin_mul_overflow(static_cast<std::uint64_t>(one.width), static_cast<std::uint64_t>(views), &width) ||
      __builtin_add_overflow(width, static_cast<std::uint64_t>(kLensViewGap * (views - 1)), &width) ||
      __builtin_mul_overflow(width, static_cast<std::uint64_t>(one.height), &bytes);
  if (overflow || bytes > kLensViewMaxBytes)
    throw TooLarge(page_width, page_height, dpi);
  size.width = static_cast<std::int64_t>(width);
  return size;
}

LensViewSize CheckLensView(std::int64_t page_width, std::int64_t page_height, const Resolution& dpi,
                           Extended view_lpi, int views) {
  const LensViewSize size = LensViewSizeFor(page_width, page_height, dpi, views);
  LensPitch(dpi.across, view_lpi, page_width, size.width > 0);
  return size;
}

GreyImage MakeLensView(PageRows& page, const Resolution& dpi, Extended view_lpi, int views) {
  const LensViewSize size = CheckLensView(page.Width(), page.Height(), dpi, view_lpi, views);
  const double pitch = LensPitch(dpi.across, view_lpi, page.Width(), size.width > 0);
  GreyImage image;
  if (size.width == 0) return image;
  image.width = size.width;
  image.height = size.height;
  image.pixels.assign(static_cast<std::size_t>(size.width * size.height), kLensViewGapGrey);
  PaintViews(page, pitch, views, size, [&](int a, std::int64_t r) {
    return image.pixels.data() + r * size.width + a * (size.view_width + kLensViewGap);
  });
  return image;
}

// ---------------------------------------------------------------------------------------------
// The annotated picture
// ---------------------------------------------------------------------------------------------

namespace {

// Sizes in picture pixels (a font at 72 pixels per inch has an em of its size). At 40 pixels per
// inch a strip is under 8 pixels high: labels a person can read take two strips.
constexpr Font kTitleFont{20, 72};
constexpr Font kNoteFont{13, 72};
constexpr Font kNumberFont{16, 72};
constexpr Font kLabelFont{13, 72};
constexpr std::int64_t kTitleGap = 4;   // between the title's lines
constexpr std::int64_t kNumberGap = 4;  // between a number and its panel's frame
constexpr std::int64_t kArrowGap = 2;   // between an arrow's tip and the panel's frame
constexpr std::int64_t kLabelGap = 4;   // between the labels and the left arrow
constexpr std::int64_t kBoxPad = 2;     // the marked label's box around its ink
// Between two columns of panels: wide enough that a panel's right arrow is not read as pointing
// at the next panel's labels.
constexpr std::int64_t kColumnGap = 2 * kLensViewMargin;

Rect Union(const Rect& a, const Rect& b) {
  return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

Rect Moved(const Rect& r, std::int64_t dx, std::int64_t dy) { return {r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy}; }

LensViewText TextAt(const Font& font, std::int64_t x, std::int64_t y, std::string text) {
  const std::int64_t width = TextWidth(font, text);
  return {font, {x, y, x + width, y + TextHeight(font)}, std::move(text)};
}

// Rows [first, last) of a text cell that the glyphs of text ink; the whole cell for a blank text.
std::pair<std::int64_t, std::int64_t> InkRows(const Font& font, const std::string& text) {
  Raster cell(std::max<std::int64_t>(TextWidth(font, text), 1), TextHeight(font));
  cell.brush = Colour::White;
  cell.Fill();
  TextOut(cell, font, 0, 0, text);
  std::int64_t first = cell.Height(), last = 0;
  for (std::int64_t y = 0; y < cell.Height(); ++y)
    for (std::int64_t x = 0; x < cell.Width(); ++x)
      if (cell.Pixel(x, y) == Colour::Black) {
        first = std::min(first, y);
        last = y + 1;
        break;
      }
  return first < last ? std::make_pair(first, last) : std::make_pair(std::int64_t{0}, cell.Height());
}

std::string NumberText(int view, int views) {
  return "Angle " + IntegerText(view + 1) + " of " + IntegerText(views);
}

// The strip whose LPI is closest to the lens's among those whose middle row lies on the page; of
// two as close, the upper one.
std::optional<std::size_t> NearestStrip(const ChartLayout& chart, Extended view_lpi) {
  std::optional<std::size_t> nearest;
  Extended closest = 0;
  for (std::size_t i = 0; i < chart.strips.size(); ++i) {
    const StripLayout& s = chart.strips[i];
    if (!s.rows || s.mid < 0 || s.mid >= chart.geometry.PageHeight) continue;
    const Extended distance = Abs(static_cast<Extended>(s.lpi) - view_lpi * 10000);
    if (!nearest || distance < closest) nearest = i, closest = distance;
  }
  return nearest;
}

// Labels and arrows beside a panel at the origin, the number above it, and the box around them
// all with the panel's frame: one panel's cell, the same for every panel.
Rect LayOutPanel(const ChartLayout& chart, LensViewLayout& layout) {
  const ChartGeometry& g = chart.geometry;
  const std::int64_t vw = layout.view_size.view_width, vh = layout.view_size.height;
  // Page row y lies in picture row y x vh / page height, as the views sample it.
  const auto picture_row = [&](std::int64_t y) {
    return static_cast<std::int64_t>(static_cast<__int128>(y) * vh / g.PageHeight);
  };
  Rect cell{-1, -1, vw + 1, vh + 1};  // the frame round the panel

  layout.marked = NearestStrip(chart, layout.view_lpi);
  if (layout.marked) {
    std::set<char> characters;
    for (const StripLayout& s : chart.strips) characters.insert(s.label.begin(), s.label.end());
    const auto [ink_top, ink_bottom] = InkRows(kLabelFont, std::string(characters.begin(), characters.end()));
    const std::int64_t ink = ink_bottom - ink_top;
    // An arrow as high as the marked label's box, odd so that its tip is one row; a right angle at the tip.
    const std::int64_t arrow_height = (ink + 2 * kBoxPad) | 1, arrow_width = (arrow_height + 1) / 2;
    const std::int64_t label_right = -1 - kArrowGap - arrow_width - kLabelGap - kBoxPad;
    // Every step-th strip from the marked one on is labelled: the fewest steps whose labels, each
    // with room for the marked one's box, stay a row apart after rounding to picture rows.
    const __int128 room = static_cast<__int128>(ink + 2 * kBoxPad + 2) * g.PageHeight;
    const __int128 pitch = static_cast<__int128>(g.StripPitch) * vh;
    const std::int64_t step = pitch <= 0 ? 0 : static_cast<std::int64_t>(std::max<__int128>((room + pitch - 1) / pitch, 1));
    const std::int64_t marked = static_cast<std::int64_t>(*layout.marked);
    for (std::size_t i = 0; i < chart.strips.size(); ++i) {
      const StripLayout& s = chart.strips[i];
      const std::int64_t apart = static_cast<std::int64_t>(i) - marked;
      const bool labelled = apart == 0 || (step > 0 && apart % step == 0);
      if (!labelled || !s.rows || s.mid < 0 || s.mid >= g.PageHeight) continue;
      const std::int64_t centre = picture_row(s.mid);
      const std::int64_t width = TextWidth(kLabelFont, s.label);
      LensViewText label = TextAt(kLabelFont, label_right - width, centre - ink_top - ink / 2, s.label);
      if (apart == 0) {
        const Rect& c = label.cell;
        const std::int64_t top = centre - arrow_height / 2;
        const LensViewLayout::Marker& m = layout.marker.emplace(LensViewLayout::Marker{
            layout.labels.size(),
            {c.x1 - kBoxPad, c.y1 + ink_top - kBoxPad, c.x2 + kBoxPad, c.y1 + ink_bottom + kBoxPad},
            {-1 - kArrowGap - arrow_width, top, -1 - kArrowGap, top + arrow_height},
            {vw + 1 + kArrowGap, top, vw + 1 + kArrowGap + arrow_width, top + arrow_height}});
        cell = Union(Union(Union(cell, m.box), m.left_arrow), m.right_arrow);
      }
      cell = Union(cell, label.cell);
      layout.labels.push_back(std::move(label));
    }
  }

  // The numbers centred above the panel, one per view; any of them takes the same room.
  const std::int64_t number_top = -1 - kNumberGap - TextHeight(kNumberFont);
  for (int a = 0; a < layout.views; ++a) {
    const std::string text = NumberText(a, layout.views);
    LensViewText number = TextAt(kNumberFont, (vw - TextWidth(kNumberFont, text)) / 2, number_top, text);
    cell = Union(cell, number.cell);
    layout.numbers.push_back(std::move(number));
  }
  return cell;
}

// The title's lines from the top-left corner: what was simulated, then what to look for. Where
// the second line is wider than width, it is broken after its first clause.
std::vector<LensViewText> LayOutTitle(const ChartLayout& chart, const LensViewLayout& layout, std::int64_t width) {
  std::vector<LensViewText> title;
  title.push_back(TextAt(kTitleFont, 0, 0,
                         "Lens sheet of " + DecimalText(layout.view_lpi) + " LPI seen from " +
                             IntegerText(layout.views) + (layout.views == 1 ? " angle" : " angles")));
  std::vector<std::string> notes{"No strip of the chart lies on the page"};
  if (layout.marked) {
    const std::string matches = "The strip that matches the lens turns wholly black or white;";
    const std::string nearest = "the nearest, " + chart.strips[*layout.marked].label + " LPI, is marked";
    if (TextWidth(kNoteFont, matches + " " + nearest) <= width) notes = {matches + " " + nearest};
    else notes = {matches, nearest};
  }
  for (std::string& note : notes) title.push_back(TextAt(kNoteFont, 0, title.back().cell.y2 + kTitleGap, std::move(note)));
  return title;
}

// Width over height of w x h, as far from the target one way as the other.
double AspectMiss(std::int64_t w, std::int64_t h) {
  return std::fabs(std::log(static_cast<double>(w) / static_cast<double>(h) / kLensViewAspect));
}

// Whether pictures of width x height stay within the byte limit; in 128 bits the product cannot wrap.
bool Fits(std::int64_t width, std::int64_t height, int pictures) {
  const __int128 bytes = static_cast<__int128>(width) * height * pictures;
  return width >= 0 && height >= 0 && bytes <= static_cast<__int128>(kLensViewMaxBytes);
}

void PutText(GreyImage& image, const LensViewText& text, std::int64_t dx, std::int64_t dy, std::uint8_t grey) {
  const std::int64_t width = text.cell.x2 - text.cell.x1, height = text.cell.y2 - text.cell.y1;
  if (width <= 0 || height <= 0) return;
  Raster cell(width, height);
  cell.brush = Colour::White;
  cell.Fill();
  TextOut(cell, text.font, 0, 0, text.text);
  // Only the ink is put, so that cells may overlap where their glyphs do not.
  for (std::int64_t y = 0; y < height; ++y) {
    const std::int64_t py = text.cell.y1 + dy + y;
    if (py < 0 || py >= image.height) continue;
    for (std::int64_t x = 0; x < width; ++x) {
      const std::int64_t px = text.cell.x1 + dx + x;
      if (px >= 0 && px < image.width && cell.Pixel(x, y) == Colour::Black) image.pixels[py * image.width + px] = grey;
    }
  }
}

void FillBox(GreyImage& image, const Rect& r, std::uint8_t grey) {
  for (std::int64_t y = std::max<std::int64_t>(r.y1, 0); y < std::min(r.y2, image.height); ++y)
    for (std::int64_t x = std::max<std::int64_t>(r.x1, 0); x < std::min(r.x2, image.width); ++x)
      image.pixels[y * image.width + x] = grey;
}

// A black triangle filling box's height, its tip at the middle row of the side it points to.
void PutArrow(GreyImage& image, const Rect& box, bool points_right) {
  const std::int64_t height = box.y2 - box.y1;
  for (std::int64_t j = 0; j < height; ++j) {
    const std::int64_t in = std::abs(2 * j - (height - 1)) / 2;  // columns cut off at this row
    FillBox(image, points_right ? Rect{box.x1, box.y1 + j, box.x2 - in, box.y1 + j + 1}
                                : Rect{box.x1 + in, box.y1 + j, box.x2, box.y1 + j + 1},
            0);
  }
}

// What is the same round every panel, painted once at the panel's place in a picture: its frame,
// the strip labels and the marker.
void PutSurround(GreyImage& image, const LensViewLayout& layout, const Rect& panel) {
  const std::int64_t x = panel.x1, y = panel.y1;
  FillBox(image, {x - 1, y - 1, panel.x2 + 1, panel.y2 + 1}, kLensViewGapGrey);
  for (const LensViewText& label : layout.labels) PutText(image, label, x, y, 0);
  if (const auto& m = layout.marker) {
    FillBox(image, Moved(m->box, x, y), 0);
    PutText(image, layout.labels[m->label], x, y, kLensViewPaperGrey);
    PutArrow(image, Moved(m->left_arrow, x, y), true);
    PutArrow(image, Moved(m->right_arrow, x, y), false);
  }
}

}  // namespace

std::uint64_t LensViewLayout::Bytes() const {
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * static_cast<std::uint64_t>(pictures);
}

LensViewLayout LayOutLensView(const ChartLayout& chart, Extended view_lpi, LensViewForm form, int views) {
  const ChartGeometry& g = chart.geometry;
  LensViewLayout layout;
  layout.form = form;
  layout.page_width = g.PageWidth;
  layout.page_height = g.PageHeight;
  layout.resolution = chart.resolution;
  layout.view_lpi = view_lpi;
  layout.views = views;
  layout.view_size = CheckLensView(g.PageWidth, g.PageHeight, chart.resolution, view_lpi, views);
  if (layout.view_size.width == 0) return layout;

  const Rect cell = LayOutPanel(chart, layout);
  const std::int64_t cell_width = cell.x2 - cell.x1, cell_height = cell.y2 - cell.y1;
  const int pictures = form == LensViewForm::Sheet ? 1 : views;
  const int panels = form == LensViewForm::Sheet ? views : 1;
  // A frame is one panel wide: its title keeps to that where it can. A sheet is wide enough.
  layout.title = LayOutTitle(chart, layout, form == LensViewForm::Sheet ? INT64_MAX : cell_width);
  std::int64_t title_width = 0;
  for (const LensViewText& line : layout.title) title_width = std::max(title_width, line.cell.x2);
  const std::int64_t title_height = layout.title.back().cell.y2;

  // Every column count is tried; sizes stay far inside 64 bits, since each view is at most
  // kLensViewMaxBytes and the surround adds a few hundred pixels.
  const auto size_for = [&](int columns) {
    const int rows = (panels + columns - 1) / columns;
    const std::int64_t grid_width = columns * cell_width + (columns - 1) * kColumnGap;
    const std::int64_t grid_height = rows * cell_height + (rows - 1) * kLensViewMargin;
    return std::make_pair(2 * kLensViewMargin + std::max(grid_width, title_width),
                          3 * kLensViewMargin + title_height + grid_height);
  };
  layout.columns = 1;
  for (int columns = 2; columns <= panels; ++columns) {
    const auto [w, h] = size_for(columns);
    const auto [best_w, best_h] = size_for(layout.columns);
    if (AspectMiss(w, h) < AspectMiss(best_w, best_h)) layout.columns = columns;
  }
  std::tie(layout.width, layout.height) = size_for(layout.columns);
  if (!Fits(layout.width, layout.height, pictures)) throw TooLarge(g.PageWidth, g.PageHeight, layout.resolution.across);
  layout.pictures = pictures;

  for (LensViewText& line : layout.title) line.cell = Moved(line.cell, kLensViewMargin, kLensViewMargin);
  const std::int64_t grid_top = 2 * kLensViewMargin + title_height;
  for (int a = 0; a < panels; ++a) {
    const std::int64_t x = kLensViewMargin + (a % layout.columns) * (cell_width + kColumnGap) - cell.x1;
    const std::int64_t y = grid_top + (a / layout.columns) * (cell_height + kLensViewMargin) - cell.y1;
    layout.panels.push_back({x, y, x + layout.view_size.view_width, y + layout.view_size.height});
  }
  for (int a = 0; a < views; ++a) {
    const Rect& panel = layout.panels[form == LensViewForm::Sheet ? a : 0];
    layout.numbers[a].cell = Moved(layout.numbers[a].cell, panel.x1, panel.y1);
  }
  return layout;
}

namespace {

// The pictures of the layout without the views: ground, title, frames, labels, markers and numbers.
std::vector<GreyImage> Surrounds(const LensViewLayout& layout) {
  std::vector<GreyImage> pictures;
  if (layout.pictures == 0) return pictures;
  GreyImage first;
  first.width = layout.width;
  first.height = layout.height;
  first.pixels.assign(static_cast<std::size_t>(layout.Bytes() / layout.pictures), kLensViewPaperGrey);
  for (const LensViewText& line : layout.title) PutText(first, line, 0, 0, 0);
  for (const Rect& panel : layout.panels) PutSurround(first, layout, panel);
  if (layout.form == LensViewForm::Sheet)
    for (const LensViewText& number : layout.numbers) PutText(first, number, 0, 0, 0);
  pictures.push_back(std::move(first));
  for (int k = 1; k < layout.pictures; ++k) pictures.push_back(pictures.front());
  if (layout.form == LensViewForm::Frames)
    for (int a = 0; a < layout.views; ++a) PutText(pictures[a], layout.numbers[a], 0, 0, 0);
  return pictures;
}

// Where row r of view a goes in the pictures: its panel in the sheet, or frame a's one panel.
auto PanelRows(std::vector<GreyImage>& pictures, const LensViewLayout& layout) {
  return [&pictures, &layout](int a, std::int64_t r) {
    const bool sheet = layout.form == LensViewForm::Sheet;
    GreyImage& picture = pictures[sheet ? 0 : a];
    const Rect& panel = layout.panels[sheet ? a : 0];
    return picture.pixels.data() + (panel.y1 + r) * picture.width + panel.x1;
  };
}

}  // namespace

std::vector<GreyImage> MakeLensViewPictures(PageRows& page, const LensViewLayout& layout) {
  if (page.Width() != layout.page_width || page.Height() != layout.page_height)
    throw ChartError("The lens view was laid out for a page of " + IntegerText(layout.page_width) + " x " +
                     IntegerText(layout.page_height) + " pixels, not " + IntegerText(page.Width()) + " x " +
                     IntegerText(page.Height()));
  std::vector<GreyImage> pictures = Surrounds(layout);
  if (pictures.empty()) return pictures;
  const double pitch = LensPitch(layout.resolution.across, layout.view_lpi, page.Width(), true);
  PaintViews(page, pitch, layout.views, layout.view_size, PanelRows(pictures, layout));
  return pictures;
}

std::vector<GreyImage> MakeLensViewPictures(const GreyImage& views, const LensViewLayout& layout) {
  const LensViewSize& size = layout.view_size;
  if (layout.pictures == 0) return {};
  if (views.width != size.width || views.height != size.height)
    throw ChartError("The lens view was laid out for views of " + IntegerText(size.width) + " x " +
                     IntegerText(size.height) + " pixels, not " + IntegerText(views.width) + " x " +
                     IntegerText(views.height));
  std::vector<GreyImage> pictures = Surrounds(layout);
  const auto at = PanelRows(pictures, layout);
  for (int a = 0; a < layout.views; ++a)
    for (std::int64_t r = 0; r < size.height; ++r)
      std::memcpy(at(a, r), views.pixels.data() + r * views.width + a * (size.view_width + kLensViewGap),
                  static_cast<std::size_t>(size.view_width));
  return pictures;
}

}  // namespace chart
