#include "job/request_advice.h"

#include "core/errors.h"

namespace chart {
namespace {

// The request's field an entry of the drawn chart comes from.
RequestField FieldOf(Entry entry, const ChartRequest& r) {
  const bool turned = Horizontal(r);
  switch (entry) {
    case Entry::Width: return turned ? RequestField::Height : RequestField::Width;
    case Entry::Height: return turned ? RequestField::Width : RequestField::Height;
    case Entry::Dpi: return RequestField::Dpi;
    case Entry::Lpi: return RequestField::Lpi;
    // Without a strip count given, it comes from the height.
    case Entry::Strips: return r.strips ? RequestField::Strips : FieldOf(Entry::Height, r);
    case Entry::Step: return RequestField::Step;
    case Entry::StripHeight: return RequestField::StripHeight;
    case Entry::ViewLpi: return RequestField::ViewLpi;
    case Entry::None: break;
  }
  return RequestField::None;
}

// Of the paper width and the centre LPI, which a line pattern is made of, the one that is 0 or
// below; the width where both are positive (their product is then too large or too small).
Entry PatternEntry(const ChartRequest& r) {
  return r.read && r.read->PaperWidth > 0 && r.read->CentreLpi <= 0 ? Entry::Lpi : Entry::Width;
}

bool DpiZero(const ChartRequest& r) { return !r.dpi_read || *r.dpi_read == 0; }

// Of the paper's sides and the DPI, the one that leaves the page without pixels: a DPI of 0 or
// below, else the side that gives fewer pixels.
Entry NoPixelsEntry(const ChartRequest& r) {
  if (!r.read || r.read->Dpi <= 0 || (r.along_text && r.along_dpi <= 0)) return Entry::Dpi;
  const auto pixels = [](std::int64_t side, std::int32_t dpi) { return static_cast<long double>(side) * dpi; };
  const std::int32_t along = r.along_dpi > 0 ? r.along_dpi : r.read->Dpi;
  return pixels(r.read->PaperHeight, along) < pixels(r.read->PaperWidth, r.read->Dpi) ? Entry::Height : Entry::Width;
}

ErrorAdvice MathAdvice(const MathError& e, const ChartRequest& r) {
  if (e.entry() != Entry::None) return {FieldOf(e.entry(), r), Advice::TooLarge};
  if (e.kind() == MathError::Kind::DivisionByZero) return {FieldOf(PatternEntry(r), r), Advice::NotZero};
  if (DpiZero(r)) return {RequestField::Dpi, Advice::NotZero};
  return {RequestField::Lpi, Advice::StripLpisTooLarge};
}

ErrorAdvice ConversionAdvice(const ConversionError& e, const ChartRequest& r) {
  const Advice advice = e.entry() == Entry::Strips && !r.strips ? Advice::StripsFromHeight : Advice::TakesNumber;
  return {FieldOf(e.entry(), r), advice};
}

// The entry of a chart error: the one whose value caused it.
Entry ChartEntry(const ChartError& e, const ChartRequest& r) {
  switch (e.kind()) {
    case ChartError::Kind::NoLinePattern: return PatternEntry(r);
    case ChartError::Kind::PatternTooCoarse: return Entry::Width;
    case ChartError::Kind::TextTooLarge:
    case ChartError::Kind::BadDpi: return Entry::Dpi;
    case ChartError::Kind::StripLpi: return Entry::Lpi;
    case ChartError::Kind::StripHeight: return Entry::StripHeight;
    case ChartError::Kind::ViewLpi: return Entry::ViewLpi;
    default: break;
  }
  return Entry::None;
}

}  // namespace

ErrorAdvice AdviceFor(const std::exception& e, const ChartRequest& r) {
  if (const auto* math = dynamic_cast<const MathError*>(&e)) return MathAdvice(*math, r);
  if (const auto* conversion = dynamic_cast<const ConversionError*>(&e)) return ConversionAdvice(*conversion, r);
  if (const auto* tagged = dynamic_cast<const EntryTag*>(&e); tagged && tagged->entry() != Entry::None)
    return {FieldOf(tagged->entry(), r), Advice::ByKind};
  if (const auto* file = dynamic_cast<const FileError*>(&e)) {
    if (file->kind() == FileError::Kind::TiffTooLarge) return {RequestField::Compression, Advice::ByKind};
    if (file->kind() == FileError::Kind::NoPixels) return {FieldOf(NoPixelsEntry(r), r), Advice::ByKind};
  }
  if (const auto* chart = dynamic_cast<const ChartError*>(&e)) return {FieldOf(ChartEntry(*chart, r), r), Advice::ByKind};
  return {};
}

}  // namespace chart
