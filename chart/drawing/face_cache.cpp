/*
 * Keeps the face found through fontconfig in a per-search file and gives it back only while
 * everything it was found from is unchanged. WriteFaceCache writes a header, the context text (the
 * caller's context and selected environment variables), a count, one length-prefixed path plus its
 * stamp line per path, then the face's index, family and file, and ends with a 16-digit FNV-1a sum
 * of all that. ReadFaceCache checks the sum, header and context, parses with Cursor, then takes
 * PathStamps again and accepts the face only if the stamps match exactly. Files go to a temporary
 * name and are renamed into place, and Prune runs after each write.
 */
#include "drawing/face_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>
#include <ctime>

// The process environment, scanned entry by entry by Environment.
extern char** environ;

namespace chart {
namespace {

constexpr std::string_view kHeader = "pitchgrid chart face 1\n";
// 1 MiB: ReadCacheFile passes over any larger file.
constexpr std::size_t kLargestCache = std::size_t{1} << 20;
constexpr std::size_t kSumLine = 17;  // 16 hexadecimal digits and the newline

// FNV-1a: enough to tell a file cut short or changed by accident from the one written.
std::uint64_t Sum(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

std::string SumLine(std::string_view text) {
  char line[kSumLine + 1];
  // Zero-padded to 16 hexadecimal digits plus the newline, so the line is always kSumLine bytes: a
  // sum of 0x1a gives "000000000000001a\n".
  std::snprintf(line, sizeof line, "%016" PRIx64 "\n", Sum(text));
  return line;
}

// A string of any bytes, newlines too: its length, a colon, the bytes.
void Put(std::string& out, std::string_view text) {
  // The length prefix keeps a newline inside text from ending a field: "ab\ncd" becomes
  // "5:ab\ncd".
  out.append(std::to_string(text.size())).append(":").append(text);
}

// The variables fontconfig reads (its own, the locale's, the user's folders and desktop), sorted.
std::string Environment() {
  // Entries are whole "NAME=value" strings, so values count too; "LANG=" with its '=' does not
  // also match LANGUAGE. Sorting makes the text independent of environ's order.
  static constexpr std::string_view kPrefixes[] = {"FC_", "FONTCONFIG_", "XDG_", "LC_", "LANG=", "LANGUAGE=",
                                                   "HOME="};
  std::vector<std::string_view> kept;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry = *e;
    if (std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                    [&](std::string_view p) { return entry.substr(0, p.size()) == p; }))
      kept.push_back(entry);
  }
  std::sort(kept.begin(), kept.end());
  std::string text;
  for (const std::string_view entry : kept) Put(text, entry), text += '\n';
  return text;
}

class Cursor {
public:
  // Each method takes from the front of rest_; Literal and Number leave rest_ unchanged when they
  // fail.
  explicit Cursor(std::string_view text) : rest_(text) {}
  bool Literal(std::string_view literal) {
    if (rest_.substr(0, literal.size()) != literal) return false;
    rest_.remove_prefix(literal.size());
    return true;
  }
  std::optional<std::size_t> Number() {
    std::size_t n = 0, digits = 0;
    // At most 9 digits, so n stays below 10^9 without overflow; a tenth digit is left and the
    // following Literal fails.
    while (digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9' && digits < 9)
      n = n * 10 + static_cast<std::size_t>(rest_[digits++] - '0');
    if (digits == 0) return std::nullopt;
    rest_.remove_prefix(digits);
    return n;
  }
  std::optional<std::string_view> String() {
    const std::optional<std::size_t> size = Number();
    // Rejecting a size past the end stops substr from quietly returning fewer bytes.
    if (!size || !Literal(":") || *size > rest_.size()) return std::nullopt;
    const std::string_view text = rest_.substr(0, *size);
    rest_.remove_prefix(*size);
    return text;
  }
  std::optional<std::string_view> Line() {
    const std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    return line;
  }
  bool AtEnd() const { return rest_.empty(); }

private:
  std::string_view rest_;
};

// The whole file where it is one this program may have written, else nothing.
std::optional<std::string> ReadCacheFile(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link as the file itself, and O_NONBLOCK keeps a FIFO in its
  // place from blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            static_cast<std::uint64_t>(st.st_size) <= kLargestCache;
  if (ok) {
    // One byte beyond the size stat gave, so growth shows: with st_size 100 the buffer holds 101,
    // and reading 101 fails the check below.
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    // Stops at end of file or once the buffer is full.
    for (ssize_t n; got < text.size() && (n = ::read(fd, text.data() + got, text.size() - got)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    ok = ok && got == static_cast<std::size_t>(st.st_size);  // grown meanwhile: another writer's
    text.resize(got);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return text;
}

// The context line: the search's own and the environment's.
std::string ContextText(const std::string& context) {
  std::string text;
  // The same text is hashed into the file name and stored in the file, so two searches whose sums
  // collide are still told apart by ReadFaceCache's Literal.
  Put(text, context + "\n" + Environment());
  return text + "\n";
}

// The cache folder and the program's folder in it, made where missing; never the folders above,
// such as a home folder that is not there.
bool MakeFolders(const std::string& file) {
  // For ".../.cache/pitchgrid/chart-face-…", folder is ".../.cache/pitchgrid" and base
  // ".../.cache"; base is made first, each with mode 0700.
  const std::string folder = file.substr(0, file.rfind('/'));
  const std::string base = folder.substr(0, folder.rfind('/'));
  for (const std::string& f : {base, folder})
    if (::mkdir(f.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return true;
}

// The file of a search: its context and environment summed into the name.
std::string CachePath(const std::string& context) {
  const std::string folder = FaceCacheFolder();
  if (folder.empty()) return {};
  char name[64];
  // "/chart-face-" and 16 digits take 28 characters, well within name.
  std::snprintf(name, sizeof name, "/chart-face-%016" PRIx64, Sum(ContextText(context)));
  return folder + name;
}

// Keeps the folder small: the files of the 16 searches used last, and no temporary file a
// process ended before it could rename (an hour old).
void Prune(const std::string& folder) {
  constexpr std::size_t kKept = 16;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::pair<std::int64_t, std::string>> kept;
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat st;
    // AT_SYMLINK_NOFOLLOW makes a link fail S_ISREG, so links are neither kept nor removed.
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // Temporary files start with a dot, as WriteFaceCache names them, and so never match
    // "chart-face-" at position 0.
    if (name.rfind(".chart-face-", 0) == 0 && now - st.st_mtim.tv_sec > 3600)
      ::unlinkat(::dirfd(dir), name.c_str(), 0);
    else if (name.rfind("chart-face-", 0) == 0)
      kept.emplace_back(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, name);
  }
  if (kept.size() > kKept) {
    std::sort(kept.begin(), kept.end());
    // Times sort oldest first; with 20 files, i runs 0 to 3 and four are removed, leaving 16.
    for (std::size_t i = 0; i + kKept < kept.size(); ++i) ::unlinkat(::dirfd(dir), kept[i].second.c_str(), 0);
  }
  ::closedir(dir);
}

}  // namespace

std::string PathStamps(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) {
    struct stat st;
    char line[256];
    // A path that cannot be stat'ed records its errno, so one appearing later changes the text.
    if (::stat(path.c_str(), &st) != 0)
      std::snprintf(line, sizeof line, "e%d\n", errno);
    else
      std::snprintf(line, sizeof line, "d%" PRIu64 " i%" PRIu64 " m%o s%" PRId64 " t%" PRId64 ".%09ld c%" PRId64 ".%09ld\n",
                    static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    static_cast<unsigned>(st.st_mode), static_cast<std::int64_t>(st.st_size),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                    static_cast<std::int64_t>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    text += line;
  }
  return text;
}

std::string FaceCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // Only an absolute value is used; a relative one falls through to HOME.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/pitchgrid";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/pitchgrid";
  return {};
}

std::optional<CachedFace> ReadFaceCache(const std::string& context) {
  const std::string path = CachePath(context);
  if (path.empty()) return std::nullopt;
  const std::optional<std::string> file = ReadCacheFile(path);
  if (!file || file->size() < kSumLine) return std::nullopt;
  // The body is everything but the last 17 bytes, which must be its sum line.
  const std::string_view body = std::string_view(*file).substr(0, file->size() - kSumLine);
  if (file->compare(body.size(), kSumLine, SumLine(body)) != 0) return std::nullopt;

  Cursor c(body);
  // The context text is built from the current environment, so a changed variable fails here.
  if (!c.Literal(kHeader) || !c.Literal(ContextText(context))) return std::nullopt;
  const std::optional<std::size_t> count = c.Number();
  if (!count || !c.Literal("\n")) return std::nullopt;
  std::vector<std::string> paths;
  std::string stamps;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::optional<std::string_view> name = c.String();
    std::optional<std::string_view> stamp;
    // Each iteration uses up at least four bytes or fails, so a large count cannot outrun the
    // file.
    if (!name || !c.Literal(" ") || !(stamp = c.Line())) return std::nullopt;
    paths.emplace_back(*name);
    stamps.append(*stamp).append("\n");
  }
  CachedFace face;
  const std::optional<std::size_t> index = c.Number();
  std::optional<std::string_view> family, font;
  if (!index || !c.Literal(" ") || !(family = c.String()) || !c.Literal(" ") || !(font = c.String()) ||
      !c.Literal("\n") || !c.AtEnd())
    return std::nullopt;
  // Every kept path is stat'ed again; any differing field means the face must be found anew.
  if (PathStamps(paths) != stamps) return std::nullopt;
  return CachedFace{std::string(*family), std::string(*font), static_cast<int>(*index)};
}

void WriteFaceCache(const std::string& context, const std::vector<std::string>& paths, const std::string& stamps,
                    const CachedFace& face) {
  const std::string path = CachePath(context);
  if (path.empty() || !MakeFolders(path)) return;
  std::string text(kHeader);
  text += ContextText(context);
  text += std::to_string(paths.size()) + "\n";
  std::string_view stamp_lines = stamps;
  for (const std::string& p : paths) {
    const std::size_t end = stamp_lines.find('\n');
    // A path with no stamp line left writes nothing; surplus stamp lines are ignored.
    if (end == std::string_view::npos) return;
    Put(text, p);
    text.append(" ").append(stamp_lines.substr(0, end + 1));
    stamp_lines.remove_prefix(end + 1);
  }
  text += std::to_string(face.index) + " ";
  Put(text, face.family);
  text += " ";
  Put(text, face.file);
  text += "\n";
  // The sum covers everything before it, matching the body ReadFaceCache checks.
  text += SumLine(text);

  // In the same folder as the target, so rename replaces it in one step; for "chart-face-X" this
  // gives ".chart-face-X.XXXXXX".
  std::string temporary = path.substr(0, path.rfind('/') + 1) + "." + path.substr(path.rfind('/') + 1) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes also ends the loop, so it cannot spin.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Any failed step removes the temporary file; otherwise rename replaces the old cache file in
  // one step.
  if (::close(fd) != 0 || done != text.size() || ::rename(temporary.c_str(), path.c_str()) != 0)
    ::unlink(temporary.c_str());
  // Runs whether or not this write succeeded.
  Prune(path.substr(0, path.rfind('/')));
}

}  // namespace chart
