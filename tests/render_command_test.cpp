#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <elf.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tagwright.h"
#include "file_flags.h"
#include "temp_folder.h"
#include "tiff_reader.h"

namespace {

// Where the pixel rows of an uncompressed chart file begin.
constexpr std::uintmax_t kHeader = tagwright::HeaderBytes(tagwright::kBilevel);

namespace fs = std::filesystem;

// Arguments the command must refuse, and the message it must give.
struct Refusal {
  std::vector<std::string> args;
  std::string message;
};

struct Result {
  int status = -1;
  std::string out, err;
};

class RenderCommand : public TempFolderTest {
protected:
  // Runs the command in the test's folder; arguments are quoted for the shell. prefix comes
  // before the command (variables, or shell commands ending in &&), suffix after it.
  Result Run(const std::vector<std::string>& args, const std::string& prefix = "",
             const std::string& suffix = "") const {
    std::string command = "cd '" + dir_.string() + "' && " + prefix + " '" + program_ + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " " + suffix + " 2>'" + (dir_ / "stderr").string() + "'";
    Result r;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) r.out.append(buffer.data(), n);
    r.status = WEXITSTATUS(::pclose(pipe));
    std::ifstream err(dir_ / "stderr");
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    fs::remove(dir_ / "stderr");
    return r;
  }

  // A refused run: exit 1, exactly the message on standard error, and no file left behind.
  Result ExpectRefused(const std::vector<std::string>& args, const std::string& message) const {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 1) << message;
    EXPECT_EQ(r.err, message + "\n");
    EXPECT_TRUE(Entries().empty()) << message;
    return r;
  }

  std::string Abs(const std::string& name) const { return (dir_ / name).string(); }

  std::string program_ = PITCHGRID_RENDER_PATH;  // the command that Run runs

  // The folder's entries, hidden ones included.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

};

TEST_F(RenderCommand, DefaultRunWritesTheProposedFile) {
  const Result r = Run({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("线数测试范围:   72.1 - 77.8\n", 0), 0u) << r.out;
  const fs::path file = dir_ / "75i1200d21cm.tiff";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), kHeader + 13701u * 1241u);
}

TEST_F(RenderCommand, BadEntriesGiveTheWindowsMessages) {
  const Refusal cases[] = {
      {{"--width", "abc", "--dpi", "x"},
       "'abc' is not a valid floating point value\n--width takes the paper width in centimetres, such as 21 or 29.7."},
      {{"--height", " 29,5"},
       "' 29,5' is not a valid floating point value\n--height takes the paper height in centimetres, such as 29."},
      {{"--dpi", "1200 "}, "'1200 ' is not a valid integer value\n--dpi takes a whole number of dots per inch, such as 1200."},
      {{"--lpi", ""}, "'' is not a valid floating point value\n--lpi takes the centre LPI, such as 75 or 60.5."},
      {{"--strips", "1.5"}, "'1.5' is not a valid integer value\n--strips takes a whole number of strips, such as 58."},
      {{"--step", "0.1.2"},
       "'0.1.2' is not a valid floating point value\n--step takes the LPI difference between strips, such as 0.1."},
      {{"--height", "29.7"},
       "'29.7' is not a valid integer value\n--height 29.7 is not a whole number of centimetres: give --strips (two "
       "strips per centimetre)."},
      {{"--height", "1e3"},
       "'1e3' is not a valid integer value\nThe strip count is read from --height as a whole number written in "
       "digits: write it so, or give --strips."},
      {{"--height", "2147483647"},
       "'4294967294' is not a valid integer value\n--height 2147483647 gives 4294967294 strips (two per centimetre), "
       "more than a chart can count (2147483647 at most): give --strips."},
      {{"--width", "200", "--height", "120", "--dpi", "5080"},
       "The chart is too large for a TIFF file: its pixel data pass 4 GiB\nGive --compress deflate to write it "
       "compressed, or lower --dpi or the paper size."},
      {{"--dpi", "122886"},
       "Text 16385 pixels high is larger than the font engine can draw (16384 at most): the largest DPI that works "
       "is 122885\nLower --dpi: the chart text is a tenth of the DPI in points, and the font engine draws text only "
       "so large."},
      {{"--dpi", "2147483647"},
       "Text 286331153 pixels high is larger than the font engine can draw (16384 at most): the largest DPI that "
       "works is 122885\nLower --dpi: the chart text is a tenth of the DPI in points, and the font engine draws "
       "text only so large."},
      {{"--lpi", "-1"},
       "The paper width and centre LPI leave no line pattern: both must be positive and width (cm) x LPI below "
       "100000\n--width and --lpi must both be positive, and the width in centimetres times the LPI below 100000."},
      {{"--lpi", "1e5"},
       "The paper width and centre LPI leave no line pattern: both must be positive and width (cm) x LPI below "
       "100000\n--width and --lpi must both be positive, and the width in centimetres times the LPI below 100000."},
      {{"--width", "0"},
       "Floating point division by zero\n--width and --lpi must not be 0 (the centre LPI is held to 0.1, so an LPI "
       "below 0.05 is 0)."},
      {{"--lpi", "0.04"},
       "Floating point division by zero\n--width and --lpi must not be 0 (the centre LPI is held to 0.1, so an LPI "
       "below 0.05 is 0)."},
      {{"--width", "1e15"},
       "Invalid floating point operation\n--width 1e15 is too large: values must stay below about 9.2 x 10^14."},
      {{"--dpi", "0"},
       "Invalid floating point operation\n--dpi must not be 0: give the printer's physical resolution, such as 1200."},
      {{"--dpi", "0", "--strips", "0"},
       "The chart has no pixels (width or height 0): there is nothing to save\n--width, --height and --dpi give a "
       "page without pixels: the paper must be at least a pixel wide and high at a DPI above 0."},
  };
  for (const Refusal& c : cases) ExpectRefused(c.args, c.message);
}

TEST_F(RenderCommand, ArgumentsAreParsedOneWay) {
  const std::string unknown = "Leave it out, or give one of the options --help lists.";
  const std::string stray = "Every value follows its option, as in --width 21; --help lists the options.";
  const Refusal cases[] = {
      {{"--colour", "red"}, "Unknown option --colour\n" + unknown},
      {{"--widht", "21"}, "Unknown option --widht\n" + unknown},
      {{"-x"}, "Unknown option -x\n" + unknown},
      {{"--dpi"}, "Missing value after '--dpi'\nGive --dpi its value right after it, as --help shows."},
      {{"extra"}, "Unexpected argument 'extra'\n" + stray},
      {{"--dpi", "100", "21"}, "Unexpected argument '21'\n" + stray},
  };
  for (const Refusal& c : cases) EXPECT_TRUE(ExpectRefused(c.args, c.message).out.empty()) << c.message;
  const Result r = Run({"--dpi=100", "--width=10", "-ox.tiff"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::file_size(dir_ / "x.tiff"), kHeader + 1142u * 50u);

  // Arguments are bytes: a name that is not UTF-8 is the file's name, byte for byte.
  const std::string name = "\xff\xfe x.tiff";
  const Result bytes = Run({"--dpi", "50", "-o", name});
  EXPECT_EQ(bytes.status, 0) << bytes.err;
  EXPECT_EQ(bytes.out.substr(bytes.out.find('\n') + 1), name + ": 413 x 571 pixels at 50 DPI\n");
  EXPECT_TRUE(fs::exists(dir_ / name));
}

// Each refusal comes before the work, with the system's message and what to do, and leaves the
// folder as it was (a FIFO is refused, not opened, so nothing waits for a reader).
TEST_F(RenderCommand, RefusesOutputsBeforeTheWork) {
  fs::create_directories(dir_ / "folder");
  fs::create_directories(dir_ / "sub");
  ASSERT_EQ(::mkfifo(Abs("fifo").c_str(), 0600), 0);
  std::ofstream(Abs("linked.tiff")) << "old";
  fs::create_hard_link(dir_ / "linked.tiff", dir_ / "hard.png");
  fs::create_symlink("target.json", dir_ / "dangling.tiff");
  const std::vector<std::string> before = Entries();
  const std::string same = "Give each output a file of its own.";
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string prefix = "", suffix = "";
  } cases[] = {
      {{"-o", "same.tiff", "--preview", "same.tiff"}, "-o and --preview name the same file \"same.tiff\"\n" + same},
      {{"-o", "./x.tiff", "--preview", "sub/../x.tiff"}, "-o and --preview name the same file \"sub/../x.tiff\"\n" + same},
      {{"-o", "linked.tiff", "--preview", "hard.png"}, "-o and --preview name the same file \"hard.png\"\n" + same},
      // Files that do not exist yet, through other spellings and a link that names one.
      {{"-o", "n.tiff", "--preview", "./n.tiff"}, "-o and --preview name the same file \"./n.tiff\"\n" + same},
      {{"-o", Abs("n.png"), "--view", "n.png"}, "-o and --view name the same file \"n.png\"\n" + same},
      {{"-o", "dangling.tiff", "--report", "target.json"},
       "-o and --report name the same file \"target.json\"\n" + same},
      {{"-o", "folder"}, "Cannot create file \"" + Abs("folder") + "\". Is a directory\n"
                         "-o must name a file in a folder that can be written to."},
      {{"-o", "fifo"}, "Cannot create file \"" + Abs("fifo") + "\". Not a regular file (a FIFO, device or socket)\n"
                       "-o must name a file in a folder that can be written to."},
      // Never a device outside the test's folder: a refusal that regressed would rename over it.
      {{"--preview", "fifo"}, "Cannot create file \"" + Abs("fifo") + "\". Not a regular file (a FIFO, device or socket)\n"
                              "--preview must name a file in a folder that can be written to."},
      {{"-o", ""}, "Cannot create file \"\". No such file or directory\n-o names no file."},
      {{"-o", "missing/x.tiff"}, "Cannot create file \"" + Abs("missing/x.tiff") + "\". No such file or directory\n"
                                 "-o must name a file in a folder that can be written to."},
      {{"-o", "out.tiff"}, "-o out.tiff is the file standard output goes to\nGive -o - to write it to standard output.",
       "", "> out.tiff"},
      {{}, "Cannot create file \"75i1200d21cm.tiff\". No such file or directory\n"
           "The current folder no longer exists: change to a folder or give an absolute path.",
       "mkdir gone && cd gone && rmdir ../gone &&"},
      {{"--dpi", "1", "--height", "1e9", "--strips", "0", "--preview", "p.png"},
       "Cannot write the picture \"p.png\": 320 x 15748031480 pixels is not a size a PNG file can hold (1 to "
       "2147483647 a side)\nLeave out --preview, or give a smaller paper: the picture shows it at 40 pixels per inch."},
      {{"--dpi", "1", "--width", "1e5", "--height", "1e5", "--lpi", "0.5", "--strips", "0", "--preview", "p.png"},
       "Out of system resources\nThe --preview picture of 1574800 x 1574800 pixels does not fit in the machine's "
       "free memory beside the page: leave it out or give a smaller paper."},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args, c.prefix, c.suffix);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, c.message + "\n");
    fs::remove(dir_ / "out.tiff");
    EXPECT_EQ(Entries(), before) << c.message;
  }
}

// In a working folder deeper than a path can name, a folder that cannot be written to is told as
// such, never as a working folder that is gone.
TEST_F(RenderCommand, AWorkingFolderDeeperThanAPathIsThere) {
  const std::string level(200, 'd');
  std::string down;
  for (int i = 0; i < 25; ++i) down += "mkdir " + level + " && cd -P " + level + " && ";  // 5000 bytes deep
  const Result r = Run({"--dpi", "50", "-o", "missing/x.tiff"}, down);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot create file \"missing/x.tiff\". No such file or directory\n"
                   "-o must name a file in a folder that can be written to.\n");
  ASSERT_EQ(std::system(("rm -rf '" + Abs(level) + "'").c_str()), 0);  // level by level, as no path reaches the deepest
}

// -o - sends the file to standard output, which then carries nothing else; the system's names
// for standard output are taken as -, whatever standard output is.
TEST_F(RenderCommand, WritesTheChartToStandardOutput) {
  for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    const Result r = Run({"--dpi", "100", "-o", name});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out.size(), kHeader + 1142u * 104u) << name;
    EXPECT_EQ(r.out.substr(0, 4), std::string("II*\0", 4)) << name;
    // 100 DPI is too coarse for 75 LPI lenses: the warnings go where the messages go.
    EXPECT_EQ(r.err,
              "线数测试范围:   72.1 - 77.8\n"
              "Warning: 58 strips at 100 DPI have lens periods under 4 pixels (1.2853 at 77.8 LPI): too few pixels "
              "per lens to print the LPI labelled\n"
              "Warning: 4 strips measure more than a quarter step (0.025 LPI) from their labels: the strip labelled "
              "72.2 carries 72.2611 LPI\n"
              "(standard output): 827 x 1142 pixels at 100 DPI\n")
        << name;
    EXPECT_TRUE(Entries().empty()) << name;
  }
}

// A name that leads to an open descriptor other than standard output (standard error, a
// descriptor the shell opened) is refused before anything is printed: the file behind it is
// never replaced. Other spellings of standard output are standard output.
TEST_F(RenderCommand, NeverReplacesTheFileBehindADescriptor) {
  const std::string refused = "\". It names an open file descriptor (/dev/fd, /proc/.../fd): the file behind it "
                              "would be replaced, not written to\n";
  const struct {
    std::vector<std::string> args;
    std::string suffix, message;
  } cases[] = {
      // Standard error is the file the test reads it from: replaced, it would hold the report.
      {{"--report", "/dev/stderr"}, "", "Cannot create file \"/dev/stderr" + refused +
                                            "--report must name a file of its own, or - for standard output."},
      {{"-o", "/dev/fd/3"}, "3>>run.log", "Cannot create file \"/dev/fd/3" + refused +
                                              "-o must name a file of its own, or - for standard output."},
      {{"-o", "c.tiff", "--preview", "/proc/self/fd/3"}, "3>>run.log",
       "Cannot create file \"/proc/self/fd/3" + refused +
           "--preview must name a file of its own, or - for standard output."},
      {{"--report", "//dev/./stderr"}, "", "Cannot create file \"//dev/./stderr" + refused +
                                               "--report must name a file of its own, or - for standard output."},
      {{"--report", "/dev/stdin"}, "<run.log", "Cannot create file \"/dev/stdin" + refused +
                                                   "--report must name a file of its own, or - for standard output."},
  };
  for (const auto& c : cases) {
    std::ofstream(Abs("run.log")) << "old\n";
    const Result r = Run(c.args, "", c.suffix);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(Entries(), std::vector<std::string>{"run.log"}) << c.message;
    std::ifstream log(Abs("run.log"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "old\n") << c.message;
  }
  for (const char* name : {"//dev/stdout", "/dev/./stdout", "/dev/fd/01", "/proc/self/fd/001", "/dev/fd/4"}) {
    const Result r = Run({"--dpi", "50", "--report", name}, "", "4>&1");
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out.rfind("{", 0), 0u) << name;
    EXPECT_EQ(r.err.rfind("线数测试范围:   72.1 - 77.8\n", 0), 0u) << name << ": " << r.err;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"75i50d21cm.tiff", "run.log"})) << name;
    fs::remove(dir_ / "75i50d21cm.tiff");
  }
}

// A file the folder's checks let pass but the system will not create (in /sys) is refused before
// anything is printed, with what to do.
TEST_F(RenderCommand, AFileTheSystemWillNotCreateIsRefusedFirst) {
  if (!fs::is_directory("/sys/kernel")) GTEST_SKIP() << "no /sys";
  const Result r = Run({"--dpi", "50", "-o", "c.tiff", "--report", "/sys/kernel/pitchgrid.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Cannot create file \"/sys/kernel/pitchgrid.json\". ", 0), 0u) << r.err;
  const std::string hint = "\n--report must name a file in a folder that can be written to.\n";
  EXPECT_TRUE(r.err.size() > hint.size() && r.err.compare(r.err.size() - hint.size(), hint.size(), hint) == 0) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_TRUE(Entries().empty());
}

// A standard output that is closed or full takes neither the chart nor the messages: exit 1 with
// the cause, and no file made (a closed descriptor must not become another file's either).
TEST_F(RenderCommand, ClosedOrFullStandardOutput) {
  const struct {
    std::vector<std::string> args;
    std::string suffix, message;
  } cases[] = {
      {{"--dpi", "100", "-o", "-", "--preview", "p.png"}, ">&-",
       "Stream write error\nstandard output: Bad file descriptor"},
      {{"--dpi", "100", "-o", "x.tiff", "--preview", "p.png"}, ">&-",
       "Stream write error\nstandard output: Bad file descriptor"},
      {{"--dpi", "100", "-o", "x.tiff", "--report", "r.json"}, ">/dev/full",
       "Stream write error\nstandard output: No space left on device"},
      {{"--dpi", "100", "-o", "-", "--preview", "p.png"}, ">/dev/full",
       "线数测试范围:   72.1 - 77.8\nStream write error\nstandard output: No space left on device"},
      {{"--dpi", "100", "-o", "x.tiff", "--report", "-"}, ">/dev/full",
       "线数测试范围:   72.1 - 77.8\nStream write error\nstandard output: No space left on device"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args, "", c.suffix);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_TRUE(Entries().empty()) << c.message;
  }
}

// A name near the system's limit: the hidden temporary name beside it must still fit.
TEST_F(RenderCommand, LongNames) {
  const std::string name(250, 'n');
  const Result r = Run({"--dpi", "50", "-o", name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / name));
}

// A write that fails part-way (a file-size limit standing in for a full disk): the message tells
// the cause and the file, the chart that was there stays, and no temporary file is left.
TEST_F(RenderCommand, AFailedWriteKeepsTheOldFiles) {
  const struct {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{"--dpi", "600", "-o", "chart.tiff", "--preview", "p.png"}, "chart.tiff"},
      // A chart of 18 kB compressed, a lens view and a report past 100 kB.
      {{"--dpi", "100", "--width", "84", "--height", "58", "-o", "chart.tiff", "--compress", "deflate", "--view",
        "v.png"},
       "v.png"},
      {{"--dpi", "100", "--width", "84", "--height", "58", "-o", "chart.tiff", "--compress", "deflate", "--report",
        "r.json"},
       "r.json"},
  };
  for (const auto& c : cases) {
    std::ofstream(Abs("chart.tiff")) << "the last good chart";
    const Result r = Run(c.args, "ulimit -f 100 &&");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(r.err.find("Stream write error")), "Stream write error\n" + c.file + ": File too large\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"chart.tiff"}) << c.file;
    std::ifstream kept(Abs("chart.tiff"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the last good chart") << c.file;
  }
}

// Starts a large chart over an old chart.tiff, waits until its temporary files are there (they
// are made before the page is drawn, so it is still at work), sends it the signal and gives the
// status it ended with.
int KillAtWork(const fs::path& dir, int signal, const std::function<std::vector<std::string>()>& entries) {
  std::ofstream(dir / "chart.tiff") << "old";
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const struct rlimit no_core {0, 0};
    if (::chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) || !std::freopen("stderr", "w", stderr) ||
        ::setrlimit(RLIMIT_CORE, &no_core) != 0)
      ::_exit(99);
    ::execl(PITCHGRID_RENDER_PATH, "pitchgrid-render", "--dpi", "2400", "--width", "84", "--height", "58", "-o",
            "chart.tiff", "--preview", "p.png", static_cast<char*>(nullptr));
    ::_exit(98);
  }
  for (int i = 0; i < 20000 && entries().size() < 4; ++i) ::usleep(1000);
  EXPECT_EQ(entries().size(), 4u) << "no temporary files appeared";
  ::kill(pid, signal);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

// Any signal that ends a program, at work: the temporary files go, the old chart stays, and the
// status tells the signal.
TEST_F(RenderCommand, StopsCleanlyOnASignal) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGIO, SIGPWR,
                     SIGXCPU, SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
    const int status = KillAtWork(dir_, signal, [&] { return Entries(); });
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    std::ifstream err(dir_ / "stderr");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), "Interrupted\n");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"chart.tiff", "stderr"}));
    std::ifstream kept(Abs("chart.tiff"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
  }
}

// A signal that stands for a fault (sent from outside here) still takes the temporary files away,
// hundreds of megabytes on a large chart; the command then dies by that very signal.
TEST_F(RenderCommand, AFaultSignalRemovesTheTemporaryFilesAndEndsByIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reports such a signal as a fault of its own and exits";
#endif
  for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP}) {
    const int status = KillAtWork(dir_, signal, [&] { return Entries(); });
    ASSERT_TRUE(WIFSIGNALED(status)) << signal;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"chart.tiff", "stderr"})) << signal;
    std::ifstream kept(Abs("chart.tiff"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old") << signal;
    fs::remove(dir_ / "stderr");
  }
}

// An output folder made append-only while the chart is written takes no file in its place and
// lets no temporary go: the message says so, names each hidden file left, and tells what to do.
TEST_F(RenderCommand, AFolderThatTurnsAppendOnlyIsToldWithWhatItKeeps) {
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  std::ofstream(out / "chart.tiff") << "old";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir_.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) || !std::freopen("stderr", "w", stderr))
      ::_exit(99);
    ::execl(PITCHGRID_RENDER_PATH, "pitchgrid-render", "--dpi", "2400", "--compress", "lzw", "-o", "out/chart.tiff",
            static_cast<char*>(nullptr));
    ::_exit(98);
  }
  // The temporary file is made before the page is drawn: the folder turns while the job works.
  const auto files = [&] { return static_cast<std::size_t>(std::distance(fs::directory_iterator(out), {})); };
  for (int i = 0; i < 20000 && files() < 2; ++i) ::usleep(1000);
  const bool turned = files() == 2 && SetFlag(out, FS_APPEND_FL, true);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  SetFlag(out, FS_APPEND_FL, false);
  if (!turned) GTEST_SKIP() << "the folder could not be made append-only in time here (root needed)";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(dir_ / "stderr");
  const std::string err(std::istreambuf_iterator<char>(in), {});
  const std::string first = err.substr(0, err.find('\n'));
  EXPECT_EQ(first.rfind("Cannot replace file \"" + (out / "chart.tiff").string() + "\". Operation not permitted.", 0), 0u)
      << err;
  EXPECT_EQ(err.substr(err.find('\n') + 1),
            "The files that were there are as they were: let the folder take new files and renames (its permissions, "
            "append-only or immutable) and run the command again.\n");
  std::ifstream kept(out / "chart.tiff");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
  int hidden = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    const std::string name = e.path().filename().string();
    if (name == "chart.tiff") continue;
    ++hidden;
    EXPECT_NE(first.find("The hidden file \"" + name + "\" is left in its folder"), std::string::npos) << name << ": " << err;
  }
  EXPECT_EQ(hidden, 1);
}

// A signal that comes while the files take their places ends nothing: once the first file is in
// place the job is done, so the others follow, the summary is printed and the status is 0. The
// shim logs each signal it sends before a rename, and that it was held back then.
TEST_F(RenderCommand, ASignalWhileTheFilesTakeTheirPlacesIsLetGo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's runtime must be loaded before any other library";
#endif
  const std::string log = dir_.string() + ".signals";
  for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGRTMIN}) {
    std::ofstream(Abs("chart.tiff")) << "old";
    fs::remove(log);
    const Result r = Run({"--dpi", "50", "-o", "chart.tiff", "--preview", "p.png", "--report", "r.json"},
                         "LD_PRELOAD='" RENAME_SIGNAL_SHIM "' PITCHGRID_SIGNAL_LOG='" + log +
                             "' PITCHGRID_SIGNAL_ON_RENAME=" + std::to_string(signal));
    std::ifstream sent(log);
    const std::string held = "signal " + std::to_string(signal) + " held\n";
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sent), {}), held + held + held) << signal;
    fs::remove(log);
    EXPECT_EQ(r.status, 0) << signal << ": " << r.err;
    EXPECT_EQ(r.out, "线数测试范围:   72.1 - 77.8\nchart.tiff: 413 x 571 pixels at 50 DPI\n") << signal;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"chart.tiff", "p.png", "r.json"})) << signal;
    EXPECT_EQ(fs::file_size(dir_ / "chart.tiff"), kHeader + 571u * 52u) << signal;
    for (const char* name : {"chart.tiff", "p.png", "r.json"}) fs::remove(dir_ / name);
  }
}

// A shared library's bytes with count bytes in the middle of its code (its executable segment)
// flipped.
std::string WithCodeFlipped(std::string library, std::size_t count) {
  Elf64_Ehdr header;
  std::memcpy(&header, library.data(), sizeof header);
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, library.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
    for (std::size_t j = 0; j < count; ++j) library[segment.p_offset + segment.p_filesz / 2 + j] ^= '\xff';
    break;
  }
  return library;
}

// The TIFF module comes from the program's own install tree, and is checked before any file is
// made: one that is missing, truncated, empty, not a library, a folder or a FIFO is refused in two
// lines, with nothing printed before, nothing left behind and nothing waiting. The program and
// Tagwright are copied into a tree of their own, whose module is then damaged in turn.
TEST_F(RenderCommand, ADamagedTiffModuleIsRefusedBeforeAnyFile) {
  const fs::path program(PITCHGRID_RENDER_PATH), module(PITCHGRID_TIFF_MODULE_PATH), tagwright(TAGWRIGHT_SONAME_PATH);
  const fs::path tree = fs::path(dir_.string() + ".tree");  // outside the folder whose entries are checked
  const fs::path bin = tree / "bin";
  const auto beside = [&](const fs::path& file) {
    return (bin / fs::relative(file.parent_path(), program.parent_path()) / file.filename()).lexically_normal();
  };
  fs::remove_all(tree);
  for (const fs::path& file : {program, tagwright}) {
    fs::create_directories(beside(file).parent_path());
    fs::copy_file(file, beside(file));
  }
  const fs::path copy = beside(module);
  fs::create_directories(copy.parent_path());
  program_ = (bin / program.filename()).string();
  std::ifstream whole_module(module, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(whole_module), {});
  const std::string shown = (fs::canonical(copy.parent_path()) / copy.filename()).string();

  const struct {
    std::function<void()> damage;
    std::string why;
  } cases[] = {
      {[] {}, "No such file or directory"},
      {[&] { std::ofstream(copy, std::ios::binary) << bytes.substr(0, bytes.size() / 2); }, "it is truncated"},
      {[&] { std::ofstream(copy, std::ios::binary) << bytes.substr(0, 100); }, "it is truncated"},
      {[&] { std::ofstream(copy, std::ios::binary); }, "it is not a shared library of this machine"},
      {[&] { std::ofstream(copy) << "not a library\n"; }, "it is not a shared library of this machine"},
      {[&] { fs::create_directory(copy); }, "it is not a regular file"},
      {[&] { ::mkfifo(copy.c_str(), 0600); }, "it is not a regular file"},
      // Whole, but 30 bytes of its code flipped: run, it would crash or go astray.
      {[&] { std::ofstream(copy, std::ios::binary) << WithCodeFlipped(bytes, 30); },
       "its contents are not those it was built with (it is damaged, or of another build)"},
  };
  for (const auto& c : cases) {
    fs::remove_all(copy);
    c.damage();
    const Result r = Run({"--dpi", "50", "--compress", "deflate", "-o", "c.tiff", "--preview", "p.png"}, "timeout 30");
    EXPECT_EQ(r.status, 1) << c.why;
    EXPECT_EQ(r.out, "") << c.why;
    EXPECT_EQ(r.err.rfind("Cannot load the TIFF module \"" + shown + "\" that writes compressed charts: " + c.why, 0),
              0u)
        << r.err;
    const std::string hint = "\nReinstall Pitchgrid, whose compressed charts need that module, or leave out --compress.\n";
    EXPECT_TRUE(r.err.size() > hint.size() && r.err.compare(r.err.size() - hint.size(), hint.size(), hint) == 0)
        << r.err;
    EXPECT_TRUE(Entries().empty()) << c.why;
  }
  // The tree itself is sound: with the module whole, the chart is written.
  fs::remove_all(copy);
  fs::copy_file(module, copy);
  const Result r = Run({"--dpi", "50", "--compress", "deflate", "-o", "c.tiff"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "c.tiff"));
  fs::remove_all(tree);
}

// A face that fontconfig lists but FreeType cannot read is an error with what to do, never a
// reason to draw the chart in another face. The face is a copy in the test's folder, listed in a
// font cache of its own, then damaged.
// Without any font that draws the chart's text, the refusal says what to install and how to check.
TEST_F(RenderCommand, NoFontIsARefusalWithWhatToDo) {
  fs::create_directories(dir_ / "no fonts");
  std::ofstream(dir_ / "fonts.conf") << "<?xml version=\"1.0\"?><fontconfig><dir>" << (dir_ / "no fonts").string()
                                     << "</dir><cachedir>" << (dir_ / "cache").string() << "</cachedir></fontconfig>";
  const Result r = Run({"--dpi", "50", "-o", "c.tiff"}, "FONTCONFIG_FILE='" + Abs("fonts.conf") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("No installed font can draw the chart text", 0), 0u) << r.err;
  EXPECT_EQ(r.err.substr(r.err.find('\n') + 1),
            "Install it, or another font with those characters, then check that fc-list :lang=zh lists it.\n");
  EXPECT_FALSE(fs::exists(dir_ / "c.tiff"));
}

TEST_F(RenderCommand, AnUnreadableFontIsNamed) {
  FILE* match = ::popen("fc-match -f '%{file}' 'WenQuanYi Zen Hei' 2>/dev/null", "r");
  std::array<char, 4096> found{};
  const std::string face(found.data(), std::fread(found.data(), 1, found.size() - 1, match));
  ::pclose(match);
  if (face.empty() || !fs::exists(face)) GTEST_SKIP() << "no chart font installed";
  fs::create_directories(dir_ / "fonts");
  const fs::path copy = dir_ / "fonts" / fs::path(face).filename();
  fs::copy_file(face, copy);
  std::ofstream(dir_ / "fonts.conf") << "<?xml version=\"1.0\"?><fontconfig><dir>" << (dir_ / "fonts").string()
                                     << "</dir><cachedir>" << (dir_ / "cache").string() << "</cachedir></fontconfig>";
  const std::string fonts = "FONTCONFIG_FILE='" + Abs("fonts.conf") + "'";
  ASSERT_EQ(Run({"--dpi", "50", "-o", "good.tiff"}, fonts).status, 0);  // the face is listed
  fs::resize_file(copy, 100);
  const std::vector<std::string> before = Entries();
  const Result r = Run({"--dpi", "50", "-o", "bad.tiff"}, fonts);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Cannot open the chart font \"" + copy.string() + "\": ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.substr(r.err.find('\n') + 1),
            "Reinstall the package that holds the font file, or remove the damaged file.\n");
  EXPECT_EQ(Entries(), before);

  // A FIFO where the cache lists the face is refused at once, not waited on. The folder keeps its
  // time, so the cache still lists the face.
  const auto listed = fs::last_write_time(copy.parent_path());
  fs::remove(copy);
  ASSERT_EQ(::mkfifo(copy.c_str(), 0600), 0);
  fs::last_write_time(copy.parent_path(), listed);
  const Result fifo = Run({"--dpi", "50", "-o", "bad.tiff"}, fonts + " timeout 30");
  EXPECT_EQ(fifo.status, 1);
  EXPECT_EQ(fifo.err, "Cannot open the chart font \"" + copy.string() +
                          "\": Not a regular file (a FIFO, device or socket)\n"
                          "Reinstall the package that holds the font file, or remove the damaged file.\n");
  EXPECT_EQ(Entries(), before);
}

// However little memory there is, the same entries give the same pixels or a clear error: never a
// bare "std::bad_alloc", never the chart drawn in another face.
TEST_F(RenderCommand, TightMemoryGivesTheSameChartOrAClearError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than these limits leave";
#endif
  if (std::system("command -v prlimit >/dev/null") != 0) GTEST_SKIP() << "no prlimit";
  ASSERT_EQ(Run({"-o", "reference.tiff"}).status, 0);
  std::ifstream in(Abs("reference.tiff"), std::ios::binary);
  const std::string reference(std::istreambuf_iterator<char>(in), {});
  const std::string hint =
      "The machine has not enough free memory for a chart of this size: lower --dpi or the paper size.";
  // Refused for want of memory, with the memory's hint, wherever the shortage met it (opening the
  // font among others), and naming no picture that was not asked for.
  const auto short_of_memory = [&](const Result& r, const std::string& limit) {
    EXPECT_EQ(r.status, 1) << limit << ": " << r.err;
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_TRUE(first == "Out of system resources" || first == "Out of memory") << limit << ": " << r.err;
    EXPECT_EQ(r.err, first + "\n" + hint + "\n") << limit;
  };
  for (int kilobytes = 16000; kilobytes <= 30000; kilobytes += 500) {
    const Result r = Run({"--dpi", "300", "-o", "m.tiff"}, "ulimit -v " + std::to_string(kilobytes) + " &&");
    if (r.status == 0) {
      fs::remove(dir_ / "m.tiff");
      continue;
    }
    short_of_memory(r, std::to_string(kilobytes) + " kB");
    EXPECT_EQ(Entries(), std::vector<std::string>{"reference.tiff"});
  }
  int drawn = 0, refused = 0;
  for (int megabytes = 80; megabytes <= 200; megabytes += 8) {
    const Result r = Run({"-o", "m.tiff"}, "prlimit --as=" + std::to_string(megabytes << 20));
    if (r.status == 0) {
      ++drawn;
      std::ifstream got(Abs("m.tiff"), std::ios::binary);
      const std::string bytes(std::istreambuf_iterator<char>(got), {});
      ASSERT_EQ(bytes.size(), reference.size()) << megabytes;
      EXPECT_TRUE(bytes.compare(kHeader, std::string::npos, reference, kHeader) == 0) << megabytes << " MB: other pixels";
      fs::remove(dir_ / "m.tiff");
      continue;
    }
    ++refused;
    short_of_memory(r, std::to_string(megabytes) + " MB");
    EXPECT_EQ(Entries(), std::vector<std::string>{"reference.tiff"});
  }
  EXPECT_GT(drawn, 0);
}

// A page larger than the memory the job may use is made, band by band: its file and its report
// are those made without a limit.
TEST_F(RenderCommand, APageLargerThanTheMemoryAllowedIsMade) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than this limit leaves";
#endif
  if (std::system("command -v prlimit >/dev/null") != 0) GTEST_SKIP() << "no prlimit";
  // 47244 x 47244 pixels: a page of 279 MB, under a limit of 160 MB.
  const std::vector<std::string> entries{"--dpi", "1200", "--width", "100", "--height", "100", "--strips", "40"};
  auto with = [&](const std::string& chart, const std::string& report) {
    std::vector<std::string> args = entries;
    args.insert(args.end(), {"-o", chart, "--report", report});
    return args;
  };
  ASSERT_EQ(Run(with("free.tiff", "free.json")).status, 0);
  const Result r = Run(with("limited.tiff", "limited.json"), "prlimit --as=" + std::to_string(160 << 20));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto bytes = [&](const std::string& name) {
    std::ifstream in(Abs(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes("limited.json"), bytes("free.json"));
  const std::string free = bytes("free.tiff"), limited = bytes("limited.tiff");
  ASSERT_EQ(limited.size(), free.size());
  EXPECT_TRUE(limited.compare(kHeader, std::string::npos, free, kHeader) == 0) << "other pixels";
}

// The report carries every strip with the LPI its pixels really carry and the layout it was drawn
// from; the lens view is a grey sheet of 8 views in rows, about as wide as a screen to its height.
TEST_F(RenderCommand, WritesTheReportAndTheLensView) {
  const Result r = Run({"--dpi", "600", "-o", "c.tiff", "--report", "-", "--view", "v.png", "--view-lpi", "75.3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "线数测试范围:   72.1 - 77.8\nc.tiff: 4961 x 6850 pixels at 600 DPI\n");
  const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << r.out;
  EXPECT_EQ(report["entries"]["dpi"], "600");
  EXPECT_EQ(report["chart"]["page_width"], 4961);
  EXPECT_EQ(report["chart"]["strip_pitch"], 118);
  const nlohmann::json& strips = report["strips"];
  ASSERT_EQ(strips.size(), 58u);
  const nlohmann::json& centre = strips[29];
  EXPECT_EQ(centre["label"], "75");
  EXPECT_EQ(centre["first_row"], 29 * 118);
  EXPECT_EQ(centre["last_row"], 29 * 118 + 115);
  EXPECT_NEAR(centre["top_mm"].get<double>(), 29 * 118 / 600.0 * 25.4, 1e-9);
  EXPECT_NEAR(centre["measured_lpi"].get<double>(), 75, 0.01);
  EXPECT_LT(report["largest_difference"].get<double>(), 0.01);
  const auto in_layout = [&](const std::string& kind) {
    for (const nlohmann::json& e : report["layout"])
      if (e["kind"] == kind) return true;
    return false;
  };
  for (const char* kind : {"strip", "label", "marker", "band", "stamp", "rule", "maker_line", "instruction_line"})
    EXPECT_TRUE(in_layout(kind)) << kind;

  std::ifstream png(dir_ / "v.png", std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(png), {}};
  ASSERT_GT(bytes.size(), 33u);
  auto be32 = [&](std::size_t at) { return bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]; };
  EXPECT_GE(be32(16), 4 * 330);  // four views of the preview's width at least in a row
  const double aspect = static_cast<double>(be32(16)) / be32(20);
  EXPECT_GT(aspect, 1.2);
  EXPECT_LT(aspect, 2.0);
  EXPECT_EQ(bytes[24], 8);  // grey levels
  EXPECT_EQ(bytes[25], 0);  // grey, no colour
}

// A view named .gif is the animation that sweeps the viewing angle, looping for ever.
TEST_F(RenderCommand, WritesTheLensViewAsAnAnimation) {
  const Result r = Run({"--dpi", "150", "--width", "10", "--height", "5", "-o", "c.tiff", "--view", "v.GIF"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream gif(dir_ / "v.GIF", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(gif), {}};
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  EXPECT_NE(bytes.find("NETSCAPE2.0"), std::string::npos);
}

TEST_F(RenderCommand, RefusesReportAndViewMistakesBeforeTheWork) {
  const Refusal cases[] = {
      {{"--view", "v.png", "--view-lpi", "abc"},
       "'abc' is not a valid floating point value\n--view-lpi takes the LPI of the lens sheet to show, such as 75 "
       "or 60.5."},
      {{"--view", "v.png", "--view-lpi", "0"},
       "The lens LPI must be a positive number, not 0\n--view-lpi must be a positive LPI whose lenses are at least a "
       "pixel wide at the chart's DPI and no wider than the page."},
      {{"-o", "-", "--report", "-"}, "-o and --report both name standard output\nGive one of them a file."},
      {{"--report", "r.png", "--view", "r.png"}, "--view and --report name the same file \"r.png\"\n"
                                                   "Give each output a file of its own."},
      {{"--view-lpi", "75"}, "--view-lpi is the lens of --view\nGive --view FILE.png as well, or leave out --view-lpi."},
      {{"--preview-grey"},
       "--preview-grey is a form of --preview\nGive --preview FILE.png as well, or leave out --preview-grey."},
      {{"--dpi", "100", "--view", "v.png", "--view-lpi", "5000"},
       "Lenses of 5000 LPI are narrower than a pixel at 100 DPI\n--view-lpi must be a positive LPI whose lenses are "
       "at least a pixel wide at the chart's DPI and no wider than the page."},
      {{"--dpi", "150", "-o", "x.tiff", "--view", "v.png", "--view-lpi", "1e-17"},
       "Lenses of 1E-17 LPI are wider than the page (1240 pixels at 150 DPI)\n--view-lpi must be a positive LPI "
       "whose lenses are at least a pixel wide at the chart's DPI and no wider than the page."},
      // Paper narrower than one picture pixel: no picture to write, refused before the chart is.
      {{"--width", "0.05", "--height", "2", "--dpi", "300", "-o", "y.tiff", "--preview", "q.png"},
       "The preview would have no pixels: the paper is smaller than one preview pixel (1/40 inch)\nLeave out "
       "--preview, or give a paper of at least 1/40 inch each way."},
      {{"--width", "0.05", "--height", "2", "--dpi", "300", "-o", "y.tiff", "--view", "v.png"},
       "The lens view would have no pixels: the paper is smaller than one picture pixel (1/40 inch)\nLeave out "
       "--view, or give a paper of at least 1/40 inch each way."},
      {{"--width", "1e-3"},
       "The chart has no pixels (width or height 0): there is nothing to save\n--width, --height and --dpi give a "
       "page without pixels: the paper must be at least a pixel wide and high at a DPI above 0."},
      {{"--width", "5000", "--height", "5000", "--dpi", "1", "--lpi", "10", "--strips", "3", "--view", "v.png",
        "--view-lpi", "0.5"},
       "The lens view of a 1969 x 1969 page at 1 DPI would be too large to make\nLeave out --view, or give a "
       "smaller paper: the view shows it at 40 pixels per inch."},
  };
  for (const Refusal& c : cases) EXPECT_TRUE(ExpectRefused(c.args, c.message).out.empty()) << c.message;
}

// The file's pixels as black (true) or white, read by libtiff whatever the compression.
std::vector<std::vector<bool>> ReadPixels(const fs::path& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return {};
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::vector<unsigned char> line(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
  std::vector<std::vector<bool>> pixels(height, std::vector<bool>(width));
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, line.data(), y) != 1) break;
    for (std::uint32_t x = 0; x < width; ++x) pixels[y][x] = (line[x / 8] >> (7 - x % 8)) & 1;  // MinIsWhite
  }
  TIFFClose(tiff);
  return pixels;
}

// A chart for lenses across the sheet is the chart of the turned sheet, turned a quarter turn
// clockwise in the file; compressed files carry the same pixels as the uncompressed one.
TEST_F(RenderCommand, TurnsAndCompressesTheChart) {
  TIFFSetWarningHandler(nullptr);
  ASSERT_EQ(Run({"--dpi", "100", "--width", "29", "--height", "21", "-o", "drawn.tiff"}).status, 0);
  const Result turned =
      Run({"--dpi", "100", "--orientation", "horizontal", "--compress", "deflate", "--preview", "p.png"});
  ASSERT_EQ(turned.status, 0) << turned.err;
  EXPECT_EQ(turned.out, "线数测试范围:   72.9 - 77\n75i100d21cm-horizontal.tiff: 827 x 1142 pixels at 100 DPI\n");
  const auto drawn = ReadPixels(dir_ / "drawn.tiff");
  const auto file = ReadPixels(dir_ / "75i100d21cm-horizontal.tiff");
  ASSERT_EQ(drawn.size(), 827u);
  ASSERT_EQ(file.size(), 1142u);
  ASSERT_EQ(file[0].size(), 827u);
  for (std::size_t y = 0; y < file.size(); ++y)
    for (std::size_t x = 0; x < file[y].size(); ++x)
      ASSERT_EQ(file[y][x], drawn[drawn.size() - 1 - x][y]) << x << "," << y;

  // The preview shows the file as written: as high as the file is.
  std::ifstream png(dir_ / "p.png", std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(png), {}};
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes[18] << 8 | bytes[19], 330);
  EXPECT_EQ(bytes[22] << 8 | bytes[23], 456);

  for (const char* method : {"lzw", "packbits", "g4"}) {
    ASSERT_EQ(Run({"--dpi", "100", "--width", "29", "--height", "21", "--compress", method, "-o", "c.tiff"}).status, 0);
    EXPECT_EQ(ReadPixels(dir_ / "c.tiff"), drawn) << method;
  }
}

// Inside a chart strip 5 cm high, most strips of the file (211 rows) repeat the one before, and
// some begin as it does: every compression keeps the uncompressed file's pixels.
TEST_F(RenderCommand, CompressedStripsThatRepeatKeepTheChartsPixels) {
  TIFFSetWarningHandler(nullptr);
  const std::vector<std::string> chart{"--dpi", "1200", "--height", "10", "--strip-height", "5", "--lpi", "20",
                                       "--step", "0.5"};
  const auto run = [&](std::vector<std::string> more) {
    more.insert(more.begin(), chart.begin(), chart.end());
    const Result r = Run(more);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  run({"-o", "none.tiff"});
  const auto drawn = ReadPixels(dir_ / "none.tiff");
  ASSERT_EQ(drawn.size(), 4724u);
  for (const char* method : {"deflate", "lzw", "packbits", "g4"}) {
    run({"--compress", method, "-o", "c.tiff"});
    EXPECT_TRUE(ReadPixels(dir_ / "c.tiff") == drawn) << method;
  }
}

// The report of a chart for lenses across the sheet gives the file's own size, and the file's
// columns of each strip: the strip's page rows, alike across the grating, between the white rows
// that part it from its neighbours.
TEST_F(RenderCommand, TheReportGivesTheTurnedFilesSizeAndColumns) {
  TIFFSetWarningHandler(nullptr);
  const Result r = Run({"--dpi", "300", "--width", "15", "--height", "10", "--orientation", "horizontal", "-o",
                        "h.tiff", "--report", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << r.out;
  const auto file = ReadPixels(dir_ / "h.tiff");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(report["chart"]["file_width"], file[0].size());
  EXPECT_EQ(report["chart"]["file_height"], file.size());
  // The file rows the gratings take: the page columns of a strip; and the page rows that text and
  // corner stamps cross, where a strip's rows differ.
  std::int64_t top = 0, bottom = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> crossed;
  for (const nlohmann::json& e : report["layout"]) {
    if (e["kind"] == "strip" && top == bottom) {
      top = e["x1"];
      bottom = e["x2"];
    }
    if (e["kind"] == "stamp" || e["kind"] == "maker_line" || e["kind"] == "instruction_line")
      crossed.emplace_back(e["y1"], e["y2"]);
  }
  ASSERT_LT(top, bottom);
  // The share of those rows where file columns a and b differ.
  const auto differing = [&](std::int64_t a, std::int64_t b) {
    int n = 0;
    for (std::int64_t y = top; y < bottom; ++y) {
      const std::vector<bool>& row = file[static_cast<std::size_t>(y)];
      n += row[static_cast<std::size_t>(a)] != row[static_cast<std::size_t>(b)];
    }
    return static_cast<double>(n) / static_cast<double>(bottom - top);
  };
  const std::int64_t width = static_cast<std::int64_t>(file[0].size());
  int strips = 0;
  for (const nlohmann::json& s : report["strips"]) {
    if (s["first_row"].is_null()) continue;
    const std::int64_t first_row = s["first_row"], last_row = s["last_row"];
    if (std::any_of(crossed.begin(), crossed.end(), [&](const auto& c) { return c.first <= last_row && first_row < c.second; }))
      continue;
    ++strips;
    const std::int64_t first = s["file_first_column"], last = s["file_last_column"];
    EXPECT_EQ(last - first, last_row - first_row) << s["index"];
    EXPECT_LT(differing(first, last), 0.02) << s["index"];
    if (first > 0) {
      EXPECT_GT(differing(first - 1, first), 0.2) << s["index"];
    }
    if (last + 1 < width) {
      EXPECT_GT(differing(last + 1, last), 0.2) << s["index"];
    }
  }
  EXPECT_GE(strips, 20);
}

TEST_F(RenderCommand, RefusesOrientationAndCompressionMistakes) {
  const Refusal cases[] = {
      {{"--orientation", "diagonal"},
       "'diagonal' is not an orientation: use vertical or horizontal\n--orientation takes vertical (lenses from "
       "the top of the sheet to the bottom) or horizontal (lenses across it)."},
      {{"--compress", "zip"},
       "'zip' is not a compression method: use none, deflate, lzw, packbits or g4\n--compress takes none, or "
       "deflate (smallest), lzw, packbits or g4 for a compressed TIFF."},
      {{"--compress", "g4", "-o", "-"},
       "A compressed chart cannot go to standard output\nlibtiff goes back in the file to finish it: give -o FILE, "
       "or leave out --compress."},
      {{"--orientation", "horizontal", "--width", "21.5"},
       "'21.5' is not a valid integer value\n--width 21.5 is not a whole number of centimetres: give --strips (two "
       "strips per centimetre)."},
      {{"--orientation", "horizontal", "--height", "0"},
       "Floating point division by zero\n--height and --lpi must not be 0 (the centre LPI is held to 0.1, so an LPI "
       "below 0.05 is 0)."},
  };
  for (const Refusal& c : cases) ExpectRefused(c.args, c.message);
}

TEST_F(RenderCommand, WritesThePreviewAsAPicture) {
  const Result r = Run({"--dpi", "300", "--height", "29.7", "--strips", "59", "-o", "x.tiff", "--preview", "p.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("线数测试范围:   72 - 77.8\n", 0), 0u) << r.out;
  std::ifstream png(dir_ / "p.png", std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(png), {}};
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
  auto be32 = [&](std::size_t at) { return bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]; };
  EXPECT_EQ(be32(16), 330);  // 21 x 29.7 cm at 40 pixels per inch
  EXPECT_EQ(be32(20), 467);
  EXPECT_EQ(bytes[24], 1);   // one bit per pixel

  // Averaged to greys on request: the same picture, eight bits of grey, turned with the file.
  for (const bool horizontal : {false, true}) {
    std::vector<std::string> args{"--dpi", "300", "--height", "29.7", "--strips", "59", "-o", "x.tiff", "--preview",
                                  "g.png", "--preview-grey"};
    if (horizontal) args.insert(args.end(), {"--orientation", "horizontal", "--width", "29.7", "--height", "21"});
    const Result grey = Run(args);
    ASSERT_EQ(grey.status, 0) << grey.err;
    std::ifstream in(dir_ / "g.png", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(be32(16), horizontal ? 467 : 330);
    EXPECT_EQ(be32(20), horizontal ? 330 : 467);
    EXPECT_EQ(bytes[24], 8);  // eight bits
    EXPECT_EQ(bytes[25], 0);  // of grey
  }
}

// On request every strip on the paper carries its label: the report lists one for each, and the
// gratings measure as they do with every other strip labelled.
TEST_F(RenderCommand, LabelsEveryStripOnRequest) {
  const auto labels_and_difference = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--dpi", "600", "-o", "c.tiff", "--report", "-", "--view", "v.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
    std::vector<std::int64_t> labelled;
    for (const nlohmann::json& e : report["layout"])
      if (e["kind"] == "label") labelled.push_back(e["index"]);
    return std::make_pair(labelled, report["largest_difference"].get<double>());
  };
  const auto [every, every_difference] = labels_and_difference({"--label-every-strip"});
  const auto [other, other_difference] = labels_and_difference({});
  ASSERT_EQ(every.size(), 58u);
  for (std::size_t i = 0; i < every.size(); ++i) EXPECT_EQ(every[i], static_cast<std::int64_t>(i));
  EXPECT_EQ(other.size(), 29u);
  EXPECT_EQ(every_difference, other_difference);
}

// Under a locale that writes decimals with a comma, so do the entries, the defaults and the label.
TEST_F(RenderCommand, FollowsTheLocalesDecimalSeparator) {
  const fs::path locales = dir_ / "locales";
  fs::create_directories(locales);
  const std::string make = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no de_DE locale source to build from";
  const std::string german = "LOCPATH='" + locales.string() + "' LC_ALL=de_DE.UTF-8";
  Result r = Run({"--dpi", "100"}, german);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("线数测试范围:   72,1 - 77,8\n", 0), 0u) << r.out;
  r = Run({"--dpi", "100", "--step", "0.1"}, german);
  EXPECT_EQ(r.err, "'0.1' is not a valid floating point value\n--step takes the LPI difference between strips, such as 0,1.\n");
  r = Run({"--dpi", "100", "--step", "0,05", "-o", "x.tiff"}, german);
  EXPECT_EQ(r.out.rfind("线数测试范围:   73,55 - 76,4\n", 0), 0u) << r.out;
  // Warnings write their numbers as the labels are written.
  EXPECT_NE(r.err.find("(1,3089 at 76,4 LPI)"), std::string::npos) << r.err;
}

// A chart whose strips reach an LPI of 0 or below, and a strip height out of range, are refused
// before anything is made.
TEST_F(RenderCommand, RefusesChartsThatCannotBeRead) {
  const std::string lpi_hint =
      "--lpi, --step and --strips reach a strip LPI of 0 or below: lower --step or --strips, or raise --lpi.";
  const std::string height_hint = "Give the strip height in centimetres, such as 1 for lenses of 10 to 30 LPI.";
  const Refusal cases[] = {
      {{"--lpi", "75", "--step", "5"}, "Strip 1 of 58 would have an LPI of -70: every strip's LPI must be above 0\n" + lpi_hint},
      {{"--lpi", "0.5"}, "Strip 1 of 58 would have an LPI of -2.4: every strip's LPI must be above 0\n" + lpi_hint},
      {{"--step", "-3", "--strips", "60"},
       "Strip 60 of 60 would have an LPI of -12: every strip's LPI must be above 0\n" + lpi_hint},
      {{"--strip-height", "0.19"}, "--strip-height takes a height from 0.2 to 5 cm, not '0.19'\n" + height_hint},
      {{"--strip-height", "5.0001"}, "--strip-height takes a height from 0.2 to 5 cm, not '5.0001'\n" + height_hint},
      // Heights that would round to a bound are outside it all the same.
      {{"--strip-height", "0.19999"}, "--strip-height takes a height from 0.2 to 5 cm, not '0.19999'\n" + height_hint},
      {{"--strip-height", "5.00004"}, "--strip-height takes a height from 0.2 to 5 cm, not '5.00004'\n" + height_hint},
      {{"--strip-height", "-1"}, "--strip-height takes a height from 0.2 to 5 cm, not '-1'\n" + height_hint},
      {{"--strip-height", "1cm"}, "--strip-height takes a height from 0.2 to 5 cm, not '1cm'\n" + height_hint},
      {{"--strip-height", ""}, "--strip-height takes a height from 0.2 to 5 cm, not ''\n" + height_hint},
      {{"--height", "1e12", "--strip-height", "1"},
       "'1000000000000' is not a valid integer value\n--height 1e12 holds 1000000000000 strips of --strip-height 1, "
       "more than a chart can count (2147483647 at most): give --strips."},
  };
  for (const Refusal& c : cases) ExpectRefused(c.args, c.message);
}

// Each warning goes to standard error after the range and into the report's "warnings"; the
// chart is still made. The range printed is that of the strips on the paper.
TEST_F(RenderCommand, WarnsWhereAReadingWouldMislead) {
  const struct {
    std::vector<std::string> args;
    std::string range;
    std::vector<std::string> warnings;
  } cases[] = {
      {{}, "72.1 - 77.8", {}},
      {{"--step", "0", "--dpi", "600"}, "75 - 75", {}},
      {{"--height", "29.7", "--strips", "80"},
       "71 - 76.9",
       {"20 strips of the 80 asked fall below the paper (from 77 LPI on): the range printed is that of the strips "
        "on it, 71 - 76.9"}},
      {{"--dpi", "720", "--lpi", "400"},
       "397.1 - 402.8",
       {"58 strips at 720 DPI have lens periods under 4 pixels (1.7875 at 402.8 LPI): too few pixels per lens to "
        "print the LPI labelled"}},
      // A uniform chart: no strip can be read as another's, however coarse.
      {{"--dpi", "720", "--lpi", "400", "--step", "0"},
       "400 - 400",
       {"58 strips at 720 DPI have lens periods under 4 pixels (1.8 at 400 LPI): too few pixels per lens to print "
        "the LPI labelled"}},
      // The caption's room: the strips there make way, shortened it keeps the DPI and orientation.
      {{"--caption", "--width", "5"},
       "72.1 - 77.6",
       {"The caption takes the place of the last 2 strips on the paper (77.7 - 77.8 LPI): the range printed is "
        "that of the strips above it, 72.1 - 77.6",
        "The caption was shortened to fit the paper: \"1200 DPI · vertical\""}},
      {{"--caption", "--height", "29.7", "--strips", "80"},
       "71 - 76.6",
       {"The caption takes the place of the last 3 strips on the paper (76.7 - 76.9 LPI): the range printed is "
        "that of the strips above it, 71 - 76.6",
        "20 strips of the 80 asked fall below the paper (from 77 LPI on): the range printed is that of the strips "
        "on it, 71 - 76.6"}},
      // A lens beyond the chart's range by more than half a step matches no strip; within, no word.
      {{"--view", "v.png", "--view-lpi", "77.86"},
       "72.1 - 77.8",
       {"The lens view's 77.86 LPI lies outside the chart's range, 72.1 - 77.8: the lens view shows no matching "
        "strip, and the strip it marks, 77.8 LPI, is only the nearest"}},
      {{"--view", "v.png", "--view-lpi", "72.05"}, "72.1 - 77.8", {}},
      {{"--view", "v.png", "--view-lpi", "77.85"}, "72.1 - 77.8", {}},
      {{"--view", "v.png", "--view-lpi", "60", "--step", "-0.1", "--height", "10"},
       "76 - 74.1",
       {"The lens view's 60 LPI lies outside the chart's range, 76 - 74.1: the lens view shows no matching "
        "strip, and the strip it marks, 74.1 LPI, is only the nearest"}},
      // Strips two rows high are all white rows between strips: nothing to read.
      {{"--dpi", "10"},
       "72.1 - 77.8",
       {"No strip has a grating row: at 10 DPI a strip is 2 pixels high, taken by the two white rows under "
        "each; the range printed cannot be read"}},
      {{"--dpi", "1200x10"},
       "72.1 - 77.8",
       {"No strip has a grating row: at 10 DPI a strip is 2 pixels high, taken by the two white rows under "
        "each; the range printed cannot be read"}},
      {{"--strips", "0"}, "75 - 74.9", {"No strips were asked for (a strip count of 0): the chart has no grating to read"}},
      {{"--strips", "-3"},
       "75.2 - 74.8",
       {"No strips were asked for (a strip count of -3): the chart has no grating to read"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"-o", "c.tiff", "--report", "r.json"}) args.push_back(a);
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("线数测试范围:   " + c.range + "\n", 0), 0u) << r.out;
    std::string err;
    for (const std::string& w : c.warnings) err += "Warning: " + w + "\n";
    EXPECT_EQ(r.err, err) << c.range;
    std::ifstream in(dir_ / "r.json");
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report["warnings"], nlohmann::json(c.warnings)) << c.range;
  }
}

// Strips of another height: the count that fits the paper, each strip's rows at that pitch, and
// the lens period of each strip as labelled and as measured.
TEST_F(RenderCommand, TallerStripsAndLensPeriods) {
  const struct {
    std::vector<std::string> args;
    std::int32_t dpi;
    std::size_t strips;
    std::int64_t pitch, strip_height_um;
  } cases[] = {
      {{"--strip-height", "1"}, 1200, 29, 472, 10000},               // 1200 / 2.54 = 472.4
      {{"--strip-height", "1.5", "--height", "29.7"}, 1200, 19, 709, 15000},  // 19.8 strips; 708.66
      {{"--strip-height", "5", "--height", "21", "--dpi", "300", "--lpi", "15", "--step", "0.5"}, 300, 4, 591, 50000},
      {{"--strip-height", "0.2", "--strips", "7", "--dpi", "600"}, 600, 7, 47, 2000},  // 47.24
      // Pitches rounded up: the 145 and 116 strips that fit 29 cm on paper would pass the page's
      // 3425 rows, so the count is the strips whose gratings lie whole on it.
      {{"--strip-height", "0.2", "--dpi", "300"}, 300, 142, 24, 2000},    // 23.62
      {{"--strip-height", "0.25", "--dpi", "300"}, 300, 114, 30, 2500},   // 29.53
      {{"--strip-height", "0.2", "--dpi", "300x1200"}, 300, 145, 94, 2000},  // rows at the 1200 down the page
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"-o", "c.tiff", "--report", "-"}) args.push_back(a);
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << r.out;
    EXPECT_EQ(report["parameters"]["strip_height_um"], c.strip_height_um);
    EXPECT_EQ(report["chart"]["strip_pitch"], c.pitch);
    const nlohmann::json& strips = report["strips"];
    ASSERT_EQ(strips.size(), c.strips) << c.pitch;
    for (std::size_t i = 0; i < strips.size(); ++i) {
      const nlohmann::json& s = strips[i];
      EXPECT_EQ(s["first_row"], static_cast<std::int64_t>(i) * c.pitch) << i;
      EXPECT_EQ(s["last_row"], static_cast<std::int64_t>(i) * c.pitch + c.pitch - 3) << i;
      EXPECT_NEAR(s["lens_period_px"].get<double>(), c.dpi / s["lpi"].get<double>(), 1e-9) << i;
      ASSERT_FALSE(s["measured_lpi"].is_null()) << i;
      EXPECT_NEAR(s["measured_lens_period_px"].get<double>(), c.dpi / s["measured_lpi"].get<double>(), 1e-9) << i;
    }
  }
  // 0.5 cm given is no option at all: the same chart to the byte, past the header's time of day.
  ASSERT_EQ(Run({"--dpi", "300", "-o", "a.tiff"}).status, 0);
  ASSERT_EQ(Run({"--dpi", "300", "--strip-height", "0.5", "-o", "b.tiff"}).status, 0);
  std::ifstream a(dir_ / "a.tiff", std::ios::binary), b(dir_ / "b.tiff", std::ios::binary);
  const std::string with{std::istreambuf_iterator<char>(a), {}}, without{std::istreambuf_iterator<char>(b), {}};
  ASSERT_EQ(with.size(), 302u + 3425u * 310u);
  EXPECT_EQ(with.substr(302), without.substr(302));
}

// The caption names the settings, the day SOURCE_DATE_EPOCH gives and the version, in a room of
// its own: no element of a strip, the band, a stamp or another text line meets it, and the strips
// that made way for it are listed without rows.
TEST_F(RenderCommand, CaptionOnTheSheet) {
  std::string version = Run({"--version"}).out.substr(std::string("pitchgrid-render ").size());
  version.pop_back();
  const std::string whole = "1200 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · 21 x 29 cm · vertical · 2026-12-13";
  const struct {
    std::vector<std::string> args;
    std::string text;
    std::size_t strips_with_rows;
  } cases[] = {
      {{"--caption"}, whole + " · Pitchgrid " + version, 56},
      {{"--caption", "--dpi", "300", "--width", "42", "--height", "29.7", "--strip-height", "1", "--lpi", "20",
        "--step", "-0.25", "--orientation", "horizontal"},
       "300 DPI · 20 LPI ± 0.25 per strip · strips 1 cm · 42 x 29.7 cm · horizontal · 2026-12-13 · Pitchgrid " +
           version,
       41},
      {{"--caption", "--dpi", "2880x1440", "--width", "8"},
       "2880x1440 DPI · 75 LPI ± 0.1 per strip · strips 0.5 cm · 8 x 29 cm · vertical", 56},
      {{"--caption", "--label-every-strip", "--dpi", "600", "--strip-height", "0.2"},
       "600 DPI · 75 LPI ± 0.1 per strip · strips 0.2 cm · 21 x 29 cm · vertical · 2026-12-13 · Pitchgrid " + version,
       141},  // the bottom label, moved clear of its stamp, takes the caption's first place
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"-o", "c.tiff", "--report", "-"}) args.push_back(a);
    // The day in UTC, where 2026-12-13 00:00 is still the 12th in New York.
    const Result r = Run(args, "TZ=EST5 SOURCE_DATE_EPOCH=1797120000");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << r.out;
    std::vector<nlohmann::json> others, captions;
    for (const nlohmann::json& e : report["layout"]) (e["kind"] == "caption" ? captions : others).push_back(e);
    ASSERT_EQ(captions.size(), 1u) << c.text;
    const nlohmann::json& caption = captions[0];
    EXPECT_EQ(caption["text"], c.text);
    for (const nlohmann::json& e : others) {
      if (e["kind"] == "rule") continue;  // the inch rules run the page's height, under every text
      EXPECT_FALSE(caption["x1"] < e["x2"] && e["x1"] < caption["x2"] && caption["y1"] < e["y2"] &&
                   e["y1"] < caption["y2"])
          << c.text << " meets " << e.dump();
    }
    const auto with_rows = std::count_if(report["strips"].begin(), report["strips"].end(),
                                         [](const nlohmann::json& s) { return !s["first_row"].is_null(); });
    EXPECT_EQ(static_cast<std::size_t>(with_rows), c.strips_with_rows) << c.text;
  }
}

// SOURCE_DATE_EPOCH is a whole number of seconds since 1970 within the years a date of four digits
// shows, or the chart is refused before anything is made, --caption or not: the file carries it too.
TEST_F(RenderCommand, SourceDateEpochIsAWholeNumberOfSecondsOrRefused) {
  const std::string hint =
      "Set SOURCE_DATE_EPOCH to the seconds since 1970-01-01 00:00 UTC of the chart's day, such as 1797120000, or "
      "unset it.";
  for (const char* epoch : {"1.5", "abc", "1797120000 ", "+1797120000", "-", "0x10", "-62167219201", "253402300800",
                            "99999999999999999999"}) {
    const Result r = Run({"--caption", "--dpi", "50"}, std::string("SOURCE_DATE_EPOCH='") + epoch + "'");
    EXPECT_EQ(r.status, 1) << epoch;
    EXPECT_EQ(r.err, std::string("SOURCE_DATE_EPOCH '") + epoch +
                         "' is not a whole number of seconds since 1970 within the years 0 to 9999\n" + hint + "\n");
    EXPECT_TRUE(Entries().empty()) << epoch;
  }
  const struct {
    const char* epoch;
    std::string day;
  } days[] = {{"253402300799", "9999-12-31"}, {"-86400", "1969-12-31"}, {"0", "1970-01-01"}};
  for (const auto& d : days) {
    const Result r = Run({"--caption", "--dpi", "300", "-o", "c.tiff", "--report", "-"},
                         std::string("SOURCE_DATE_EPOCH=") + d.epoch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" · " + d.day + " · Pitchgrid"), std::string::npos) << d.epoch;
  }
  // Without --caption too: the chart file's DateTime carries the date.
  EXPECT_EQ(Run({"--dpi", "50", "-o", "c.tiff"}, "SOURCE_DATE_EPOCH=abc").status, 1);
}

// --dpi HxV: the file's horizontal and vertical resolution as a printer lists them. The gratings
// are at the one across the lenses, which for lenses across the sheet is the file's vertical.
TEST_F(RenderCommand, AResolutionPerAxis) {
  const struct {
    std::vector<std::string> args;
    std::string name;
    double measured_at;  // the resolution across the lenses
  } cases[] = {
      {{"--dpi", "2880x1440"}, "75i2880x1440d10cm.tiff", 2880},
      {{"--dpi", "2880X1440", "--orientation", "horizontal", "--strips", "20"}, "75i2880x1440d10cm-horizontal.tiff",
       1440},
      {{"--dpi", "2880x1440", "--compress", "deflate", "-o", "deflate.tiff"}, "deflate.tiff", 2880},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--width", "10", "--height", "5", "--report", "r.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.name + ": 11339 x 2835 pixels at 2880x1440 DPI\n"), std::string::npos) << r.out;
    const TiffFile file = ReadTiff(Abs(c.name));
    ASSERT_EQ(file.error, "") << c.name;
    EXPECT_EQ(file.x_resolution, 2880.0f) << c.name;
    EXPECT_EQ(file.y_resolution, 1440.0f) << c.name;
    std::ifstream in(dir_ / "r.json");
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report["chart"]["across_dpi"], c.measured_at) << c.name;
    EXPECT_EQ(report["chart"]["file_x_dpi"], 2880) << c.name;
    EXPECT_EQ(report["chart"]["file_y_dpi"], 1440) << c.name;
    fs::remove(dir_ / c.name);
  }

  // Both the same is one DPI: the very file and name of --dpi alone.
  const Result same = Run({"--width", "10", "--height", "5", "--dpi", "300x300"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.out.find("75i300d10cm.tiff: 1181 x 591 pixels at 300 DPI\n"), std::string::npos) << same.out;
}

TEST_F(RenderCommand, RefusesResolutionMistakes) {
  const std::string hint =
      "--dpi takes a whole number of dots per inch, such as 1200, or the horizontal and vertical ones joined by x, "
      "such as 2880x1440.";
  const Refusal cases[] = {
      {{"--dpi", "2880x"}, "'2880x' is not a valid integer value\n" + hint},
      {{"--dpi", "2880x1440x720"}, "'2880x1440x720' is not a valid integer value\n" + hint},
      {{"--dpi", "2880xabc"}, "'abc' is not a valid integer value\n" + hint},
      {{"--dpi", "abcx1440"}, "'abc' is not a valid integer value\n" + hint},
      // Read whole by the window's rules, x1440 would be the hexadecimal 5184.
      {{"--dpi", "x1440"}, "'x1440' is not a resolution: give two DPIs joined by one x\n" + hint},
      {{"--dpi", "0x1440"}, "'0x1440' is not a resolution: both DPIs must be above 0\n" + hint},
      {{"--dpi", "2880x-1440"}, "'2880x-1440' is not a resolution: both DPIs must be above 0\n" + hint},
      // The entries are read in the window's order: the paper first.
      {{"--width", "abc", "--dpi", "2880x"},
       "'abc' is not a valid floating point value\n--width takes the paper width in centimetres, such as 21 or 29.7."},
  };
  for (const Refusal& c : cases) EXPECT_TRUE(ExpectRefused(c.args, c.message).out.empty()) << c.message;
}

// Libraries are looked for where the program was installed and in the system's folders, never in
// the folder it is started from: a file there named like one of them is not loaded.
TEST_F(RenderCommand, LibrariesAreNotLookedForInTheWorkingFolder) {
  for (const char* name : {"libtagwright.so.1", "libpng16.so.16", "libgif.so.7", "libfreetype.so.6",
                           "libfontconfig.so.1", "libstdc++.so.6", "libc.so.6"})
    std::ofstream(dir_ / name) << "not a library\n";
  const Result r = Run({"--dpi", "10", "-o", "chart.tiff"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "chart.tiff"));
}

TEST_F(RenderCommand, HelpAndVersion) {
  Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--strips N", "--strip-height CM", "--caption"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "pitchgrid-render 9.0\n");
}

}  // namespace
