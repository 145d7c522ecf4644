// The chart as a PDF: one page exactly the chart file's size at its resolution, holding one
// one-bit image of the file's pixels, so that a print dialog's "Actual size" prints every pixel
// where the TIFF would put it, on any computer.
//
// Written by a small writer of our own rather than a PDF library: a page with one image is a few
// objects and a cross-reference table, the image's stream must be taken band by band while the
// page is painted (never held), and the same writer runs in the browser page, whose size a PDF
// library with its own dependencies would pass. The image is Flate-compressed through zlib, which
// the PNG pictures already link; Group 4 came out three times larger on the chart's gratings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "drawing/page_rows.h"
#include "files/chart_file.h"
#include "files/sink.h"
#include "parameters/orientation.h"
#include "parameters/resolution.h"

namespace chart {

// What the document says about itself.
struct PdfFacts {
  std::string title;    // printable ASCII; other bytes are written as ?
  std::string creator;  // the program and its version
  std::int64_t made = 0;  // the creation date, seconds since 1970-01-01 00:00 UTC
};

// A page size and resolution that passed CheckPdfChart.
class PdfChartSize {
public:
  std::int64_t Width() const { return width_; }
  std::int64_t Height() const { return height_; }
  std::int32_t XDpi() const { return x_dpi_; }
  std::int32_t YDpi() const { return y_dpi_; }

private:
  PdfChartSize(std::int64_t width, std::int64_t height, std::int32_t x_dpi, std::int32_t y_dpi)
      : width_(width), height_(height), x_dpi_(x_dpi), y_dpi_(y_dpi) {}
  friend PdfChartSize CheckPdfChart(std::int64_t width, std::int64_t height, const Resolution& dpi,
                                    Orientation orientation);
  std::int64_t width_, height_;
  std::int32_t x_dpi_, y_dpi_;
};

// The largest side of a PDF page that readers take: 14400 units of 1/72 inch.
inline constexpr std::int64_t kLargestPdfInches = 200;

// Raises FileError for a page without pixels (NoPixels) and for a side longer than 200 inches at
// its resolution or of more pixels than an image's 31-bit size holds (PdfTooLarge). width and
// height are the file's, turned as the TIFF is for lenses across the sheet; its resolution across
// and down follows the orientation as the TIFF's does.
PdfChartSize CheckPdfChart(std::int64_t width, std::int64_t height, const Resolution& dpi, Orientation orientation);

// "D:YYYYMMDDHHmmSSZ", the PDF's date of the time given in seconds since 1970, in UTC.
std::string PdfDate(std::int64_t seconds);

// The PDF handed out a piece at a time, as ChartFilePieces hands out the TIFF: the objects before
// the image, then the image's compressed rows band by band, then the rest; only a piece and the
// compressor's state are held.
class PdfFilePieces {
public:
  // rows, of the size checked, must outlive the pieces (RequireRowsOf's error otherwise). Raises
  // ResourceError "Out of memory". progress hears the rows as WriteChart's.
  PdfFilePieces(PageRows& rows, const PdfChartSize& checked, const PdfFacts& facts, const SaveProgress& progress = {});
  ~PdfFilePieces();
  PdfFilePieces(const PdfFilePieces&) = delete;
  PdfFilePieces& operator=(const PdfFilePieces&) = delete;

  // The next bytes of the file; empty once the file is whole. Valid until the next call.
  std::span<const std::uint8_t> Next();

private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes the whole PDF into the sink, without seeking. Raises ResourceError "Out of memory" and
// WriteError.
void WritePdfChart(Sink& sink, PageRows& rows, const PdfChartSize& checked, const PdfFacts& facts,
                   const SaveProgress& progress = {});

}  // namespace chart
