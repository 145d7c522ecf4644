// The chart face kept between runs: found again whenever anything it was found from changed, and
// never taken from a cache file that is damaged or not what this program writes.
#include "drawing/face_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "drawing/text.h"
#include "parameters/errors.h"
#include "temp_folder.h"

namespace chart {
namespace {

namespace fs = std::filesystem;

class FaceCache : public TempFolderTest {
protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    setenv("XDG_CACHE_HOME", PathOf("cache").c_str(), 1);
    fs::create_directories(dir_ / "conf.d");
    std::ofstream(dir_ / "fonts.conf") << "<fontconfig/>";
    std::ofstream(dir_ / "conf.d" / "50-rules.conf") << "<fontconfig>rules</fontconfig>";
    paths_ = {PathOf("fonts.conf"), PathOf("conf.d"), PathOf("conf.d/50-rules.conf"), PathOf("not yet")};
  }
  void Keep(const std::string& context = "context") { WriteFaceCache(context, paths_, PathStamps(paths_), kFace); }

  // The files kept in the cache folder, hidden ones too.
  std::vector<std::string> Kept() const {
    std::vector<std::string> names;
    if (fs::exists(FaceCacheFolder()))
      for (const auto& e : fs::directory_iterator(FaceCacheFolder())) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  const CachedFace kFace{"Some Family", "/fonts/some face.ttc", 2};
  std::vector<std::string> paths_;
};

TEST_F(FaceCache, KeptFaceIsReadBackWhileNothingChanged) {
  EXPECT_FALSE(ReadFaceCache("context"));
  Keep();
  EXPECT_EQ(FaceCacheFolder(), PathOf("cache/pitchgrid"));
  ASSERT_EQ(Kept().size(), 1u);
  EXPECT_EQ(fs::path(Kept()[0]).filename().string().rfind("chart-face-", 0), 0u);
  const std::optional<CachedFace> face = ReadFaceCache("context");
  ASSERT_TRUE(face);
  EXPECT_EQ(face->family, kFace.family);
  EXPECT_EQ(face->file, kFace.file);
  EXPECT_EQ(face->index, kFace.index);
}

// Each change to what the face was found from, and each damage to the cache file, leaves nothing
// kept: the face is then found again.
TEST_F(FaceCache, AnyChangeOrDamageIsAMiss) {
  std::string cache;
  const auto flip_byte = [&](std::size_t from_end) {
    std::fstream f(cache, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(-static_cast<std::streamoff>(from_end), std::ios::end);
    const char c = static_cast<char>(f.get());
    f.seekp(-static_cast<std::streamoff>(from_end), std::ios::end);
    f.put(static_cast<char>(c ^ 1));
  };
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"a file rewritten with as many bytes",
       [&] { std::ofstream(PathOf("conf.d/50-rules.conf")) << "<fontconfig>RULES</fontconfig>"; }},
      {"a file added to a folder", [&] { std::ofstream(PathOf("conf.d/60-more.conf")) << "<fontconfig/>"; }},
      {"a file removed", [&] { fs::remove(PathOf("conf.d/50-rules.conf")); }},
      {"a missing file made", [&] { std::ofstream(PathOf("not yet")) << ""; }},
      {"permissions changed", [&] { ::chmod(PathOf("fonts.conf").c_str(), 0); }},
      {"a file replaced by a link to it", [&] {
         fs::rename(PathOf("fonts.conf"), PathOf("real.conf"));
         fs::create_symlink(PathOf("real.conf"), PathOf("fonts.conf"));
       }},
      {"another context", [&] { fs::rename(cache, FaceCacheFolder() + "/a"), Keep("other context"), fs::rename(Kept()[1], cache); }},
      {"the environment fontconfig reads", [&] { setenv("LC_ALL", "xx_XX.UTF-8", 1); }},
      {"the cache cut short", [&] { fs::resize_file(cache, fs::file_size(cache) - 30); }},
      {"a byte of the face changed", [&] { flip_byte(20); }},
      {"a byte of the sum changed", [&] { flip_byte(2); }},
      {"the cache a FIFO", [&] { fs::remove(cache), ::mkfifo(cache.c_str(), 0600); }},
      {"the cache a link to a kept face", [&] {
         fs::rename(cache, cache + ".real");
         fs::create_symlink(cache + ".real", cache);
       }},
      {"the cache a folder", [&] { fs::remove(cache), fs::create_directory(cache); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Keep();
    ASSERT_TRUE(ReadFaceCache("context"));
    cache = Kept()[0];
    c.change();
    EXPECT_FALSE(ReadFaceCache("context"));
    unsetenv("LC_ALL");
    TearDown();
  }
}

// Searches used in turn keep a file each; the folder keeps the 16 written last, and a temporary
// file left by a process that ended before its rename goes once it is an hour old.
TEST_F(FaceCache, EachSearchKeepsItsOwnFileAndTheFolderStaysSmall) {
  Keep("first");
  Keep("second");
  EXPECT_TRUE(ReadFaceCache("first"));
  EXPECT_TRUE(ReadFaceCache("second"));
  const std::string left = FaceCacheFolder() + "/.chart-face-0123456789abcdef.Xy12Zq";
  std::ofstream(left) << "cut short";
  fs::last_write_time(left, fs::file_time_type::clock::now() - std::chrono::hours(2));
  const std::string recent = FaceCacheFolder() + "/.chart-face-0123456789abcdef.Ab34Cd";
  std::ofstream(recent) << "being written";
  for (int i = 0; i < 20; ++i) Keep("search " + std::to_string(i));
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_EQ(Kept().size(), 16u + 1);  // and the recent temporary file
  EXPECT_FALSE(ReadFaceCache("first"));
  EXPECT_TRUE(ReadFaceCache("search 19"));
}

// Where the cache folder cannot be made, nothing is kept and nothing fails; the folders above the
// cache folder (a home folder that is missing) are never made.
TEST_F(FaceCache, AFolderThatCannotBeMadeKeepsNothing) {
  std::ofstream(PathOf("cache")) << "a file where the folder would be";
  Keep();
  EXPECT_FALSE(ReadFaceCache("context"));
  setenv("XDG_CACHE_HOME", PathOf("missing/cache").c_str(), 1);
  Keep();
  EXPECT_FALSE(ReadFaceCache("context"));
  EXPECT_FALSE(fs::exists(PathOf("missing")));
}

// The face found in a fresh process under this configuration, as "family|index", or the error.
std::string FaceInChild() {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string said;
    try {
      said = ChartFace().family + "|" + std::to_string(ChartFace().index);
    } catch (const ChartError& e) {
      said = e.what();
    }
    if (::write(fds[1], said.data(), said.size()) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char buffer[1024];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return said;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each change to the configuration or the font folders, one after the other, finds what fontconfig
// finds under the changed configuration, though the face found before was kept: the kept face is
// taken only while nothing it was found from changed.
TEST_F(FaceCache, AChangeFindsTheFaceAgain) {
  const std::string real = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  if (!fs::exists(real)) GTEST_SKIP() << "needs the chart font";
  fs::create_directories(dir_ / "fonts");
  fs::create_symlink(real, dir_ / "fonts" / "wqy-zenhei.ttc");
  std::ofstream(PathOf("fonts.conf")) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << PathOf("fonts")
                                      << "</dir><cachedir>" << PathOf("fc-cache") << "</cachedir><include>"
                                      << PathOf("conf.d") << "</include></fontconfig>\n";
  fs::remove(PathOf("conf.d/50-rules.conf"));
  setenv("FONTCONFIG_FILE", PathOf("fonts.conf").c_str(), 1);
  const auto rules = [&](const std::string& text) {
    std::ofstream(PathOf("conf.d/50-rules.conf")) << "<?xml version=\"1.0\"?>\n<fontconfig>" << text << "</fontconfig>\n";
  };
  const std::string prefer = "<alias binding=\"strong\"><family>WenQuanYi Zen Hei</family><prefer><family>";
  const std::string prefer_end = "</family></prefer></alias>";
  const struct {
    const char* name;
    std::function<void()> change;
    const char* face;
  } steps[] = {
      {"as installed", [] {}, "WenQuanYi Zen Hei|0"},
      {"another face preferred", [&] { rules(prefer + "WenQuanYi Zen Hei Sharp" + prefer_end); }, "WenQuanYi Zen Hei Sharp|2"},
      {"the preference taken back", [&] { rules(""); }, "WenQuanYi Zen Hei|0"},
      {"the preference in a file of its own", [&] {
         std::ofstream(PathOf("conf.d/60-mono.conf"))
             << "<?xml version=\"1.0\"?>\n<fontconfig>" << prefer << "WenQuanYi Zen Hei Mono" << prefer_end << "</fontconfig>\n";
       }, "WenQuanYi Zen Hei Mono|1"},
      {"that file removed", [&] { fs::remove(PathOf("conf.d/60-mono.conf")); }, "WenQuanYi Zen Hei|0"},
      {"the face gone from its folder", [&] { fs::remove(dir_ / "fonts" / "wqy-zenhei.ttc"); },
       "No installed font can draw the chart text: it needs a scalable face with the digits, \"LPI\" and the Chinese "
       "characters of the chart. Install the package fonts-wqy-zenhei."},
      {"the face back", [&] { fs::create_symlink(real, dir_ / "fonts" / "wqy-zenhei.ttc"); }, "WenQuanYi Zen Hei|0"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const std::vector<std::string> files = Kept();
    const std::string kept_before = files.size() == 1 ? Read(files[0]) : "";
    step.change();
    EXPECT_EQ(FaceInChild(), step.face);
    // Again, once fontconfig has written its own caches: now from the face kept where one is.
    EXPECT_EQ(FaceInChild(), step.face);
    EXPECT_EQ(FaceInChild(), step.face);
    if (&step != steps && std::string(step.face) == "WenQuanYi Zen Hei|0") {
      ASSERT_EQ(Kept().size(), 1u);
      EXPECT_FALSE(Read(Kept()[0]).empty());
      EXPECT_NE(Read(Kept()[0]), kept_before);
    }
  }
  unsetenv("FONTCONFIG_FILE");
}

}  // namespace
}  // namespace chart
