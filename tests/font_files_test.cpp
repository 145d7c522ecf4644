// The files fontconfig reads: which of an included folder's files count, and what is refused
// before fontconfig would wait on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "drawing/font_config.h"
#include "drawing/text.h"
#include "parameters/errors.h"
#include "temp_folder.h"

namespace chart {
namespace {

namespace fs = std::filesystem;

const std::string kFonts = "/usr/share/fonts/truetype/wqy";

class FontFiles : public TempFolderTest {
protected:
  // fonts.conf naming the folder of fonts, the cache folder and the included folder conf.d.
  void Configure(const std::string& fonts) {
    fs::create_directories(dir_ / "conf.d");
    std::ofstream(dir_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << fonts << "</dir><cachedir>"
                                       << PathOf("cache") << "</cachedir><include>" << PathOf("conf.d")
                                       << "</include></fontconfig>\n";
  }
};

// An alias that names the file it stands in, so the narrow configuration shows which files it read.
std::string AliasNaming(const std::string& name) {
  return "<?xml version=\"1.0\"?>\n<fontconfig><alias><family>WenQuanYi Zen Hei</family><prefer><family>from " + name +
         "</family></prefer></alias></fontconfig>\n";
}

// fontconfig reads an included folder's files named [0-9]*.conf and no others, in byte order.
TEST_F(FontFiles, AnIncludedFolderCountsItsNumberedConfFilesOnly) {
  Configure(kFonts);
  const struct {
    const char* name;
    bool read;
  } files[] = {{"50-rules.conf", true}, {"0.conf", true},       {"9z.conf", true},    {"rules.conf", false},
               {"a50.conf", false},     {"50-x.conf.bak", false}, {".conf", false}, {"5conf", false}};
  for (const auto& f : files) std::ofstream(dir_ / "conf.d" / f.name) << AliasNaming(f.name);
  setenv("FONTCONFIG_FILE", PathOf("fonts.conf").c_str(), 1);
  const std::string text = FontConfigFor("WenQuanYi Zen Hei");
  const std::vector<std::string> looked_at = FontConfigFiles();
  unsetenv("FONTCONFIG_FILE");
  ASSERT_FALSE(text.empty());
  for (const auto& f : files) {
    EXPECT_EQ(text.find("from " + std::string(f.name) + "<") != std::string::npos, f.read) << f.name;
    EXPECT_EQ(std::count(looked_at.begin(), looked_at.end(), PathOf("conf.d/") + f.name), f.read) << f.name;
  }
  EXPECT_LT(text.find("from 0.conf"), text.find("from 50-rules.conf"));
  EXPECT_LT(text.find("from 50-rules.conf"), text.find("from 9z.conf"));
}

struct Outcome {
  bool finished = false;
  int status = -1;
  std::string error;
};

// body in a child process, given `seconds` before it is killed: a hang fails, never blocks.
Outcome InChild(const std::function<void()>& body, int seconds) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    ::dup2(pipe_fds[1], 2);
    body();
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) break;
    char buffer[4096];
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) {
      outcome.finished = true;
      break;
    }
    outcome.error.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  if (!outcome.finished) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (outcome.finished && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
}

// The name fontconfig gives the cache of a font folder on a 64-bit little-endian machine.
std::string CacheName(const std::string& folder) {
  FILE* md5 = ::popen(("printf %s '" + folder + "' | md5sum").c_str(), "r");
  char digest[33] = {};
  EXPECT_EQ(std::fread(digest, 1, 32, md5), 32u);
  ::pclose(md5);
  return std::string(digest) + "-le64.cache-8";
}

// Finds the chart face; on an error, prints it and ends with 3.
void FindFace() {
  try {
    TextHeight(Font{10, 96});
  } catch (const ChartError& e) {
    std::fprintf(stderr, "%s|%d", e.what(), static_cast<int>(e.kind()));
    std::fflush(stderr);
    ::_exit(3);
  }
}

// A FIFO anywhere fontconfig reads (its main file, an included file, a numbered file of an
// included folder, a font folder without a valid cache, whose fonts it opens, or a cache folder)
// is refused by name before fontconfig sees it; a FIFO in an included folder under a name
// fontconfig passes over is not.
TEST_F(FontFiles, AFifoWhereFontconfigReadsIsRefusedNotWaitedOn) {
  if (!fs::exists(kFonts + "/wqy-zenhei.ttc")) GTEST_SKIP() << "needs the chart font";
  const struct {
    const char* name;
    const char* fifo;     // made in the test's folder
    const char* include;  // written into conf.d/50-include.conf when not empty
    bool refused;
  } cases[] = {
      {"the main file", "main.conf", "", true},
      {"an included file", "included.conf", "included.conf", true},
      {"a numbered file of an included folder", "conf.d/60-fifo.conf", "", true},
      {"a font in a font folder without a valid cache", "fonts/a-font.ttf", "", true},
      {"the font folder's cache", "cache/*", "", true},
      {"an unnumbered file of an included folder", "conf.d/fifo.conf", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fs::create_directories(dir_ / "fonts");
    fs::create_directories(dir_ / "cache");
    fs::create_symlink(kFonts + "/wqy-zenhei.ttc", dir_ / "fonts" / "wqy-zenhei.ttc");
    Configure(PathOf("fonts"));
    if (*c.include)
      std::ofstream(dir_ / "conf.d" / "50-include.conf")
          << "<?xml version=\"1.0\"?>\n<fontconfig><include>" << PathOf(c.include) << "</include></fontconfig>\n";
    const std::string fifo = std::string(c.fifo) == "cache/*" ? PathOf("cache/" + CacheName(PathOf("fonts"))) : PathOf(c.fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
    const std::string main = std::string(c.fifo) == "main.conf" ? fifo : PathOf("fonts.conf");
    const Outcome outcome = InChild(
        [&] {
          setenv("FONTCONFIG_FILE", main.c_str(), 1);
          setenv("XDG_CACHE_HOME", PathOf("face cache").c_str(), 1);
          FindFace();
        },
        30);
    if (!outcome.finished) {
      ADD_FAILURE() << "waited on the FIFO";
    } else if (c.refused) {
      const fs::path path(fifo);
      const std::string expected =
          (std::string(c.fifo).find('/') == std::string::npos || std::string(c.fifo).rfind("conf.d/", 0) == 0
               ? "The font configuration file \"" + fifo + "\" is not a regular file (a FIFO)"
               : "The font folder \"" + path.parent_path().string() + "\" holds \"" + path.filename().string() +
                     "\", which is not a regular file (a FIFO)") +
          ": fontconfig would wait on it or read it without end|" +
          std::to_string(static_cast<int>(ChartError::Kind::FontConfiguration));
      EXPECT_EQ(outcome.status, 3);
      EXPECT_EQ(outcome.error, expected);
    } else {
      EXPECT_EQ(outcome.status, 0) << outcome.error;
    }
    TearDown();
  }
}

}  // namespace
}  // namespace chart
