// A program run as a user runs it from the shell, in a folder: its exit status and what it
// printed on standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs program in folder, the arguments quoted for the shell. prefix comes before the program
// (variables, or shell commands ending in &&), suffix after it. Standard error goes through a
// file in the folder, removed once read.
inline Result RunCommand(const std::filesystem::path& folder, const std::string& program,
                         const std::vector<std::string>& args, const std::string& prefix = "",
                         const std::string& suffix = "") {
  std::string command = "cd '" + folder.string() + "' && " + prefix + " '" + program + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " " + suffix + " 2>'" + (folder / "stderr").string() + "'";
  Result r;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) r.out.append(buffer.data(), n);
  r.status = WEXITSTATUS(::pclose(pipe));
  std::ifstream err(folder / "stderr");
  r.err.assign(std::istreambuf_iterator<char>(err), {});
  std::filesystem::remove(folder / "stderr");
  return r;
}
