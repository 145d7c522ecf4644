#include "drawing/font_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>

#include "parameters/errors.h"

namespace chart {
namespace {

// Deeper than any font tree; also ends a loop of linked folders that the set below misses.
constexpr int kDeepest = 32;

const char* KindName(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "neither a file nor a folder";
}

class Walk {
public:
  explicit Walk(const std::function<bool(const std::string&)>& cached) : cached_(&cached) {}

  std::vector<std::string> walked;

  // below: the folder's folders are walked too; files: its files are checked.
  void Folder(const std::string& path, bool below, bool files, int depth) {
    walked.push_back(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // missing or unreadable: fontconfig passes it over too
    struct stat st;
    if (::fstat(fd, &st) != 0 || !seen_.insert({st.st_dev, st.st_ino}).second || depth > kDeepest) {
      ::close(fd);
      return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return;
    }
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat inner;
      if (::fstatat(::dirfd(dir), name.c_str(), &inner, 0) != 0) continue;  // a link to nothing
      if (S_ISDIR(inner.st_mode)) {
        if (below) folders.push_back(path + "/" + name);
      } else if (files && !S_ISREG(inner.st_mode)) {
        ::closedir(dir);
        throw ChartError("The font folder \"" + path + "\" holds \"" + name + "\", which is not a regular file (" +
                             KindName(inner.st_mode) + "): fontconfig would wait on it or read it without end",
                         ChartError::Kind::FontConfiguration);
      }
    }
    ::closedir(dir);
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) Folder(folder, below, !(*cached_)(folder), depth + 1);
  }

private:
  const std::function<bool(const std::string&)>* cached_;
  std::set<std::pair<dev_t, ino_t>> seen_;
};

}  // namespace

std::vector<std::string> CheckFontFolders(const std::vector<std::string>& font_folders,
                                          const std::vector<std::string>& cache_folders,
                                          const std::function<bool(const std::string&)>& cached) {
  Walk walk(cached);
  // The caches first: telling whether a font folder's cache is valid opens them.
  for (const std::string& folder : cache_folders) walk.Folder(folder, false, true, 0);
  for (const std::string& folder : font_folders) walk.Folder(folder, true, !cached(folder), 0);
  return walk.walked;
}

}  // namespace chart
