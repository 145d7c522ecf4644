// When things go wrong: failed writes, signals, a folder that changes, a damaged TIFF module,
// fonts, tight memory, and libraries the working folder offers.
#include "render_command.h"

namespace {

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
  // The face found is kept in a cache of the test's own, written once before: a cache the runs
  // wrote themselves would take its place by a rename too.
  const std::string cache = "XDG_CACHE_HOME='" + dir_.string() + ".cache' ";
  ASSERT_EQ(Run({"--dpi", "10", "-o", "prime.tiff"}, cache).status, 0);
  fs::remove(dir_ / "prime.tiff");
  for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGRTMIN}) {
    std::ofstream(Abs("chart.tiff")) << "old";
    fs::remove(log);
    const Result r = Run({"--dpi", "50", "-o", "chart.tiff", "--preview", "p.png", "--report", "r.json"},
                         cache + "LD_PRELOAD='" RENAME_SIGNAL_SHIM "' PITCHGRID_SIGNAL_LOG='" + log +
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
  fs::remove_all(dir_.string() + ".cache");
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

}  // namespace
