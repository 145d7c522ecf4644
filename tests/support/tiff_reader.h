// A TIFF file read back with libtiff, the independent judge of what the writers wrote: its size,
// the tags the system sets, and every row's bytes. libtiff's warnings are kept rather than printed
// (Tagwright's Software value ends in two NULs, which libtiff mentions on reading).
// Framework-free, so GoogleTest and Qt Test cases alike check `error` and the fields.
#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct TiffFile {
  std::string error;  // empty when the file opened and every row read
  std::uint32_t width = 0, height = 0;
  std::uint32_t rows_per_strip = 0;  // as the file holds them
  std::uint16_t bits_per_sample = 0, compression = 0, photometric = 0, resolution_unit = 0;
  float x_resolution = 0, y_resolution = 0;
  std::string software, date_time;
  std::vector<std::string> warnings;
  std::vector<std::vector<std::uint8_t>> rows;  // top row first, as libtiff decodes them

  // Bit x of row y, the leftmost pixel in the high bit of the first byte. In a MinIsWhite
  // file, as the system writes, 1 is black.
  bool Bit(std::int64_t x, std::int64_t y) const {
    return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] >> (7 - x % 8) & 1;
  }
};

namespace tiff_reader_detail {

inline int KeepWarning(TIFF*, void* warnings, const char*, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  static_cast<std::vector<std::string>*>(warnings)->push_back(text);
  return 1;  // handled: libtiff prints nothing
}

struct Close {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace tiff_reader_detail

inline TiffFile ReadTiff(const std::string& path) {
  using tiff_reader_detail::Close;
  TiffFile file;
  std::vector<std::string> warnings;
  const std::unique_ptr<TIFFOpenOptions, Close> options(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_reader_detail::KeepWarning, &warnings);
  // "c": the rows per strip the file holds, not those libtiff cuts a large uncompressed strip into.
  const std::unique_ptr<TIFF, Close> tif(TIFFOpenExt(path.c_str(), "rc", options.get()));
  if (!tif) {
    file.error = "libtiff cannot open " + path;
    file.warnings = std::move(warnings);
    return file;
  }
  char* software = nullptr;
  char* date_time = nullptr;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &file.width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &file.height);
  TIFFGetField(tif.get(), TIFFTAG_ROWSPERSTRIP, &file.rows_per_strip);
  TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &file.bits_per_sample);
  TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &file.compression);
  TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &file.photometric);
  TIFFGetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, &file.resolution_unit);
  TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &file.x_resolution);
  TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &file.y_resolution);
  if (TIFFGetField(tif.get(), TIFFTAG_SOFTWARE, &software)) file.software = software;
  if (TIFFGetField(tif.get(), TIFFTAG_DATETIME, &date_time)) file.date_time = date_time;
  const auto row_bytes = static_cast<std::size_t>(TIFFScanlineSize(tif.get()));
  for (std::uint32_t y = 0; y < file.height; ++y) {
    std::vector<std::uint8_t> row(row_bytes);
    if (TIFFReadScanline(tif.get(), row.data(), y, 0) != 1) {
      file.error = "libtiff cannot read row " + std::to_string(y) + " of " + path;
      break;
    }
    file.rows.push_back(std::move(row));
  }
  file.warnings = std::move(warnings);
  return file;
}
