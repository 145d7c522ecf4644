#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out, err;
};

class RenderCommand : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("render_command_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the command in the test's folder; arguments are quoted for the shell.
  Result Run(const std::vector<std::string>& args, const std::string& environment = "") const {
    std::string command = "cd '" + dir_.string() + "' && " + environment + " '" PITCHGRID_RENDER_PATH "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>'" + (dir_ / "stderr").string() + "'";
    Result r;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) r.out.append(buffer.data(), n);
    r.status = WEXITSTATUS(::pclose(pipe));
    std::ifstream err(dir_ / "stderr");
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
  }

  fs::path dir_;
};

TEST_F(RenderCommand, DefaultRunWritesTheProposedFile) {
  const Result r = Run({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("线数测试范围:   72.1 - 77.8\n", 0), 0u) << r.out;
  const fs::path file = dir_ / "75i1200d21cm.tiff";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 302u + 13701u * 1241u);
}

TEST_F(RenderCommand, BadEntriesGiveTheWindowsMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--width", "abc", "--dpi", "x"}, "'abc' is not a valid floating point value"},
      {{"--height", " 29,5"}, "' 29,5' is not a valid floating point value"},
      {{"--dpi", "1200 "}, "'1200 ' is not a valid integer value"},
      {{"--lpi", ""}, "'' is not a valid floating point value"},
      {{"--strips", "1.5"}, "'1.5' is not a valid integer value"},
      {{"--step", "0.1.2"}, "'0.1.2' is not a valid floating point value"},
      {{"--height", "29.7"},
       "'29.7' is not a valid integer value\nGive --strips when the height is not a whole number of centimetres."},
      {{"--width", "200", "--height", "120", "--dpi", "5080"},
       "The chart is too large for a TIFF file: its pixel data pass 4 GiB"},
      {{"--dpi", "500000", "--width", "0.1", "--height", "0.1", "--strips", "0"},
       "Cannot save at 500000 DPI: the file's resolution must lie between 1 and 429496 DPI"},
      {{"--width", "0"}, "Floating point division by zero"},
      {{"--width", "1e15"}, "Invalid floating point operation"},
      {{"--dpi", "0", "--strips", "0"}, "The chart has no pixels (width or height 0): there is nothing to save"},
      {{"--colour", "red"}, "Unknown option --colour (see --help)"},
      {{"--dpi"}, "Option --dpi needs a value (see --help)"},
      {{"--dpi", "100", "-o", "missing/x.tiff"}, "Cannot create file \"" + (fs::temp_directory_path() / ("render_command_test_" + std::to_string(::getpid())) / "missing/x.tiff").string() + "\". No such file or directory"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, c.message + "\n");
  }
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

  // Paper narrower than one preview pixel: the chart is still saved, the preview is not.
  const Result narrow = Run({"--width", "0.05", "--height", "2", "--dpi", "300", "-o", "y.tiff", "--preview", "q.png"});
  EXPECT_EQ(narrow.status, 0) << narrow.err;
  EXPECT_EQ(narrow.err, "No preview written: the paper is smaller than one preview pixel (1/40 inch).\n");
  EXPECT_TRUE(fs::exists(dir_ / "y.tiff"));
  EXPECT_FALSE(fs::exists(dir_ / "q.png"));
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
  EXPECT_EQ(r.err, "'0.1' is not a valid floating point value\n");
  r = Run({"--dpi", "100", "--step", "0,05", "-o", "x.tiff"}, german);
  EXPECT_EQ(r.out.rfind("线数测试范围:   73,55 - 76,4\n", 0), 0u) << r.out;
}

TEST_F(RenderCommand, HelpAndVersion) {
  Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--strips N"), std::string::npos);
  r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "pitchgrid-render 9.0\n");
}

}  // namespace
