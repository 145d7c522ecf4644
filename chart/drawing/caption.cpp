#include "drawing/caption.h"

#include <algorithm>
#include <array>
#include <vector>

namespace chart {
namespace {

constexpr std::string_view kBetween = " · ";

bool Meets(const Rect& a, const Rect& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2 && a.x1 < a.x2 && b.x1 < b.x2;
}

// Whether a caption cell leaves alone everything that stays painted: the first `kept` strips,
// the band, the stamps and the other text lines.
bool Clear(const ChartLayout& layout, std::size_t kept, const Rect& cell) {
  if (Meets(cell, layout.band)) return false;
  for (const Rect& stamp : layout.stamps)
    if (Meets(cell, stamp)) return false;
  for (const TextLine& line : layout.text_lines)
    if (Meets(cell, line.cell)) return false;
  for (std::size_t i = 0; i < kept; ++i) {
    const StripLayout& s = layout.strips[i];
    if (Meets(cell, s.grating) || Meets(cell, s.short_marker) || (s.label_cell && Meets(cell, *s.label_cell)) ||
        (s.long_marker && Meets(cell, *s.long_marker)))
      return false;
  }
  return true;
}

const TextLine* LineOf(const ChartLayout& layout, ElementKind kind) {
  for (const TextLine& line : layout.text_lines)
    if (line.kind == kind) return &line;
  return nullptr;
}

// Where a caption of width x height can go with the first `kept` strips left painted: the rows
// below them, under or beside the instruction line, the first place tried that is clear.
std::optional<Rect> RoomFor(const ChartLayout& layout, std::size_t kept, std::int64_t width, std::int64_t height) {
  const ChartGeometry& g = layout.geometry;
  // A few rows apart from the strip above, more than the two that part strips; an eighth of an
  // inch from the band and the instruction line, as text stands apart from text.
  const std::int64_t gap_y = std::max<std::int64_t>(3, layout.resolution.along / 50);
  const std::int64_t gap_x = g.LeftMargin / 4;
  const std::int64_t left = std::max({layout.stamps[0].x2, layout.stamps[1].x2, g.LeftMargin});
  const std::int64_t right = std::min({layout.band.x1, layout.stamps[2].x1, layout.stamps[3].x1}) - gap_x;
  const std::int64_t top = kept > 0 ? layout.strips[kept - 1].grating.y2 + gap_y : 0;
  std::vector<std::int64_t> ys{top}, xs{left};
  if (const TextLine* instruction = LineOf(layout, ElementKind::InstructionLine)) {
    if (instruction->cell.y2 + gap_y > top) ys.push_back(instruction->cell.y2 + gap_y);
    xs.push_back(instruction->cell.x2 + gap_x);
    xs.push_back(instruction->cell.x1 - gap_x - width);
  }
  for (const std::int64_t y : ys)
    for (const std::int64_t x : xs) {
      const Rect cell{x, y, x + width, y + height};
      if (x < left || cell.x2 > right || cell.y2 > g.PageHeight) continue;
      if (Clear(layout, kept, cell)) return cell;
    }
  return std::nullopt;
}

// The parts in printed order.
std::vector<std::string> PartsOf(const CaptionFacts& f) {
  const std::string step = LpiText(f.step < 0 ? -f.step : f.step);
  if (f.language == ChartLanguage::Chinese)
    return {f.resolution + " DPI",
            LpiText(f.centre_lpi) + " LPI，每条 ± " + step,
            "条高 " + LpiText(f.strip_height) + " cm",
            f.width + " x " + f.height + " cm",
            f.orientation == Orientation::Horizontal ? "横向" : "竖向",
            f.date,
            "Pitchgrid " + f.version};
  return {f.resolution + " DPI",
          LpiText(f.centre_lpi) + " LPI ± " + LpiText(f.step < 0 ? -f.step : f.step) + " per strip",
          "strips " + LpiText(f.strip_height) + " cm",
          f.width + " x " + f.height + " cm",
          std::string(OrientationName(f.orientation)),
          f.date,
          "Pitchgrid " + f.version};
}

std::string Joined(const std::vector<std::string>& parts, const std::vector<bool>& kept) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (kept[i]) text += (text.empty() ? "" : std::string(kBetween)) + parts[i];
  return text;
}

}  // namespace

std::string CaptionText(const CaptionFacts& facts) {
  const std::vector<std::string> parts = PartsOf(facts);
  return Joined(parts, std::vector<bool>(parts.size(), true));
}

bool AddCaption(ChartLayout& layout, std::string_view text) {
  const std::size_t painted = layout.strips.size();
  // The centre strip carries the estimate: the caption never takes its place.
  const std::size_t fewest = std::min<std::size_t>(painted, static_cast<std::size_t>(std::max(0, layout.geometry.CentreIndex)) + 1);
  // The chart's own size where the caption fits so, else the largest down to half of it, which
  // still reads; at each size, the fewest strips left out.
  for (int size = layout.font.size; size > 0 && 2 * size >= layout.font.size; --size) {
    Font font = layout.font;  // a resolution per axis keeps its stretch
    font.size = size;
    const std::int64_t width = TextWidth(font, text), height = TextHeight(font);
    for (std::size_t kept = painted + 1; kept-- > fewest;) {
      const std::optional<Rect> cell = RoomFor(layout, kept, width, height);
      if (!cell) continue;
      layout.strips_given_to_caption = static_cast<std::int32_t>(
          std::count_if(layout.strips.begin() + static_cast<std::ptrdiff_t>(kept), layout.strips.end(),
                        [](const StripLayout& s) { return s.rows.has_value(); }));
      layout.strips.resize(kept);
      layout.text_lines.push_back({ElementKind::Caption, *cell, std::string(text),
                                   size != layout.font.size ? std::optional<Font>(font) : std::nullopt});
      return true;
    }
  }
  return false;
}

std::optional<std::string> PlaceCaption(ChartLayout& layout, const CaptionFacts& facts) {
  const std::vector<std::string> parts = PartsOf(facts);
  std::vector<bool> kept(parts.size(), true);
  if (AddCaption(layout, Joined(parts, kept))) return std::nullopt;
  // What the sheet shows by itself (its labels, size and strips) and what only tells prints
  // apart leaves before the DPI and the orientation, which nothing else on the sheet tells.
  constexpr std::array<std::size_t, 5> kLeaving{6, 5, 3, 2, 1};
  for (const std::size_t part : kLeaving) {
    kept[part] = false;
    const std::string shortened = Joined(parts, kept);
    if (AddCaption(layout, shortened)) return "The caption was shortened to fit the paper: \"" + shortened + "\"";
  }
  return kCaptionLeftOut;
}

}  // namespace chart
