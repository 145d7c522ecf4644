// The chart as a compressed one-bit TIFF file, written through libtiff, which comes with the module
// pitchgrid-tiff: it is loaded when a compressed file is first written, so that no program loads
// libtiff at start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/chart_file_size.h"
#include "files/file_progress.h"
#include "drawing/page_rows.h"
#include "files/sink.h"
#include "files/tiff_module.h"

namespace chart {

enum class Compression { None, Deflate, Lzw, PackBits, G4 };

// Loads the module that writes compressed files now rather than at the first one, once for the
// process, so that a job refuses a missing or damaged module before it creates any file. Raises
// FileError (Kind::TiffModule) naming the module.
void LoadTiffModule();

// "none", "deflate", "lzw", "packbits" or "g4", exactly so; raises ChartError naming the text and
// the words allowed.
Compression ParseCompression(std::string_view text);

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
                          const ChartFileSize& file, Compression method, const FileProgress& progress = {});
// The same at the page's resolution, its rows as drawn or turned for lenses across the sheet,
// raising the errors of CheckCompressedChart (a chart no TIFF file can hold) before writing
// anything.
void WriteCompressedChart(Sink& sink, const std::string& path_for_messages, PageRows& rows, const Resolution& dpi,
                          Orientation orientation, Compression method, const FileProgress& progress = {});

// Where the module lies: found from the running program's own absolute path (self, the system's
// link to it), the same in the installed tree and in the build tree, which keeps it beside the
// programs' folders as the install does; where that link cannot be read, the absolute path the
// build installs it in.
std::string TiffModulePath(const char* self = "/proc/self/exe");

// The module's entry; raises FileError (Kind::TiffModule) naming the module when it is not a
// regular file, is truncated or damaged, or cannot be loaded.
PitchgridTiffWrite LoadTiffModule(const std::string& path);

// WriteCompressedChart with threads encoding threads besides the caller's (below 0: one a core
// counting the caller's, as WriteCompressedChart has them), for measuring what each thread brings.
void WriteCompressedChartOn(int threads, Sink& sink, const std::string& path_for_messages, PageRows& rows,
                            const Resolution& dpi, Orientation orientation, Compression method,
                            const FileProgress& progress = {});

}  // namespace chart
