// The command run as a user runs it, in a folder of the test's own: the fixture every test of
// pitchgrid-render shares.
#pragma once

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
#include "command_run.h"
#include "file_flags.h"
#include "temp_folder.h"
#include "tiff_reader.h"

// Where the pixel rows of an uncompressed chart file begin.
constexpr std::uintmax_t kHeader = tagwright::HeaderBytes(tagwright::kBilevel);

namespace fs = std::filesystem;

// Arguments the command must refuse, and the message it must give.
struct Refusal {
  std::vector<std::string> args;
  std::string message;
};

class RenderCommand : public TempFolderTest {
protected:
  // Runs the command in the test's folder; arguments are quoted for the shell. prefix comes
  // before the command (variables, or shell commands ending in &&), suffix after it.
  Result Run(const std::vector<std::string>& args, const std::string& prefix = "",
             const std::string& suffix = "") const {
    return RunCommand(dir_, program_, args, prefix, suffix);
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
