// Where the outputs go: every path refused before the work, standard output and its other
// names, descriptors, long names.
#include "render_command.h"

namespace {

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

}  // namespace
