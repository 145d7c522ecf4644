// The chart as a compressed one-bit TIFF file, written through libtiff, which comes with the module
// pitchgrid-tiff: it is loaded when a compressed file is first written, so that no program loads
// libtiff at start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/chart_file.h"
#include "drawing/page_rows.h"
#include "files/sink.h"

namespace chart {

enum class Compression { None, Deflate, Lzw, PackBits, G4 };

// Loads the module that writes compressed files now rather than at the first one, once for the
// process, so that a job refuses a missing or damaged module before it creates any file. Raises
// FileError (Kind::TiffModule) naming the module.
void LoadTiffModule();

// "none", "deflate", "lzw", "packbits" or "g4", exactly so; raises ChartError naming the text and
// the words allowed.
Compression ParseCompression(std::string_view text);

// A compressed chart file's size and resolution that passed CheckCompressedChart: only the check
// makes one, so the writer that takes it writes without checking again.
class CompressedChartSize {
public:
  std::int64_t Width() const { return width_; }
  std::int64_t Height() const { return height_; }
  std::int32_t XDpi() const { return FileXDpi(dpi_, orientation_); }
  std::int32_t YDpi() const { return FileYDpi(dpi_, orientation_); }

private:
  CompressedChartSize(std::int64_t width, std::int64_t height, const Resolution& dpi, Orientation orientation)
      : width_(width), height_(height), dpi_(dpi), orientation_(orientation) {}
  friend CompressedChartSize CheckCompressedChart(std::int64_t width, std::int64_t height, const Resolution& dpi,
                                                  Orientation orientation);
  std::int64_t width_, height_;
  Resolution dpi_;
  Orientation orientation_;
};

// The refusals of the uncompressed file but its 4 GiB limit, which a compressed file can pass:
// FileError for no pixels, a side past 2^32 - 1 pixels or a DPI the resolution cannot carry.
CompressedChartSize CheckCompressedChart(std::int64_t width, std::int64_t height, const Resolution& dpi,
                                         Orientation orientation);

// Whether a width x height chart needs BigTIFF's 64-bit offsets: its raw pixel data, with room
// for the directory, the strip tables and a compressor's growth on a page that does not compress,
// could pass the 4 GiB a classic TIFF file addresses.
bool NeedsBigTiff(std::int64_t width, std::int64_t height);

// Writes rows, of the size checked, as a TIFF file into the sink's seekable descriptor, an empty
// file open for writing that the sink's owner keeps, closes, and renames or removes: the same
// pixels as the uncompressed chart file (MinIsWhite, 1 is black), resolution in inches at
// file.XDpi() across and file.YDpi() down, Software and DateTime as Tagwright writes them, in
// strips of about 256 KiB of raw rows. progress is called before each row as for
// WriteChartFile. Raises WriteError when the system refuses a write, FileError with libtiff's
// message for anything else libtiff refuses, and ResourceError "Out of memory", and FileError
// naming the module when it cannot be loaded. Strips are encoded on every core. Nothing of
// libtiff reaches standard error.
void WriteCompressedChart(Sink& sink, const std::string& path_for_messages, PageRows& rows,
                          const CompressedChartSize& file, Compression method, const SaveProgress& progress = {});
// The same at the page's resolution, its rows as drawn or turned for lenses across the sheet,
// raising the errors of CheckCompressedChart (a chart no TIFF file can hold) before writing
// anything.
void WriteCompressedChart(Sink& sink, const std::string& path_for_messages, PageRows& rows, const Resolution& dpi,
                          Orientation orientation, Compression method, const SaveProgress& progress = {});

}  // namespace chart
