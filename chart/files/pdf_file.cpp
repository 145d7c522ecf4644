#include "files/pdf_file.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "files/flate_stream.h"
#include "parameters/errors.h"
#include "parameters/number_text.h"

namespace chart {
namespace {

// Compressed bytes a piece holds at least, but the last: as the TIFF's pieces.
constexpr std::size_t kPieceBytes = std::size_t{256} << 10;

// The objects in the order they are written; the image's length follows it, once known.
enum Object { kCatalog = 1, kPages, kPage, kContents, kImage, kImageLength, kInfo, kObjects };

// A length in units of 1/72 inch of `pixels` at `dpi`, to four decimals, rounded to nearest:
// within 1/200 of a pixel at any resolution a page can have, so that a renderer at the chart's
// resolution makes a page of exactly its pixels.
std::string Points(std::int64_t pixels, std::int32_t dpi) {
  const unsigned __int128 scaled = static_cast<unsigned __int128>(pixels) * 72 * 10000;
  const auto tenths = static_cast<std::uint64_t>((scaled + static_cast<std::uint64_t>(dpi) / 2) / static_cast<std::uint64_t>(dpi));
  char text[48];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%04" PRIu64, tenths / 10000, tenths % 10000);
  return text;
}

// A literal string of printable ASCII, its delimiters escaped.
std::string LiteralString(const std::string& text) {
  std::string out = "(";
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return out + ")";
}

std::string XrefEntry(std::uint64_t offset) {
  char entry[24];
  std::snprintf(entry, sizeof entry, "%010" PRIu64 " 00000 n \n", offset);
  return entry;
}

}  // namespace

PdfChartSize CheckPdfChart(std::int64_t width, std::int64_t height, const Resolution& dpi, Orientation orientation) {
  if (width <= 0 || height <= 0)
    throw FileError("The chart has no pixels (width or height 0): there is nothing to save",
                    FileError::Kind::NoPixels);
  const std::int32_t x = FileXDpi(dpi, orientation), y = FileYDpi(dpi, orientation);
  const auto too_long = [](std::int64_t pixels, std::int32_t per_inch) {
    return per_inch <= 0 || pixels > std::numeric_limits<std::int32_t>::max() ||
           pixels > kLargestPdfInches * static_cast<std::int64_t>(per_inch);
  };
  if (too_long(width, x) || too_long(height, y))
    throw FileError("The chart is too large for a PDF page: a side passes " + IntegerText(kLargestPdfInches) +
                        " inches (" + IntegerText(kLargestPdfInches * 254 / 100) + " cm)",
                    FileError::Kind::PdfTooLarge);
  return {width, height, x, y};
}

std::string PdfDate(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm day{};
  ::gmtime_r(&t, &day);
  char text[32];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &day);
  return text;
}

struct PdfFilePieces::State {
  PageRows& rows;
  const PdfChartSize size;
  const PdfFacts facts;
  SaveProgress progress;  // kept here: told holds it by reference
  RowProgress told;
  enum class Phase { Head, Image, Tail, Done } phase = Phase::Head;
  std::uint64_t written = 0;  // bytes handed out before the piece being made
  std::array<std::uint64_t, kObjects> offsets{};
  std::string text;  // the head or the tail, handed out whole
  FlateStream flate;
  std::int64_t next_row = 0;
  std::uint64_t image_start = 0;
  std::vector<std::uint8_t> above, line;  // the row before, as on the page; a row predicted
  bool image_piece_out = false;

  State(PageRows& r, const PdfChartSize& s, const PdfFacts& f, const SaveProgress& p)
      : rows(r), size(s), facts(f), progress(p), told(progress, r.Height()) {}

  // Adds object n to the text, which starts at `written` in the file.
  void Add(Object n, const std::string& body) {
    offsets[n] = written + text.size();
    text += std::to_string(static_cast<int>(n)) + " 0 obj\n" + body + "\nendobj\n";
  }

  std::string Head() {
    const std::string w = Points(size.Width(), size.XDpi()), h = Points(size.Height(), size.YDpi());
    text = "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n";
    // No scaling in the print dialog by default: the page is the chart at its size.
    Add(kCatalog, "<< /Type /Catalog /Pages 2 0 R /ViewerPreferences << /PrintScaling /None >> >>");
    Add(kPages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    Add(kPage, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                   "] /Resources << /XObject << /Chart 5 0 R >> >> /Contents 4 0 R >>");
    const std::string draw = "q " + w + " 0 0 " + h + " 0 0 cm /Chart Do Q";
    Add(kContents, "<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
    // In DeviceGray 0 is black, as on the page: the rows go in as they are.
    offsets[kImage] = written + text.size();
    text += "5 0 obj\n<< /Type /XObject /Subtype /Image /Width " + std::to_string(size.Width()) + " /Height " +
            std::to_string(size.Height()) +
            " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns " +
            std::to_string(size.Width()) + " /BitsPerComponent 1 >> /Length 6 0 R >>\nstream\n";
    return text;
  }

  std::string Tail() {
    const std::uint64_t image_bytes = written - image_start;
    text = "\nendstream\nendobj\n";
    Add(kImageLength, std::to_string(image_bytes));
    Add(kInfo, "<< /Title " + LiteralString(facts.title) + " /Creator " + LiteralString(facts.creator) +
                   " /CreationDate " + LiteralString(PdfDate(facts.made)) + " >>");
    const std::uint64_t xref = written + text.size();
    text += "xref\n0 " + std::to_string(static_cast<int>(kObjects)) + "\n0000000000 65535 f \n";
    for (int n = 1; n < kObjects; ++n) text += XrefEntry(offsets[static_cast<std::size_t>(n)]);
    text += "trailer\n<< /Size " + std::to_string(static_cast<int>(kObjects)) +
            " /Root 1 0 R /Info 7 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return text;
  }

  // The row as the PNG predictor "Up" tells it: its filter byte, then each byte less the one
  // above it. A grating's rows are alike, so nearly every byte becomes 0.
  void PutRow(const std::uint8_t* row) {
    static constexpr std::uint8_t kUp = 2;
    const std::size_t bytes = above.size();
    // Most rows are the one above again.
    if (std::memcmp(row, above.data(), bytes) == 0) {
      flate.WriteByteAndZeros(kUp, bytes);
      return;
    }
    flate.Write(&kUp, 1);
    for (std::size_t i = 0; i < bytes; ++i) line[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    std::memcpy(above.data(), row, bytes);
    flate.Write(line.data(), bytes);
  }

  // Rows into the stream until a piece's worth of compressed bytes has come out, or the image
  // is whole.
  std::span<const std::uint8_t> ImagePiece() {
    std::vector<std::uint8_t>& out = flate.Output();
    if (image_piece_out) out.clear();  // the piece before was handed out; the first holds the header
    image_piece_out = true;
    while (out.size() < kPieceBytes && next_row < rows.Height()) {
      told.BeforeRow(next_row);
      PutRow(rows.Row(next_row++));
      if (next_row == rows.Height()) flate.Finish();
    }
    if (next_row == rows.Height()) phase = Phase::Tail;
    return {out.data(), out.size()};
  }
};

PdfFilePieces::PdfFilePieces(PageRows& rows, const PdfChartSize& checked, const PdfFacts& facts,
                             const SaveProgress& progress)
    : state_(std::make_unique<State>(rows, checked, facts, progress)) {
  RequireRowsOf(rows, checked.Width(), checked.Height());
  State& s = *state_;
  try {
    s.above.assign(rows.RowBytes(), 0);
    s.line.assign(rows.RowBytes(), 0);
  } catch (const std::bad_alloc&) {
    throw ResourceError(ResourceError::kOutOfMemory);
  }
}

PdfFilePieces::~PdfFilePieces() = default;

std::span<const std::uint8_t> PdfFilePieces::Next() {
  State& s = *state_;
  const auto whole = [&](const std::string& text) {
    s.written += text.size();
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  switch (s.phase) {
    case State::Phase::Head:
      s.phase = State::Phase::Image;
      s.Head();
      {
        const auto piece = whole(s.text);
        s.image_start = s.written;
        return piece;
      }
    case State::Phase::Image: {
      const std::span<const std::uint8_t> bytes = s.ImagePiece();
      s.written += bytes.size();
      return bytes;  // never empty: the stream's end holds its checksum
    }
    case State::Phase::Tail:
      s.phase = State::Phase::Done;
      s.Tail();
      return whole(s.text);
    case State::Phase::Done: break;
  }
  return {};
}

void WritePdfChart(Sink& sink, PageRows& rows, const PdfChartSize& checked, const PdfFacts& facts,
                   const SaveProgress& progress) {
  PdfFilePieces pieces(rows, checked, facts, progress);
  for (std::span<const std::uint8_t> piece = pieces.Next(); !piece.empty(); piece = pieces.Next())
    sink.Write(piece.data(), piece.size());
}

}  // namespace chart
