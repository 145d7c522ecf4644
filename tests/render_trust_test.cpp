// What pitchgrid-render tells and what its status and files promise: every refusal in two lines
// with its values escaped, success once the files are in place whatever becomes of the summary,
// the files on the disk before they take their places, and a date that SOURCE_DATE_EPOCH fixes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tagwright.h"
#include "temp_folder.h"
#include "tiff_reader.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out, err;
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class RenderTrust : public TempFolderTest {
protected:
  // Runs the command in the test's folder; arguments are quoted for the shell, so they may hold
  // newlines. prefix comes before the command (variables).
  Result Run(const std::vector<std::string>& args, const std::string& prefix = "") const {
    std::string command = "cd '" + dir_.string() + "' && " + prefix + " '" PITCHGRID_RENDER_PATH "'";
    for (const std::string& a : args) command += " '" + a + "'";
    const std::string err = dir_.string() + ".stderr";  // beside the folder, whose entries are checked
    command += " 2>'" + err + "'";
    Result r;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) r.out.append(buffer.data(), n);
    r.status = WEXITSTATUS(::pclose(pipe));
    r.err = Read(err);
    fs::remove(err);
    return r;
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Each refusal is the message, then what to change; a value that holds a newline or a control
// character is shown escaped, so it can neither add a line nor reach the terminal raw.
TEST_F(RenderTrust, EveryRefusalIsTwoLinesWithItsValuesEscaped) {
  const struct {
    std::vector<std::string> args;
    std::string prefix, err;
  } cases[] = {
      {{"--bogus"}, "", "Unknown option --bogus\nLeave it out, or give one of the options --help lists.\n"},
      {{"--dpi", "50", "-o"}, "", "Missing value after '-o'\nGive -o its value right after it, as --help shows.\n"},
      {{"--dpi", "50", "stray"}, "",
       "Unexpected argument 'stray'\nEvery value follows its option, as in --width 21; --help lists the options.\n"},
      {{"--caption=maybe"}, "",
       "Could not convert: --caption = maybe\n"  // the parser's own words, then ours
       "See --help for the options and the values they take.\n"},
      {{"--width", "2\n1"}, "",
       "'2\\n1' is not a valid floating point value\n--width takes the paper width in centimetres, such as 21 or "
       "29.7.\n"},
      {{"--orientation", "up\x1b[2J"}, "",
       "'up\\x1b[2J' is not an orientation: use vertical or horizontal\n--orientation takes vertical (lenses from "
       "the top of the sheet to the bottom) or horizontal (lenses across it).\n"},
      {{"--dpi", "50", "-o", "no\nfolder/c.tiff"}, "",
       "Cannot create file \"" + PathOf("no\\nfolder/c.tiff") +
           "\". No such file or directory\n-o must name a file in a folder that can be written to.\n"},
      {{"--dpi", "50", "--view", "v.jpg"}, "",
       "--view writes a PNG or GIF picture, not 'v.jpg'\nGive --view a name that ends in .png (the views in rows) or "
       ".gif (an animation).\n"},
      {{"--dpi", "50", "--view", "png"}, "",
       "--view writes a PNG or GIF picture, not 'png'\nGive --view a name that ends in .png (the views in rows) or "
       ".gif (an animation).\n"},
      // Without --caption too: the chart file carries the date.
      {{"--dpi", "50"}, "SOURCE_DATE_EPOCH=12.5",
       "SOURCE_DATE_EPOCH '12.5' is not a whole number of seconds since 1970 within the years 0 to 9999\nSet "
       "SOURCE_DATE_EPOCH to the seconds since 1970-01-01 00:00 UTC of the chart's day, such as 1797120000, or unset "
       "it.\n"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args, c.prefix);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_TRUE(Entries().empty()) << c.err;
  }
  // The lens view's two forms, in any case.
  for (const char* view : {"v.PNG", "v.Gif"}) {
    const Result r = Run({"--dpi", "300", "--width", "4", "--height", "4", "-o", "c.tiff", "--view", view});
    EXPECT_EQ(r.status, 0) << view << ": " << r.err;
    EXPECT_TRUE(fs::exists(dir_ / view)) << view;
  }
}

// Once the files have taken their places the job has succeeded: a reader that went away before
// the summary (as `| head -n1` does) leaves the status 0, and standard error says what was lost.
// The command is stopped at its first rename (the shim sends SIGSTOP), the reader goes, and it
// goes on.
TEST_F(RenderTrust, ASummaryThatCannotBePrintedAfterTheCommitIsNoFailure) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's runtime must be loaded before any other library";
#endif
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const std::string err = dir_.string() + ".stderr";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(out[0]);
    if (::chdir(dir_.c_str()) != 0 || ::dup2(out[1], STDOUT_FILENO) < 0 || !std::freopen(err.c_str(), "w", stderr))
      ::_exit(99);
    ::setenv("LD_PRELOAD", RENAME_SIGNAL_SHIM, 1);
    ::setenv("PITCHGRID_SIGNAL_ON_RENAME", std::to_string(SIGSTOP).c_str(), 1);
    ::execl(PITCHGRID_RENDER_PATH, "pitchgrid-render", "--dpi", "50", "-o", "chart.tiff", "--report", "r.json",
            static_cast<char*>(nullptr));
    ::_exit(98);
  }
  ::close(out[1]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  // A rename before the range (the font face kept for the next start) is let pass; at the first
  // once the range is out, the files are taking their places, and the reader goes.
  int status = 0, stops = 0;
  std::string range;
  while (::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) {
    char buffer[256];
    for (ssize_t n; out[0] >= 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) range.append(buffer, n);
    if (out[0] >= 0 && range.find('\n') != std::string::npos) {
      ::close(out[0]);
      out[0] = -1;
    }
    if (out[0] < 0) ++stops;
    ::kill(pid, SIGCONT);
  }
  const std::string told = Read(err);
  fs::remove(err);
  EXPECT_EQ(stops, 2);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << told;
  // After the chart's warnings, which go to standard error as ever.
  const std::string notice = "Every file is in place, but the summary could not be printed: standard output: Broken pipe\n";
  EXPECT_TRUE(told.size() >= notice.size() && told.compare(told.size() - notice.size(), notice.size(), notice) == 0)
      << told;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"chart.tiff", "r.json"}));
  EXPECT_EQ(fs::file_size(dir_ / "chart.tiff"), tagwright::HeaderBytes(tagwright::kBilevel) + 571u * 52u);
}

// Each file's data is flushed to the disk before any file takes its place, and the folder once
// all have: the shim logs the flushes and renames in the order they come.
TEST_F(RenderTrust, FilesReachTheDiskBeforeTheyTakeTheirPlaces) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's runtime must be loaded before any other library";
#endif
  const std::string log = dir_.string() + ".sync";
  const Result r = Run({"--dpi", "50", "-o", "chart.tiff", "--report", "r.json"},
                       "LD_PRELOAD='" SYNC_LOG_SHIM "' PITCHGRID_SYNC_LOG='" + log + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(Read(log));
  fs::remove(log);
  std::vector<std::string> flushed, renamed;
  bool folder_flushed_after = false;
  const std::string folder = fs::canonical(dir_).string();
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    const std::string what = line.substr(0, space), rest = line.substr(space + 1);
    if (what == "fdatasync" && rest.rfind(folder + "/", 0) == 0) {
      EXPECT_TRUE(renamed.empty()) << "a file flushed after a rename: " << line;
      flushed.push_back(rest);
    } else if (what == "rename") {
      renamed.push_back(rest.substr(0, rest.find(' ')));
    } else if (what == "fsync" && rest == folder && renamed.size() == 2) {
      folder_flushed_after = true;
    }
  }
  std::sort(flushed.begin(), flushed.end());
  flushed.erase(std::unique(flushed.begin(), flushed.end()), flushed.end());  // before the commit, and in it
  std::sort(renamed.begin(), renamed.end());
  EXPECT_EQ(flushed, renamed);  // each file renamed was flushed first
  EXPECT_EQ(renamed.size(), 2u);
  EXPECT_TRUE(folder_flushed_after) << "the folder was not flushed after the renames";
}

// Runs the command in folder as user (root, or nobody), standard output and error kept apart.
Result RunAs(uid_t user, const fs::path& folder, const std::vector<const char*>& args) {
  const std::string out = folder.string() + "/../out", err = folder.string() + "/../err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The outputs are opened before the user changes: they lie in root's folder.
    if (::chdir(folder.c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen(err.c_str(), "w", stderr))
      ::_exit(99);
    const bool became = user == 0 || (::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
                                      ::setresuid(user, user, user) == 0);
    if (!became) ::_exit(97);
    std::vector<char*> argv{const_cast<char*>("pitchgrid-render")};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    ::execv(PITCHGRID_RENDER_PATH, argv.data());
    ::_exit(98);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out), Read(err)};
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Another user's file or link is refused before the range is printed, in two lines that name
// its owner and permissions or the link's rule: root meets a link that nobody planted in a
// shared sticky folder; nobody, in a folder of its own, meets root's file that it may write but
// not link, where its old content would be kept while the report takes its place.
TEST_F(RenderTrust, AnotherUsersFileOrLinkIsRefusedBeforeTheRange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as a second user";
  const fs::path shared = dir_ / "shared", mine = dir_ / "mine";
  fs::create_directories(shared);
  fs::create_directories(mine);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chown(mine.c_str(), 65534, 65534), 0);
  std::ofstream(dir_ / "secret") << "root's";
  std::ofstream(mine / "c.tiff") << "root's";
  ASSERT_EQ(::chmod((mine / "c.tiff").c_str(), 0622), 0);
  const Result runs = RunAs(65534, shared, {"--version"});  // nobody can run it from here
  ASSERT_EQ(runs.status, 0) << runs.err;
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(::setresuid(65534, 65534, 65534) == 0 && ::symlink("../secret", (shared / "c.tiff").c_str()) == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const bool protected_links = Read("/proc/sys/fs/protected_hardlinks").rfind('1', 0) == 0;

  const std::string hint =
      "\n-o must name a file this user may replace: give another name, or remove what is there first where its "
      "folder lets you.\n";
  const struct {
    uid_t user;
    fs::path folder;
    std::string err;
  } cases[] = {
      {0, shared,
       "Cannot create file \"" + (shared / "c.tiff").string() +
           "\". It is a symbolic link that another user made in a sticky folder open to others, such as /tmp: such a "
           "link is not followed (the system's protected_symlinks rule)" + hint},
      {65534, mine,
       "Cannot create file \"" + (mine / "c.tiff").string() +
           "\". The file belongs to another user (root, rw--w--w- 622), and the system lets a user link only their "
           "own files or ones they may read and write (/proc/sys/fs/protected_hardlinks): its old content cannot be "
           "kept while the other files take their places" + hint},
  };
  for (const auto& c : cases) {
    if (c.user != 0 && !protected_links) continue;
    const Result r = RunAs(c.user, c.folder, {"--dpi", "50", "-o", "c.tiff", "--report", "r.json"});
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.out, "") << c.err;  // not even the range
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Read(c.folder / "c.tiff"), "root's");
    EXPECT_FALSE(fs::exists(c.folder / "r.json"));
  }
  if (!protected_links) GTEST_SKIP() << "protected_hardlinks is off here: the hard-link refusal was not met";
}

// SOURCE_DATE_EPOCH fixes the DateTime of the chart file as it fixes the caption's date: the
// same job made again is the same file, uncompressed or compressed.
TEST_F(RenderTrust, SourceDateEpochFixesTheFilesDate) {
  const std::string epoch = "SOURCE_DATE_EPOCH=1797120000";  // 2026-12-13 00:00:00 UTC
  for (const char* method : {"none", "deflate"}) {
    for (const char* name : {"a.tiff", "b.tiff"}) {
      const Result r = Run({"--dpi", "50", "--compress", method, "--caption", "-o", name}, epoch + " TZ=Asia/Tokyo");
      ASSERT_EQ(r.status, 0) << r.err;
    }
    const TiffFile file = ReadTiff(PathOf("a.tiff"));
    EXPECT_EQ(file.error, "") << method;
    EXPECT_EQ(file.date_time, "2026:12:13 00:00:00") << method;
    EXPECT_EQ(Read(dir_ / "a.tiff"), Read(dir_ / "b.tiff")) << method;
    fs::remove(dir_ / "a.tiff");
    fs::remove(dir_ / "b.tiff");
  }
}

}  // namespace
