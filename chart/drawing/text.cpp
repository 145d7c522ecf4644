#include "drawing/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#ifndef PITCHGRID_WITHOUT_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "drawing/face_cache.h"
#include "drawing/font_config.h"
#include "drawing/font_folders.h"
#include "parameters/errors.h"

namespace chart {
namespace {

// ---------------------------------------------------------------------------------------------
// UTF-8
// ---------------------------------------------------------------------------------------------

constexpr char32_t kReplacement = 0xFFFD;

// Calls emit for each code point; a malformed sequence becomes U+FFFD and costs one byte, so
// bad text shows as boxes instead of stopping the chart.
template <typename Emit>
void ForEachCodePoint(std::string_view text, Emit&& emit) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) {
      length = 1, cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, cp = lead & 0x07, min = 0x10000;
    }
    bool ok = length > 0 && i + length <= text.size();
    for (int k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    emit(ok ? cp : kReplacement);
    i += ok ? length : 1;
  }
}

std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  ForEachCodePoint(text, [&](char32_t cp) { out.push_back(cp); });
  return out;
}

// Everything the chart prints: strip labels (digits, either decimal separator), "LPI" and the
// two fixed lines.
std::u32string RequiredCodePoints() {
  std::string text = "0123456789.,LPI";
  text.append(kInstructionLine).append(kMakerLine).append(kInstructionLineEn).append(kMakerLineEn);
  std::u32string cps = CodePoints(text);
  std::sort(cps.begin(), cps.end());
  cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
  return cps;
}

// "U+8BF7 '请'" for messages.
std::string Describe(char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
  std::string out = buffer;
  if (cp < 0x20 || cp > 0x10FFFF) return out;
  out += " '";
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else {
    const int tail = cp < 0x800 ? 1 : cp < 0x10000 ? 2 : 3;
    out += static_cast<char>((0xFF00 >> (tail + 1)) | (cp >> (6 * tail)));  // 110, 1110 or 11110
    for (int k = tail - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((cp >> (6 * k)) & 0x3F));
  }
  return out += '\'';
}

// ---------------------------------------------------------------------------------------------
// Finding the face
// ---------------------------------------------------------------------------------------------

[[maybe_unused]] constexpr const char* kPreferredFamily = "WenQuanYi Zen Hei";  // unused without fontconfig
constexpr const char* kFontPackage = "fonts-wqy-zenhei";

struct Candidate {
  std::string family;
  std::string file;
  int index = 0;
};

ChartError NoFace(const std::string& detail) {
  return ChartError("No installed font can draw the chart text: it needs a scalable face with the digits, "
                    "\"LPI\" and the Chinese characters of the chart" + detail +
                    ". Install the package " + kFontPackage + ".",
                    ChartError::Kind::FontMissing);
}

// A face named by UseChartFontFile, taken instead of any fontconfig finds.
std::optional<Candidate>& NamedFace() {
  static std::optional<Candidate> named;
  return named;
}

#ifndef PITCHGRID_WITHOUT_FONTCONFIG
struct FcConfigDeleter {
  void operator()(FcConfig* p) const { FcConfigDestroy(p); }
};
struct FcPatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FcCharSetDeleter {
  void operator()(FcCharSet* p) const { FcCharSetDestroy(p); }
};
struct FcFontSetDeleter {
  void operator()(FcFontSet* p) const { FcFontSetDestroy(p); }
};

// The scalable faces holding every required character, in fontconfig's order of preference with
// the preferred family first. Sorting rather than matching lets another CJK face stand in when the
// preferred one is missing, while a face lacking a character is never taken.
std::vector<Candidate> FindCandidates(FcConfig* config, const std::u32string& required) {
  std::unique_ptr<FcCharSet, FcCharSetDeleter> charset(FcCharSetCreate());
  for (char32_t cp : required) FcCharSetAddChar(charset.get(), cp);

  std::unique_ptr<FcPattern, FcPatternDeleter> pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kPreferredFamily));
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset.get());
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcFontSet, FcFontSetDeleter> fonts(
      FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));

  std::vector<Candidate> found;
  std::string closest;  // the best scalable face that falls short, for the error message
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcBool scalable = FcFalse;
    FcChar8* file = nullptr;
    FcCharSet* has = nullptr;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable ||
        FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch)
      continue;
    FcChar8* family = nullptr;
    FcPatternGetString(font, FC_FAMILY, 0, &family);
    const std::string name = family ? reinterpret_cast<const char*>(family) : "?";
    if (!FcCharSetIsSubset(charset.get(), has)) {
      if (closest.empty()) {
        for (char32_t cp : required) {
          if (!FcCharSetHasChar(has, cp)) {
            closest = "; the closest, " + name + ", lacks " + Describe(cp);
            break;
          }
        }
      }
      continue;
    }
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    found.push_back({name, reinterpret_cast<const char*>(file), index});
  }
  if (found.empty()) throw NoFace(closest);
  return found;
}

// What a search reads besides its files, and those files' stamps as they were before it read them:
// a face found is kept only where nothing changed meanwhile.
struct Search {
  std::vector<std::string> paths;
  std::string stamps;
};

std::vector<std::string> StringsOf(FcStrList* list) {
  std::vector<std::string> strings;
  if (!list) return strings;
  while (const FcChar8* s = FcStrListNext(list)) strings.emplace_back(reinterpret_cast<const char*>(s));
  FcStrListDone(list);
  return strings;
}

// Reads the font folders' caches, and the fonts of folders whose cache is out of date, once every
// file of them that fontconfig will open is known to be a regular file.
bool BuildFonts(FcConfig* config, Search& search) {
  std::vector<std::string> folders = StringsOf(FcConfigGetConfigDirs(config));
  for (std::string& folder : StringsOf(FcConfigGetFontDirs(config)))
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  const auto cached = [config](const std::string& folder) {
    FcCache* cache = FcDirCacheLoad(reinterpret_cast<const FcChar8*>(folder.c_str()), config, nullptr);
    if (cache) FcDirCacheUnload(cache);
    return cache != nullptr;
  };
  const std::vector<std::string> walked = CheckFontFolders(folders, StringsOf(FcConfigGetCacheDirs(config)), cached);
  search.paths.insert(search.paths.end(), walked.begin(), walked.end());
  search.stamps += PathStamps(walked);
  return FcConfigBuildFonts(config);
}

// fontconfig's whole configuration takes some tens of milliseconds to read, nearly all of it in
// the rules for other families and for how faces are drawn. The part that decides which face a
// sort for the preferred family finds (FontConfigFor) takes a few.
using Config = std::unique_ptr<FcConfig, FcConfigDeleter>;

// That part as a configuration of its own; null when it cannot be told or read so.
Config NarrowConfig(Search& search) {
  search.paths = FontConfigFiles();
  search.stamps = PathStamps(search.paths);
  const std::string text = FontConfigFor(kPreferredFamily);
  if (text.empty()) return nullptr;
  Config config(FcConfigCreate());
  if (!config || !FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(text.c_str()), FcFalse) ||
      !BuildFonts(config.get(), search))
    return nullptr;
  return config;
}

// The preferred face when the narrow configuration, which sorts the faces as the whole one does,
// finds it first with every character, else nothing: anything else (another family first, no
// face at all) is left to the whole configuration, whose errors tell more.
std::vector<Candidate> PreferredCandidate(const std::u32string& required, Search& search) {
  const Config config = NarrowConfig(search);
  if (!config) return {};
  try {
    std::vector<Candidate> found = FindCandidates(config.get(), required);
    if (found.front().family == kPreferredFamily) return {found.front()};
  } catch (const ChartError&) {
  }
  return {};
}

std::vector<Candidate> AllCandidates(const std::u32string& required) {
  FontConfigFiles();
  const Config config(FcInitLoadConfig());
  Search unused;
  if (!config || !BuildFonts(config.get(), unused))
    throw NoFace(" (fontconfig could not load its configuration)");
  return FindCandidates(config.get(), required);
}

// Everything a search's result depends on besides the files and the environment: what it looks
// for, the fontconfig that sorts, and the program name its rules may test.
std::string SearchContext(const std::u32string& required) {
  std::string context = std::string(kPreferredFamily) + "\n" + std::to_string(FcGetVersion()) + "\n";
  for (const char32_t cp : required) context += std::to_string(static_cast<std::uint32_t>(cp)) + ",";
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
  if (n > 0) context.append("\n").append(exe, static_cast<std::size_t>(n));
  return context + "\n" + program_invocation_short_name;
}

#else
// Built without fontconfig (the page): only a named face can be had.
struct Search {
  std::vector<std::string> paths;
  std::string stamps;
};
std::vector<Candidate> PreferredCandidate(const std::u32string&, Search&) { return {}; }
std::vector<Candidate> AllCandidates(const std::u32string&) { throw NoFace(" (none was named)"); }
std::string SearchContext(const std::u32string&) { return {}; }
#endif

// ---------------------------------------------------------------------------------------------
// The loaded face and its glyph cache
// ---------------------------------------------------------------------------------------------

// Glyph bitmaps kept at most; past it the cache starts over, so a run through many DPIs keeps
// only a few megabytes besides the page.
constexpr std::size_t kCacheBytes = 16u << 20;
// Larger bitmaps are drawn and dropped: the cache still holds every label character, and a huge
// glyph costs no more than its own bitmap while it is drawn.
constexpr std::size_t kLargestCachedGlyph = kCacheBytes / 16;
// Layout metrics are a few words each; past this many (glyph, em) pairs they start over too.
constexpr std::size_t kMostMetrics = 1u << 16;

// Where a glyph goes, known from its hinted outline without drawing it.
struct GlyphMetrics {
  std::int64_t advance = 0;
  Rect box;  // from the pen on the baseline, y down: holds every pixel drawing the glyph can set
};

struct FtGlyphDeleter {
  void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};

// A drawn glyph, in the bitmap FreeType made for it.
struct Glyph {
  std::int64_t left = 0;  // pen position to the bitmap's first column
  std::int64_t top = 0;   // baseline up to the bitmap's first row
  std::int64_t width = 0;
  std::int64_t rows = 0;
  std::int64_t stride = 0;              // bytes from a row to the next, negative when stored bottom up
  const std::uint8_t* first = nullptr;  // the top row, MSB first, 1 is ink; bits past width unused
  std::size_t bytes = 0;
  std::unique_ptr<FT_GlyphRec, FtGlyphDeleter> owner;
};

[[noreturn]] void FontEngineFailed(FT_Error error, const char* what) {
  if (error == FT_Err_Out_Of_Memory) throw ResourceError(ResourceError::kOutOfSystemResources);
  throw ChartError(std::string("The font engine failed ") + what + " (FreeType error " +
                   std::to_string(error) + ")", ChartError::Kind::FontEngine);
}

// Why FreeType could not open a font file, in words.
std::string OpenFailure(FT_Error error, const std::string& file) {
  // Memory short is no fault of the font: said as any other shortage, with its own remedy.
  if (error == FT_Err_Out_Of_Memory) throw ResourceError(ResourceError::kOutOfMemory);
  if (::access(file.c_str(), R_OK) != 0) return std::strerror(errno);
  if (error == FT_Err_Unknown_File_Format || error == FT_Err_Invalid_File_Format) {
    // FreeType says so too when it could not map the file: try it to tell the two apart.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      const int cause = errno;
      ::close(fd);
      if (map == MAP_FAILED && cause == ENOMEM) throw ResourceError(ResourceError::kOutOfMemory);
      if (map == MAP_FAILED) return std::strerror(cause);
      ::munmap(map, static_cast<std::size_t>(st.st_size));
    } else if (fd >= 0) {
      ::close(fd);
    }
    return "not a font file the font engine can read";
  }
  return "the font engine cannot read it (FreeType error " + std::to_string(error) + ")";
}

// The font engine opens the file as it finds it: a FIFO or device put where the cache lists a
// font would make it wait for ever. So the file is first opened without waiting and must be a
// regular file.
void CheckFontFile(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  std::string why;
  struct stat st;
  if (fd < 0) why = std::strerror(errno);
  else if (::fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) why = "Not a regular file (a FIFO, device or socket)";
  if (fd >= 0) ::close(fd);
  if (why.empty()) return;
  throw ChartError("Cannot open the chart font \"" + file + "\": " + why, ChartError::Kind::FontUnreadable);
}

std::int64_t FloorPixels(FT_Pos v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }
std::int64_t CeilPixels(FT_Pos v) { return -FloorPixels(-v); }

// The pixel size text is drawn at: as high as the em, and as wide as the em stretched.
struct Em {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

class LoadedFace {
public:
  LoadedFace() {
    const std::u32string required = RequiredCodePoints();
    if (FT_Error error = FT_Init_FreeType(&library_)) FontEngineFailed(error, "to start");
    try {
      if (NamedFace()) {
        if (!OpenFirstComplete({*NamedFace()}, required))
          throw NoFace("; the named face " + NamedFace()->file + " lacks some of them");
      } else {
        OpenFound(required);
      }
    } catch (...) {
      FT_Done_FreeType(library_);
      throw;
    }
    // The Windows metrics bound every glyph of the face, so a cell built on them holds its text;
    // faces without them fall back to the horizontal header.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      info_.ascent = os2->usWinAscent;
      info_.descent = os2->usWinDescent;
    } else {
      info_.ascent = std::max<int>(face_->ascender, 0);
      info_.descent = std::max<int>(-face_->descender, 0);
    }
  }
  ~LoadedFace() {
    glyphs_.clear();  // their bitmaps belong to the library
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  LoadedFace(const LoadedFace&) = delete;
  LoadedFace& operator=(const LoadedFace&) = delete;

  const FaceInfo& Info() const { return info_; }
  bool HasGlyph(char32_t cp) const { return FT_Get_Char_Index(face_, cp) != 0; }

  // Pixel metrics rounded outward, so the cell never cuts into a glyph.
  std::int64_t Ascent(std::int64_t em) const { return CeilScale(info_.ascent, em); }
  std::int64_t Descent(std::int64_t em) const { return CeilScale(info_.descent, em); }

  // The advances are the ones drawing moves the pen by, so the cell ends where the text does.
  std::int64_t Width(Em em, std::string_view text) {
    std::int64_t width = 0;
    ForEachCodePoint(text, [&](char32_t cp) { width += MetricsFor(cp, em).advance; });
    return width;
  }

  GlyphMetrics MetricsFor(char32_t cp, Em em) {
    const FT_UInt index = FT_Get_Char_Index(face_, cp);  // 0, the missing-glyph box, if absent
    const std::uint64_t key = Key(index, em);
    if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;

    LoadOutline(cp, index, em);
    const FT_GlyphSlot slot = face_->glyph;
    FT_BBox outline;
    FT_Outline_Get_CBox(&slot->outline, &outline);
    // The renderer rounds the outline's box to whole pixels and may widen it by one; two pixels
    // to spare hold every pixel it can set.
    constexpr std::int64_t kSpare = 2;
    GlyphMetrics metrics;
    metrics.advance = (slot->advance.x + 32) >> 6;
    metrics.box = {FloorPixels(outline.xMin) - kSpare, -CeilPixels(outline.yMax) - kSpare,
                   CeilPixels(outline.xMax) + kSpare, -FloorPixels(outline.yMin) + kSpare};
    if (metrics_.size() >= kMostMetrics) metrics_.clear();
    metrics_.emplace(key, metrics);
    return metrics;
  }

  // Small glyphs come from the cache; a glyph too large for it is freed when the caller drops it.
  std::shared_ptr<const Glyph> GlyphFor(char32_t cp, Em em) {
    const FT_UInt index = FT_Get_Char_Index(face_, cp);
    const std::uint64_t key = Key(index, em);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;

    LoadOutline(cp, index, em);
    FT_Glyph loaded = nullptr;
    if (FT_Error error = FT_Get_Glyph(face_->glyph, &loaded))
      FontEngineFailed(error, ("to load " + Describe(cp)).c_str());
    auto glyph = std::make_shared<Glyph>();
    glyph->owner.reset(loaded);
    // Drawn into a bitmap of its own rather than the face's slot, which would keep the last one.
    FT_Glyph drawn = loaded;
    if (FT_Error error = FT_Glyph_To_Bitmap(&drawn, FT_RENDER_MODE_MONO, nullptr, 0))
      FontEngineFailed(error, ("to draw " + Describe(cp)).c_str());
    glyph->owner.reset(drawn);
    const auto* drawn_bitmap = reinterpret_cast<const FT_BitmapGlyphRec*>(drawn);
    const FT_Bitmap& bitmap = drawn_bitmap->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.rows > 0 && bitmap.width > 0)
      throw ChartError("The font engine drew " + Describe(cp) + " in grey instead of black and white",
                       ChartError::Kind::FontEngine);

    glyph->left = drawn_bitmap->left;
    glyph->top = drawn_bitmap->top;
    glyph->width = bitmap.width;
    glyph->rows = bitmap.rows;
    glyph->stride = bitmap.pitch;
    glyph->bytes = static_cast<std::size_t>(std::abs(bitmap.pitch)) * bitmap.rows;
    // A negative pitch means the rows are stored bottom up, the buffer starting at the last.
    glyph->first = bitmap.pitch >= 0 || glyph->rows == 0
                       ? bitmap.buffer
                       : bitmap.buffer + (glyph->rows - 1) * static_cast<std::int64_t>(-bitmap.pitch);

    if (glyph->bytes <= kLargestCachedGlyph) {
      if (cache_bytes_ + glyph->bytes > kCacheBytes) {
        glyphs_.clear();
        cache_bytes_ = 0;
      }
      cache_bytes_ += glyph->bytes;
      glyphs_.emplace(key, glyph);
    }
    return glyph;
  }

private:
  // The face fontconfig finds: the one kept from an earlier search where nothing it was found
  // from has changed, else the preferred one through the narrow configuration (then kept), else
  // the first complete one through the whole configuration.
  void OpenFound(const std::u32string& required) {
    const std::string context = SearchContext(required);
    if (const std::optional<CachedFace> kept = ReadFaceCache(context);
        kept && OpenFirstComplete({{kept->family, kept->file, kept->index}}, required))
      return;
    Search search;
    if (OpenFirstComplete(PreferredCandidate(required, search), required)) {
      std::vector<std::string> paths = search.paths;
      paths.push_back(info_.file);
      const std::string stamps = PathStamps(paths);
      if (stamps.compare(0, search.stamps.size(), search.stamps) == 0)
        WriteFaceCache(context, paths, stamps, {info_.family, info_.file, info_.index});
      return;
    }
    if (!OpenFirstComplete(AllCandidates(required), required))
      throw NoFace(" (fontconfig listed faces whose own character maps lack some of them)");
  }

  // Opens the first candidate whose own character map holds every required character: fontconfig's
  // charset is a cached summary, the face's cmap has the last word.
  bool OpenFirstComplete(const std::vector<Candidate>& candidates, const std::u32string& required) {
    for (const Candidate& c : candidates) {
      // A face that is there but cannot be opened is an error, never a reason to draw the chart
      // in another face: the same entries give the same pixels or an error.
      CheckFontFile(c.file);
      if (FT_Error error = FT_New_Face(library_, c.file.c_str(), c.index, &face_)) {
        face_ = nullptr;
        throw ChartError("Cannot open the chart font \"" + c.file + "\": " + OpenFailure(error, c.file),
                         ChartError::Kind::FontUnreadable);
      }
      const bool complete = FT_IS_SCALABLE(face_) && face_->units_per_EM > 0 &&
                            std::all_of(required.begin(), required.end(), [&](char32_t cp) {
                              return FT_Get_Char_Index(face_, cp) != 0;
                            });
      if (complete) {
        const std::string family = c.family.empty() && face_->family_name ? face_->family_name : c.family;
        info_ = {family, c.file, c.index, face_->units_per_EM, 0, 0};
        return true;
      }
      FT_Done_Face(face_);
      face_ = nullptr;
    }
    return false;
  }

  // Glyph indices take 16 bits and ems at most 15: both ems and the index fit one word.
  static std::uint64_t Key(FT_UInt index, Em em) {
    return (static_cast<std::uint64_t>(em.width) << 40) | (static_cast<std::uint64_t>(em.height) << 20) | index;
  }

  // The hinted outline into the face's slot, loaded as drawing needs it.
  void LoadOutline(char32_t cp, FT_UInt index, Em em) {
    if (em.width != em_.width || em.height != em_.height) {
      if (FT_Error error = FT_Set_Pixel_Sizes(face_, static_cast<FT_UInt>(em.width), static_cast<FT_UInt>(em.height)))
        FontEngineFailed(error, "to set the text size");
      em_ = em;
    }
    if (FT_Error error = FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP))
      FontEngineFailed(error, ("to load " + Describe(cp)).c_str());
    if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      throw ChartError("The font engine gave no outline for " + Describe(cp), ChartError::Kind::FontEngine);
  }

  std::int64_t CeilScale(std::int64_t units, std::int64_t em) const {
    return (units * em + info_.units_per_em - 1) / info_.units_per_em;
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  FaceInfo info_;
  Em em_;  // the pixel size face_ is set to
  std::unordered_map<std::uint64_t, GlyphMetrics> metrics_;
  std::unordered_map<std::uint64_t, std::shared_ptr<const Glyph>> glyphs_;
  std::size_t cache_bytes_ = 0;
};

LoadedFace& TheFace() {
  static LoadedFace face;  // a failed search throws and is tried again on the next call
  return face;
}

// The em to draw at, or 0 by 0 for none; sizes past FreeType's range are an error, not a silent
// blank.
Em DrawableEm(const Font& font) {
  CheckTextSize(font);
  const std::int64_t em = EmPixels(font);
  if (em <= 0) return {};
  const std::int64_t width = EmWidthPixels(font);
  if (width <= 0) return {};
  return {width, em};
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

std::int64_t FloorDiv(std::int64_t v, std::int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

// 64 pixels of a glyph row from column c on, column c in the most significant bit. The row is
// held with 8 blank bytes before it and at least 9 after, so any column from -64 on reads.
std::uint64_t GlyphBits(const std::uint8_t* padded_row, std::int64_t c) {
  const std::int64_t byte = FloorDiv(c, 8) + 8;
  const int shift = static_cast<int>(c - 8 * FloorDiv(c, 8));
  std::uint64_t high;
  std::memcpy(&high, padded_row + byte, 8);
  high = __builtin_bswap64(high);
  return shift == 0 ? high : (high << shift) | (padded_row[byte + 8] >> (8 - shift));
}

// Clears the page bits under the glyph's ink within clip (which lies inside the raster), a page
// word at a time. Only the words of the clipped box are touched.
void Blit(Raster& raster, const Glyph& glyph, std::int64_t gx, std::int64_t gy, const Rect& clip) {
  const std::int64_t x_lo = std::max(gx, clip.x1), x_hi = std::min(gx + glyph.width, clip.x2);
  const std::int64_t y_lo = std::max(gy, clip.y1), y_hi = std::min(gy + glyph.rows, clip.y2);
  if (x_lo >= x_hi || y_lo >= y_hi) return;
  const std::int64_t first_word = x_lo / 64, last_word = (x_hi - 1) / 64;
  const std::size_t row_bytes = static_cast<std::size_t>((glyph.width + 7) / 8);
  std::vector<std::uint8_t> padded(row_bytes + 8 + 17, 0);
  for (std::int64_t y = y_lo; y < y_hi; ++y) {
    std::memcpy(padded.data() + 8, glyph.first + (y - gy) * glyph.stride, row_bytes);
    std::uint64_t* dst = raster.RowWords(y);
    for (std::int64_t w = first_word; w <= last_word; ++w) {
      // Pixels [from, to) of this word lie inside the clipped glyph box.
      const std::int64_t from = std::max(x_lo, w * 64) - w * 64, to = std::min(x_hi, w * 64 + 64) - w * 64;
      const std::uint64_t mask = (~std::uint64_t{0} >> from) & (to == 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> to));
      const std::uint64_t ink = GlyphBits(padded.data(), w * 64 - gx) & mask;
      if (ink) dst[w] &= ~__builtin_bswap64(ink);
    }
  }
}

}  // namespace

std::int64_t EmPixels(const Font& font) {
  const std::int64_t scaled = static_cast<std::int64_t>(font.size) * font.pixels_per_inch;
  return scaled >= 0 ? (2 * scaled + 72) / 144 : -((-2 * scaled + 72) / 144);
}

std::int64_t EmWidthPixels(const Font& font) {
  const std::int64_t em = EmPixels(font);
  if (font.horizontal_dpi <= 0 || font.vertical_dpi <= 0 || font.horizontal_dpi == font.vertical_dpi) return em;
  const __int128 scaled = static_cast<__int128>(em) * font.horizontal_dpi, d = font.vertical_dpi;
  const __int128 rounded = scaled >= 0 ? (2 * scaled + d) / (2 * d) : -((-2 * scaled + d) / (2 * d));
  return static_cast<std::int64_t>(std::clamp<__int128>(rounded, INT64_MIN, INT64_MAX));
}

void CheckTextSize(const Font& font, const std::string& too_high_advice, const std::string& too_wide_advice) {
  const auto refuse = [](std::int64_t pixels, const char* side, const std::string& advice) {
    throw ChartError("Text " + std::to_string(pixels) + " pixels " + side +
                         " is larger than the font engine can draw (" + std::to_string(kLargestEm) + " at most)" +
                         (advice.empty() ? "" : ": " + advice),
                     ChartError::Kind::TextTooLarge);
  };
  const std::int64_t em = EmPixels(font);
  if (em > kLargestEm) refuse(em, "high", too_high_advice);
  if (em <= 0) return;
  const std::int64_t width = EmWidthPixels(font);
  if (width > kLargestEm) refuse(width, "wide", too_wide_advice);
}

std::int64_t TextWidth(const Font& font, std::string_view utf8_text) {
  const Em em = DrawableEm(font);
  return em.height > 0 ? TheFace().Width(em, utf8_text) : 0;
}

std::int64_t TextHeight(const Font& font) {
  const Em em = DrawableEm(font);
  if (em.height <= 0) return 0;
  const LoadedFace& face = TheFace();
  return face.Ascent(em.height) + face.Descent(em.height);
}

void TextOut(Raster& raster, const Font& font, std::int64_t x, std::int64_t y, std::string_view utf8_text) {
  const Em em = DrawableEm(font);
  if (em.height <= 0) return;
  LoadedFace& face = TheFace();
  const std::int64_t ascent = face.Ascent(em.height);
  const std::int64_t height = ascent + face.Descent(em.height);
  // Checked before any sum so that far-off coordinates cannot overflow.
  if (x >= raster.Width() || y >= raster.Height() || y <= -height) return;
  const std::int64_t width = face.Width(em, utf8_text);
  if (x <= -width) return;

  // Glyphs are clipped to the cell as well as the raster: the text touches exactly its cell.
  const Rect clip{std::max<std::int64_t>(x, 0), std::max<std::int64_t>(y, 0),
                  std::min(x + width, raster.Width()), std::min(y + height, raster.Height())};
  if (clip.x1 >= clip.x2 || clip.y1 >= clip.y2) return;
  raster.FillRect(clip);

  std::int64_t pen = x;
  const std::int64_t baseline = y + ascent;
  ForEachCodePoint(utf8_text, [&](char32_t cp) {
    // Only glyphs reaching the clip are drawn: at a large em most of a line lies off a small page.
    const GlyphMetrics metrics = face.MetricsFor(cp, em);
    const Rect& box = metrics.box;
    if (pen + box.x1 < clip.x2 && pen + box.x2 > clip.x1 && baseline + box.y1 < clip.y2 &&
        baseline + box.y2 > clip.y1) {
      const auto glyph = face.GlyphFor(cp, em);
      Blit(raster, *glyph, pen + glyph->left, baseline - glyph->top, clip);
    }
    pen += metrics.advance;
  });
}

const FaceInfo& ChartFace() { return TheFace().Info(); }

void UseChartFontFile(const std::string& file) { NamedFace() = Candidate{"", file, 0}; }

bool FaceHasGlyph(char32_t code_point) { return TheFace().HasGlyph(code_point); }

}  // namespace chart
