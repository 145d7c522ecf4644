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

// The refusals of the uncompressed file but its 4 GiB limit, which a compressed file can pass:
// FileError for no pixels, a side past 2^32 - 1 pixels or a DPI the resolution cannot carry.
void CheckCompressedChart(std::int64_t width, std::int64_t height, const Resolution& dpi, Orientation orientation);

// Whether a width x height chart needs BigTIFF's 64-bit offsets: its raw pixel data, with room
// for the directory, the strip tables and a compressor's growth on a page that does not compress,
// could pass the 4 GiB a classic TIFF file addresses.
bool NeedsBigTiff(std::int64_t width, std::int64_t height);

// Writes rows as a TIFF file into the sink's seekable descriptor, an empty file open for writing
// that the sink's owner keeps, closes, and renames or removes: the same pixels as the uncompressed chart file
// (MinIsWhite, 1 is black), resolution in inches as WriteChart's, Software and DateTime as
// Tagwright writes them, in strips of about 256 KiB of raw rows. progress is called before each
// row as for WriteChartFile. Raises FileError for a chart no TIFF file can hold (no pixels, a
// side past 2^32 - 1 pixels, a DPI the resolution cannot carry), WriteError when the system
// refuses a write, FileError with libtiff's message for anything else libtiff refuses, and
// ResourceError "Out of memory", and FileError naming the module when it cannot be loaded. Strips
// are encoded on every core. Nothing of libtiff reaches standard error.
void WriteCompressedChart(Sink& sink, const std::string& path_for_messages, PageRows& rows, const Resolution& dpi,
                          Orientation orientation, Compression method, const SaveProgress& progress = {});

}  // namespace chart
