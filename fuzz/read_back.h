// The files a fuzz target wrote into memory, read back by their own libraries (libtiff, libpng,
// giflib, zlib for the PDF's image) and held against the picture they were written from: every
// pixel of each file is the picture's.
#pragma once

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/raster.h"
#include "fuzz_outcome.h"
#include "pictures/grey_image.h"
#include "pictures/lens_view.h"

namespace fuzz {

// A file that lives in memory only, for the writers that take a descriptor.
class MemoryFile {
public:
  MemoryFile() : fd_(::memfd_create("fuzz", MFD_CLOEXEC)) { Require(fd_ >= 0, "memfd_create failed"); }
  explicit MemoryFile(const std::string& bytes) : MemoryFile() {
    Require(::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write failed on a memory file");
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  int Descriptor() const { return fd_; }

  std::string Bytes() const {
    struct stat status;
    Require(::fstat(fd_, &status) == 0, "fstat failed on a memory file");
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::pread(fd_, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
      Require(n > 0, "pread failed on a memory file");
      at += static_cast<std::size_t>(n);
    }
    return bytes;
  }

private:
  int fd_;
};

// The bits of row byte i that lie within a row width pixels wide.
inline std::uint8_t WithinWidth(std::int64_t width, std::size_t i) {
  const std::int64_t left = width - 8 * static_cast<std::int64_t>(i);
  return left >= 8 ? 0xff : static_cast<std::uint8_t>(0xff00 >> left);
}

// A one-bit row against the picture's row y within its width; inverted is the file's 1 for black.
inline bool SameRow(const std::uint8_t* row, const chart::Raster& picture, std::int64_t y, bool inverted) {
  const std::uint8_t* expected = picture.Row(y);
  const std::uint8_t flip = inverted ? 0xff : 0;
  for (std::size_t i = 0; i < picture.RowBytes(); ++i)
    if (((row[i] ^ expected[i] ^ flip) & WithinWidth(picture.Width(), i)) != 0) return false;
  return true;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// libtiff's errors reading the file are printed, before the check that fails; its warnings are
// not: the Software tag's second NUL, kept for the header's fixed layout, draws one.
inline int PrintTiffError(TIFF*, void*, const char* module, const char* format, va_list args) {
  std::fprintf(stderr, "%s: ", module ? module : "libtiff");
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  return 1;
}
inline int DropTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The chart file read back by libtiff: one-bit MinIsWhite at dpi both ways, by method, and every
// pixel the picture's.
inline void RequireTiff(const MemoryFile& file, const chart::Raster& picture, std::int32_t dpi, std::uint16_t method) {
  // The copy of the descriptor shares its offset, which the writer left at the end.
  Require(::lseek(file.Descriptor(), 0, SEEK_SET) == 0, "lseek failed on a memory file");
  struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
  };
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), PrintTiffError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropTiffWarning, nullptr);
  const std::unique_ptr<TIFF, TiffCloser> tif(
      TIFFFdOpenExt(::dup(file.Descriptor()), "chart.tiff", "r", options.get()));
  Require(tif != nullptr, "libtiff cannot open the chart file");
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, unit = 0;
  float x_resolution = 0, y_resolution = 0;
  Require(TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) &&
              width == picture.Width() && height == picture.Height(),
          "the chart file does not have the picture's size");
  Require(TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits) &&
              TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples) &&
              TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric) && bits == 1 && samples == 1 &&
              photometric == PHOTOMETRIC_MINISWHITE,
          "the chart file is not one-bit MinIsWhite");
  Require(TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression) && compression == method,
          "the chart file is not compressed as asked");
  Require(TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x_resolution) &&
              TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &y_resolution) &&
              TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit) && unit == RESUNIT_INCH &&
              x_resolution == static_cast<float>(dpi) && y_resolution == static_cast<float>(dpi),
          "the chart file's resolution is not the DPI");
  Require(TIFFScanlineSize64(tif.get()) == picture.RowBytes(),
          "the chart file's rows are not the picture's length");
  std::vector<std::uint8_t> row(picture.RowBytes());
  for (std::uint32_t y = 0; y < height; ++y) {
    Require(TIFFReadScanline(tif.get(), row.data(), y, 0) == 1, "libtiff cannot read a row of the chart file");
    Require(SameRow(row.data(), picture, y, true), "a pixel of the chart file is not the picture's");
  }
}

// A PNG file read back as 8-bit grey, sized width x height.
inline std::vector<std::uint8_t> ReadPng(const MemoryFile& file, std::int64_t width, std::int64_t height) {
  const std::string bytes = file.Bytes();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Require(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) != 0, "libpng cannot read the PNG");
  Require(image.width == width && image.height == height, "the PNG does not have the picture's size");
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  Require(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0, "libpng cannot read the PNG's rows");
  return pixels;
}

// The animation read back by giflib: views 1 to n and back to 2, each frame whole in 256 greys.
inline void RequireGif(const std::string& bytes, const std::vector<chart::GreyImage>& views) {
  struct Source {
    std::string bytes;
    std::size_t at = 0;
  } source{bytes};
  const auto read = [](GifFileType* gif, GifByteType* to, int length) -> int {
    auto* s = static_cast<Source*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(length), s->bytes.size() - s->at);
    std::memcpy(to, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<int>(n);
  };
  int error = 0;
  struct Closer {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
  };
  const std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&source, read, &error));
  Require(gif != nullptr && DGifSlurp(gif.get()) == GIF_OK, "giflib cannot read the GIF");
  std::vector<std::size_t> order;
  for (std::size_t a = 0; a < views.size(); ++a) order.push_back(a);
  for (std::size_t a = views.size() - 1; a-- > 1;) order.push_back(a);
  const std::int64_t width = views.front().width, height = views.front().height;
  Require(gif->SWidth == width && gif->SHeight == height && gif->ImageCount == static_cast<int>(order.size()),
          "the GIF does not hold the sweep at the views' size");
  const ColorMapObject* greys = gif->SColorMap;
  Require(greys != nullptr && greys->ColorCount == 256, "the GIF has no 256 greys");
  for (int i = 0; i < 256; ++i)
    Require(greys->Colors[i].Red == i && greys->Colors[i].Green == i && greys->Colors[i].Blue == i,
            "the GIF's colours are not the greys in order");
  for (int f = 0; f < gif->ImageCount; ++f) {
    const SavedImage& frame = gif->SavedImages[f];
    Require(frame.ImageDesc.Left == 0 && frame.ImageDesc.Top == 0 && frame.ImageDesc.Width == width &&
                frame.ImageDesc.Height == height && frame.ImageDesc.ColorMap == nullptr,
            "a GIF frame is not whole");
    const std::vector<std::uint8_t>& pixels = views[order[static_cast<std::size_t>(f)]].pixels;
    Require(std::equal(pixels.begin(), pixels.end(), frame.RasterBits), "a pixel of a GIF frame is not its view's");
    GraphicsControlBlock timing;
    Require(DGifSavedExtensionToGCB(gif.get(), f, &timing) == GIF_OK && timing.DelayTime == chart::kLensViewGifDelay,
            "a GIF frame is not shown for the delay");
  }
}

// The number after key, at or after from in text; -1 where key is not there.
inline long long NumberAfter(const std::string& text, const std::string& key, std::size_t from = 0) {
  const std::size_t at = text.find(key, from);
  return at == std::string::npos ? -1 : std::strtoll(text.c_str() + at + key.size(), nullptr, 10);
}

inline std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes a row's PNG prediction (the PDF's Predictor 12 and over) in place: filter is the row's
// first byte, above the row before, already undone.
inline void Unpredict(std::uint8_t filter, std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& above) {
  Require(filter <= 4, "a row of the PDF's image has no PNG filter");
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int a = i > 0 ? row[i - 1] : 0, b = above[i], c = i > 0 ? above[i - 1] : 0;
    const int guess = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : Paeth(a, b, c);
    row[i] = static_cast<std::uint8_t>(row[i] + guess);
  }
}

// The offset of object n as the PDF's cross-reference table gives it, the table checked on the
// way: startxref points at it, and each entry at its object.
inline std::size_t ObjectOffset(const std::string& pdf, long long n) {
  const long long xref = NumberAfter(pdf, "startxref\n", pdf.rfind("startxref\n"));
  Require(xref >= 0 && static_cast<std::size_t>(xref) < pdf.size() && pdf.compare(xref, 7, "xref\n0 ") == 0,
          "the PDF's startxref does not point at its cross-reference table");
  const long long count = NumberAfter(pdf, "xref\n0 ", xref);
  const std::size_t entries = pdf.find('\n', xref + 7) + 1;
  Require(count > 0 && n > 0 && n < count && entries + 20 * static_cast<std::size_t>(count) <= pdf.size(),
          "the PDF's cross-reference table does not list the object");
  std::size_t found = 0;
  for (long long i = 1; i < count; ++i) {
    const std::size_t offset = std::strtoull(pdf.c_str() + entries + 20 * i, nullptr, 10);
    const std::string object = std::to_string(i) + " 0 obj\n";
    Require(offset < pdf.size() && pdf.compare(offset, object.size(), object) == 0,
            "an entry of the PDF's cross-reference table does not point at its object");
    if (i == n) found = offset;
  }
  return found;
}

// The PDF as a reader takes it: its header and end, its cross-reference table, its one image of
// the picture's size, one-bit grey, whose stream has the length its Length object tells; that
// stream inflated by zlib and its rows' prediction undone hold every pixel of the picture (in
// DeviceGray 0 is black, as on the page).
inline void RequirePdf(const std::string& pdf, const chart::Raster& picture) {
  Require(pdf.rfind("%PDF-1.", 0) == 0 && pdf.size() > 6 && pdf.compare(pdf.size() - 6, 6, "%%EOF\n") == 0,
          "the PDF does not start and end as one");
  const std::size_t image = pdf.find("/Subtype /Image");
  Require(image != std::string::npos && NumberAfter(pdf, "/Width ", image) == picture.Width() &&
              NumberAfter(pdf, "/Height ", image) == picture.Height() &&
              NumberAfter(pdf, "/BitsPerComponent ", image) == 1 &&
              pdf.find("/ColorSpace /DeviceGray", image) < pdf.find(">>\nstream\n", image) &&
              NumberAfter(pdf, "/Predictor ", image) >= 10,
          "the PDF's image is not the picture's size in one-bit grey");
  const std::size_t length_at = ObjectOffset(pdf, NumberAfter(pdf, "/Length ", image));
  const long long length = NumberAfter(pdf, " 0 obj\n", length_at);
  const std::size_t begin = pdf.find(">>\nstream\n", image) + 10;
  Require(length >= 0 && begin + static_cast<std::size_t>(length) + 10 <= pdf.size() &&
              pdf.compare(begin + static_cast<std::size_t>(length), 10, "\nendstream") == 0,
          "the PDF's image stream is not as long as its Length");

  const std::size_t row_bytes = picture.RowBytes();
  std::vector<std::uint8_t> rows((row_bytes + 1) * static_cast<std::size_t>(picture.Height()) + 1);
  z_stream zip{};
  Require(inflateInit(&zip) == Z_OK, "zlib cannot start inflating");
  zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + begin));
  zip.avail_in = static_cast<uInt>(length);
  zip.next_out = rows.data();
  zip.avail_out = static_cast<uInt>(rows.size());
  const int result = inflate(&zip, Z_FINISH);
  inflateEnd(&zip);
  Require(result == Z_STREAM_END && zip.avail_in == 0 && zip.avail_out == 1,
          "the PDF's image does not inflate to its rows, each with its filter byte");
  std::vector<std::uint8_t> row(row_bytes), above(row_bytes, 0);
  for (std::int64_t y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* line = rows.data() + static_cast<std::size_t>(y) * (row_bytes + 1);
    std::copy(line + 1, line + 1 + row_bytes, row.begin());
    Unpredict(line[0], row, above);
    Require(SameRow(row.data(), picture, y, false), "a pixel of the PDF's image is not the picture's");
    above.swap(row);
  }
}

}  // namespace fuzz
