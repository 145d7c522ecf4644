// A folder of the test's own under the system's temporary folder, made before each test and
// removed after it; named after the test suite and the process, so runs side by side never meet.
// A death test's child runs the test again and ends without removing anything: it works in its
// parent's folder, which the parent removes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class TempFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    const bool death_test_child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const pid_t owner = death_test_child ? ::getppid() : ::getpid();
    dir_ = std::filesystem::temp_directory_path() / (suite + "_test_" + std::to_string(owner));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};
