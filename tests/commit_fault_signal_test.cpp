// A fault signal (SIGSEGV, SIGBUS, ...) sent from outside while the files take their places waits
// until all are in place, then ends the command by that signal: the set is never left half in
// place. The rename shim sends the signal before each rename and logs that it was held back.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class CommitFaultSignal : public TempFolderTest {
protected:
  // The command's wait status, run in the test's folder with the shim sending `signal`.
  int RunWithSignalOnRename(int signal, const std::string& log) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("LD_PRELOAD=" RENAME_SIGNAL_SHIM);
    env.push_back("PITCHGRID_SIGNAL_ON_RENAME=" + std::to_string(signal));
    env.push_back("PITCHGRID_SIGNAL_LOG=" + log);
    std::vector<std::string> args{PITCHGRID_RENDER_PATH, "--dpi", "50", "-o", "chart.tiff", "--preview", "p.png",
                                  "--report", "r.json"};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (::chdir(dir_.c_str()) != 0) ::_exit(126);
      ::freopen("/dev/null", "w", stdout);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
};

TEST_F(CommitFaultSignal, WaitsUntilEveryFileIsInPlaceThenEndsTheCommand) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's runtime must be loaded before any other library";
#endif
  const std::string log = dir_.string() + ".signals";
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP}) {
    SCOPED_TRACE(strsignal(signal));
    std::ofstream(dir_ / "chart.tiff") << "old";
    std::ofstream(dir_ / "r.json") << "old";
    fs::remove(log);
    const int status = RunWithSignalOnRename(signal, log);
    std::ifstream sent(log);
    const std::string held = "signal " + std::to_string(signal) + " held\n";
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sent), {}), held + held + held);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"chart.tiff", "p.png", "r.json"}));
    EXPECT_GT(fs::file_size(dir_ / "chart.tiff"), 1000u);
    EXPECT_GT(fs::file_size(dir_ / "r.json"), 100u);
    for (const char* name : {"chart.tiff", "p.png", "r.json"}) fs::remove(dir_ / name);
  }
  fs::remove(log);
}

}  // namespace
