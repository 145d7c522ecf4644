#include "drawing/font_config.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <cstring>
#include <string_view>
#include <vector>

#include "parameters/errors.h"

namespace chart {
namespace {

// Anything that cannot be read for certain: the whole configuration decides then.
struct Unsure {};

constexpr std::size_t kLargestFile = std::size_t{1} << 20;
constexpr int kDeepestInclude = 16;
// Where fontconfig looks for a file named by a relative path (FONTCONFIG_PATH aside).
constexpr std::string_view kConfigFolder = "/etc/fonts";

// ---------------------------------------------------------------------------------------------
// Just enough XML: elements, their attributes and text, with comments, processing instructions
// and a plain DOCTYPE passed over. Anything else is Unsure.
// ---------------------------------------------------------------------------------------------

struct Element {
  std::string name;
  std::string_view tag;    // the start tag, for its attributes
  std::string_view whole;  // the element's text, start tag to end tag
  std::string_view inner;  // between the tags; empty for <x/>
};

// Past the markup at `at` that is no element (comment, processing instruction, DOCTYPE, CDATA),
// or `at` itself where an element or end tag begins.
std::size_t SkipMarkup(std::string_view text, std::size_t at) {
  const auto past = [&](std::string_view end) {
    const std::size_t found = text.find(end, at);
    if (found == std::string_view::npos) throw Unsure{};
    return found + end.size();
  };
  if (text.compare(at, 4, "<!--") == 0) return past("-->");
  if (text.compare(at, 9, "<![CDATA[") == 0) return past("]]>");
  if (text.compare(at, 2, "<?") == 0) return past("?>");
  if (text.compare(at, 2, "<!") == 0) {
    const std::size_t end = past(">");
    if (text.substr(at, end - at).find('[') != std::string_view::npos) throw Unsure{};  // an internal subset
    return end;
  }
  return at;
}

// The end of the tag that starts at `at`, quotes heeded: the position of its '>'.
std::size_t TagEnd(std::string_view text, std::size_t at) {
  char quote = 0;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (quote) {
      if (text[i] == quote) quote = 0;
    } else if (text[i] == '"' || text[i] == '\'') {
      quote = text[i];
    } else if (text[i] == '>') {
      return i;
    }
  }
  throw Unsure{};
}

// The elements directly inside text, in order.
std::vector<Element> Children(std::string_view text) {
  std::vector<Element> children;
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    if (const std::size_t skipped = SkipMarkup(text, at); skipped != at) {
      at = skipped;
      continue;
    }
    if (text.compare(at, 2, "</") == 0) throw Unsure{};  // an end tag without its start
    Element e;
    const std::size_t tag_end = TagEnd(text, at);
    e.tag = text.substr(at, tag_end + 1 - at);
    const std::size_t name_end = e.tag.find_first_of(" \t\r\n/>");
    e.name = std::string(e.tag.substr(1, name_end - 1));
    if (e.tag[e.tag.size() - 2] == '/') {
      e.whole = e.tag;
      children.push_back(std::move(e));
      at = tag_end + 1;
      continue;
    }
    // The matching end tag: elements inside are counted, whatever their names.
    int depth = 1;
    std::size_t i = tag_end + 1;
    while (depth > 0) {
      i = text.find('<', i);
      if (i == std::string_view::npos) throw Unsure{};
      if (const std::size_t skipped = SkipMarkup(text, i); skipped != i) {
        i = skipped;
        continue;
      }
      const std::size_t end = TagEnd(text, i);
      if (text[i + 1] == '/') --depth;
      else if (text[end - 1] != '/') ++depth;
      if (depth == 0) {
        e.inner = text.substr(tag_end + 1, i - tag_end - 1);
        e.whole = text.substr(at, end + 1 - at);
      }
      i = end + 1;
    }
    at = i;
    children.push_back(std::move(e));
  }
  return children;
}

std::optional<std::string> Attribute(std::string_view tag, std::string_view name) {
  for (std::size_t at = 0; (at = tag.find(name, at)) != std::string_view::npos; at += name.size()) {
    const bool starts = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' || tag[at - 1] == '\r');
    std::size_t i = at + name.size();
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
    if (!starts || i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) throw Unsure{};
    const std::size_t end = tag.find(tag[i], i + 1);
    if (end == std::string_view::npos) throw Unsure{};
    return std::string(tag.substr(i + 1, end - i - 1));
  }
  return std::nullopt;
}

// An element's text, its entities read; Unsure where it holds markup.
std::string Text(std::string_view inner) {
  if (inner.find('<') != std::string_view::npos) throw Unsure{};
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string text;
  for (std::size_t i = 0; i < inner.size();) {
    if (inner[i] != '&') {
      text += inner[i++];
      continue;
    }
    const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                     [&](const auto& e) { return inner.compare(i, e.first.size(), e.first) == 0; });
    if (entity == std::end(kEntities)) throw Unsure{};
    text += entity->second;
    i += entity->first.size();
  }
  return text;
}

// Family names as fontconfig compares them: blanks and ASCII case ignored.
std::string FamilyKey(std::string_view family) {
  std::string key;
  for (char c : family)
    if (c != ' ') key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return key;
}

// ---------------------------------------------------------------------------------------------
// The configuration's files, as fontconfig finds them
// ---------------------------------------------------------------------------------------------

enum class PathKind { Missing, File, Folder };

PathKind KindOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return PathKind::Missing;
    throw Unsure{};
  }
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  if (S_ISREG(st.st_mode)) return PathKind::File;
  throw Unsure{};
}

// Read without waiting, so a FIFO in the configuration's place is never waited on.
std::string ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Unsure{};
  std::string text;
  char buffer[16384];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() > kLargestFile) {
      ::close(fd);
      throw Unsure{};
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The files of an included folder that fontconfig reads: those named [0-9]*.conf, sorted by bytes.
std::vector<std::string> ConfigFilesIn(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) throw Unsure{};
  std::vector<std::string> files;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() > 5 && name[0] >= '0' && name[0] <= '9' && name.substr(name.size() - 5) == ".conf")
      files.push_back(folder + "/" + std::string(name));
  }
  ::closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

std::optional<std::string> Home() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return std::string(home);
}

// ---------------------------------------------------------------------------------------------
// Every file fontconfig will open for its configuration, checked before it does
// ---------------------------------------------------------------------------------------------

[[noreturn]] void NotRegular(const std::string& path, const std::string& why) {
  throw ChartError("The font configuration file \"" + path + "\" is not a regular file (" + why +
                       "): fontconfig would wait on it or read it without end",
                   ChartError::Kind::FontConfiguration);
}

std::string KindName(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// The folders a relative name is looked for in, as fontconfig looks: FONTCONFIG_PATH's, then its own.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  if (const char* path = std::getenv("FONTCONFIG_PATH")) {
    std::string_view rest = path;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      if (colon != 0) folders.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  folders.emplace_back(kConfigFolder);
  return folders;
}

std::string WithSysroot(const std::string& path) {
  const char* sysroot = std::getenv("FONTCONFIG_SYSROOT");
  if (!sysroot || !*sysroot || path.rfind(sysroot, 0) == 0) return path;
  return std::string(sysroot) + path;
}

// Walks the configuration as fontconfig will read it, over more than the Reader takes: includes
// are found by their tags alone, so a file the Reader cannot be sure of is still walked. Every
// name looked at is kept, so that a change to any of them shows.
class ConfigWalk {
public:
  std::vector<std::string> looked_at;

  void Main() {
    const char* named = std::getenv("FONTCONFIG_FILE");
    const std::string name = named && *named ? named : "fonts.conf";
    Named(name, kConfigFolder, true);
  }

private:
  // A name as an <include> or FONTCONFIG_FILE gives it; every place it may be found is checked.
  void Named(const std::string& name, std::string_view including_folder, bool first_found_only) {
    if (name[0] == '/') {
      Path(WithSysroot(name));
      return;
    }
    if (name[0] == '~') {
      if (const std::optional<std::string> home = Home()) Path(WithSysroot(*home + name.substr(1)));
      return;
    }
    std::vector<std::string> folders = SearchFolders();
    if (std::find(folders.begin(), folders.end(), including_folder) == folders.end())
      folders.emplace_back(including_folder);
    for (const std::string& folder : folders) {
      const std::string path = WithSysroot(folder + "/" + name);
      if (Path(path) && first_found_only) return;
    }
  }

  // True where something is there. A folder stands for its files, as in an <include>.
  bool Path(const std::string& path) {
    if (looked_at.size() >= kMostPaths || depth_ > kDeepestInclude) return false;
    looked_at.push_back(path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    ++depth_;
    if (S_ISDIR(st.st_mode)) {
      for (const std::string& file : FilesIn(path)) Path(file);
    } else if (S_ISREG(st.st_mode)) {
      File(path);
    } else {
      NotRegular(path, KindName(st.st_mode));
    }
    --depth_;
    return true;
  }

  // Opened without waiting and checked again once open, for a file swapped since its stat.
  void File(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;  // fontconfig cannot open it either
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      NotRegular(path, KindName(st.st_mode));
    }
    std::string text;
    char buffer[16384];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0 && text.size() <= kLargestFile;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const std::string folder = path.substr(0, path.rfind('/'));
    for (const auto& [tag, name] : Includes(text)) Include(tag, name, folder);
  }

  void Include(std::string_view tag, const std::string& name, const std::string& folder) {
    if (name.empty()) return;
    std::optional<std::string> prefix;
    try {
      prefix = Attribute(tag, "prefix");
    } catch (const Unsure&) {
    }
    if (prefix == "xdg") {
      const char* xdg = std::getenv("XDG_CONFIG_HOME");
      const std::optional<std::string> home = Home();
      if (xdg && *xdg) Path(WithSysroot(std::string(xdg) + "/" + name));
      else if (home) Path(WithSysroot(*home + "/.config/" + name));
      return;
    }
    Named(name, folder, false);
  }

  // The <include> elements of a file, comments passed over; what cannot be read is left out.
  static std::vector<std::pair<std::string_view, std::string>> Includes(std::string_view text) {
    std::vector<std::pair<std::string_view, std::string>> found;
    for (std::size_t at = 0; (at = text.find('<', at)) != std::string_view::npos;) {
      if (text.compare(at, 4, "<!--") == 0) {
        const std::size_t end = text.find("-->", at);
        if (end == std::string_view::npos) break;
        at = end + 3;
        continue;
      }
      if (text.compare(at, 8, "<include") != 0 || (at + 8 < text.size() && !std::strchr(" \t\r\n>", text[at + 8]))) {
        ++at;
        continue;
      }
      const std::size_t tag_end = text.find('>', at);
      const std::size_t close = text.find("</include", at);
      if (tag_end == std::string_view::npos || close == std::string_view::npos || close < tag_end) break;
      std::string name;
      try {
        name = Text(text.substr(tag_end + 1, close - tag_end - 1));
      } catch (const Unsure&) {
      }
      const std::size_t first = name.find_first_not_of(" \t\r\n");
      const std::size_t last = name.find_last_not_of(" \t\r\n");
      name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
      found.emplace_back(text.substr(at, tag_end + 1 - at), name);
      at = close;
    }
    return found;
  }

  // The files of a folder fontconfig reads, as it names them; none where it cannot be listed.
  static std::vector<std::string> FilesIn(const std::string& folder) {
    try {
      return ConfigFilesIn(folder);
    } catch (const Unsure&) {
      return {};
    }
  }

  static constexpr std::size_t kMostPaths = 4096;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The rules, and which of them a pattern for the family can meet
// ---------------------------------------------------------------------------------------------

struct Piece {
  std::string text;
  bool alias = false;
  std::vector<std::string> tested;  // an alias: the families it stands for
  std::vector<std::string> gives;   // the families it (or a rule) may put in the pattern
};

class Reader {
public:
  void File(const std::string& path, int depth) {
    if (depth > kDeepestInclude) throw Unsure{};
    const std::string text = ReadFile(path);
    std::optional<Element> root;
    for (Element& e : Children(text)) {
      if (e.name != "fontconfig" || root) throw Unsure{};
      root = std::move(e);
    }
    if (!root) throw Unsure{};
    for (const Element& e : Children(root->inner)) Take(e, depth);
  }

  std::vector<Piece> pieces;

private:
  void Take(const Element& e, int depth) {
    if (e.name == "include") return Include(e, depth);
    if (e.name == "description" || e.name.rfind("its:", 0) == 0) return;
    if (e.name == "match") {
      const std::optional<std::string> target = Attribute(e.tag, "target");
      if (target == "font") return;  // how a found face is drawn: not which is found
      return Rule(e);
    }
    if (e.name == "alias") return Alias(e);
    if (e.name == "dir" || e.name == "cachedir" || e.name == "remap-dir") CheckFolder(e);
    pieces.push_back({std::string(e.whole), false, {}, {}});
  }

  // A folder named from memory must mean what it meant in its file.
  static void CheckFolder(const Element& e) {
    const std::optional<std::string> prefix = Attribute(e.tag, "prefix");
    if (prefix == "xdg") return;
    const std::string path = Text(e.inner);
    if (prefix || path.empty() || (path[0] != '/' && path[0] != '~')) throw Unsure{};
  }

  void Rule(const Element& e) {
    Piece piece{std::string(e.whole), false, {}, {}};
    for (const Element& part : Children(e.inner)) {
      if (part.name != "edit" && part.name != "test") continue;
      // A family copied from another value could be any family.
      if (part.name == "edit" && Attribute(part.tag, "name") == "family" &&
          part.inner.find("<name") != std::string_view::npos)
        throw Unsure{};
      Strings(part.inner, piece.gives);
    }
    pieces.push_back(std::move(piece));
  }

  // Every <string> inside text, at any depth.
  static void Strings(std::string_view text, std::vector<std::string>& out) {
    for (const Element& e : Children(text)) {
      if (e.name == "string") out.push_back(FamilyKey(Text(e.inner)));
      else Strings(e.inner, out);
    }
  }

  void Alias(const Element& e) {
    Piece piece{std::string(e.whole), true, {}, {}};
    for (const Element& part : Children(e.inner)) {
      if (part.name == "family") piece.tested.push_back(FamilyKey(Text(part.inner)));
      if (part.name != "prefer" && part.name != "accept" && part.name != "default") continue;
      for (const Element& family : Children(part.inner))
        if (family.name == "family") piece.gives.push_back(FamilyKey(Text(family.inner)));
    }
    pieces.push_back(std::move(piece));
  }

  void Include(const Element& e, int depth) {
    const std::string name = Text(e.inner);
    const bool ignore_missing = Attribute(e.tag, "ignore_missing") == "yes";
    const std::optional<std::string> prefix = Attribute(e.tag, "prefix");
    std::string path;
    if (prefix == "xdg") {
      const char* xdg = std::getenv("XDG_CONFIG_HOME");
      const std::optional<std::string> home = Home();
      if (!xdg && !home) return;  // fontconfig passes the element over
      path = (xdg ? std::string(xdg) : *home + "/.config") + "/" + name;
    } else if (prefix || name.empty()) {
      throw Unsure{};
    } else if (name[0] == '~') {
      const std::optional<std::string> home = Home();
      if (!home) {
        if (ignore_missing) return;
        throw Unsure{};
      }
      path = *home + name.substr(1);
    } else {
      path = name[0] == '/' ? name : std::string(kConfigFolder) + "/" + name;
    }
    switch (KindOf(path)) {
      case PathKind::Missing:
        if (!ignore_missing) throw Unsure{};
        return;
      case PathKind::File: return File(path, depth + 1);
      case PathKind::Folder:
        for (const std::string& file : ConfigFilesIn(path)) {
          const PathKind kind = KindOf(file);
          if (kind == PathKind::Folder) throw Unsure{};
          if (kind == PathKind::File) File(file, depth + 1);
        }
        return;
    }
  }
};

// The aliases a pattern for family can meet: those of a family it holds or may come to hold
// through a rule or another such alias.
std::string Assemble(const std::vector<Piece>& pieces, const std::string& family) {
  std::set<std::string> reachable{FamilyKey(family)};
  for (const Piece& p : pieces)
    if (!p.alias) reachable.insert(p.gives.begin(), p.gives.end());
  std::vector<bool> kept(pieces.size());
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const Piece& p = pieces[i];
      if (!p.alias || kept[i]) continue;
      if (std::none_of(p.tested.begin(), p.tested.end(), [&](const std::string& f) { return reachable.count(f); }))
        continue;
      kept[i] = grew = true;
      reachable.insert(p.gives.begin(), p.gives.end());
    }
  }
  std::string text = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (!pieces[i].alias || kept[i]) text.append(pieces[i].text).append("\n");
  return text + "</fontconfig>\n";
}

}  // namespace

std::vector<std::string> FontConfigFiles() {
  ConfigWalk walk;
  walk.Main();
  return walk.looked_at;
}

std::string FontConfigFor(const std::string& family) {
  if (std::getenv("FONTCONFIG_PATH") || std::getenv("FONTCONFIG_SYSROOT")) return {};
  const char* named = std::getenv("FONTCONFIG_FILE");
  const std::string file = named ? named : std::string(kConfigFolder) + "/fonts.conf";
  if (file.empty() || file.front() != '/') return {};
  try {
    Reader reader;
    reader.File(file, 0);
    return Assemble(reader.pieces, family);
  } catch (const Unsure&) {
    return {};
  }
}

}  // namespace chart
