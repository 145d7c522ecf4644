#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "message_of.h"
#include "parameters/errors.h"
#include "temp_folder.h"

namespace chart {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public TempFolderTest {
protected:
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Write(AtomicFile& file, const std::string& text) {
    ASSERT_EQ(::write(file.Descriptor(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
};

TEST_F(AtomicFileTest, TheDestinationChangesOnlyOnCommit) {
  const std::string path = PathOf("chart.tiff");
  std::ofstream(path) << "old chart";
  ::chmod(path.c_str(), 0640);
  {
    AtomicFile file(path);
    Write(file, "half a ch");
    EXPECT_EQ(Read(path), "old chart");
    EXPECT_EQ(Entries(), 2u);  // the temporary beside it
  }  // dropped without Commit, as on an error
  EXPECT_EQ(Read(path), "old chart");
  EXPECT_EQ(Entries(), 1u);

  AtomicFile file(path);
  Write(file, "new chart");
  file.Commit();
  EXPECT_EQ(Read(path), "new chart");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, ANewFileAppearsOnlyOnCommit) {
  const std::string path = PathOf("new.tiff");
  {
    AtomicFile file(path);
    Write(file, "x");
  }
  EXPECT_FALSE(fs::exists(path));
  const mode_t mask = ::umask(022);
  AtomicFile file(path);
  file.Commit();
  ::umask(mask);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// A link stays a link; the file it names is the one replaced, also through a relative link.
TEST_F(AtomicFileTest, ReplacesTheFileALinkNames) {
  fs::create_directories(dir_ / "real");
  std::ofstream(PathOf("real/chart.tiff")) << "old";
  fs::create_symlink("real/chart.tiff", dir_ / "link.tiff");
  AtomicFile file(PathOf("link.tiff"));
  Write(file, "new");
  file.Commit();
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.tiff"));
  EXPECT_EQ(Read(PathOf("real/chart.tiff")), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, RefusesWhatCannotBeReplaced) {
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  fs::create_symlink("missing/x.tiff", dir_ / "dangling");
  struct Case {
    std::string path, message;
  } cases[] = {
      {"", "Cannot create file \"\". No such file or directory"},
      {PathOf("folder"), "Cannot create file \"" + PathOf("folder") + "\". Is a directory"},
      {PathOf("fifo"), "Cannot create file \"" + PathOf("fifo") + "\". Not a regular file (a FIFO, device or socket)"},
      {"/dev/null", "Cannot create file \"/dev/null\". Not a regular file (a FIFO, device or socket)"},
      {PathOf("missing/x.tiff"), "Cannot create file \"" + PathOf("missing/x.tiff") + "\". No such file or directory"},
      {PathOf("dangling"), "Cannot create file \"" + PathOf("dangling") + "\". No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf([&] { AtomicFile file(c.path); }), c.message);
    EXPECT_EQ(MessageOf([&] { CheckOutputPath(c.path); }), c.message);
  }
  EXPECT_EQ(Entries(), 3u);
}

// What a signal handler calls before the process ends.
TEST_F(AtomicFileTest, RemoveTemporaryFilesLeavesTheDestinations) {
  std::ofstream(PathOf("a.tiff")) << "old";
  AtomicFile a(PathOf("a.tiff")), b(PathOf("b.png"));
  EXPECT_EQ(Entries(), 3u);
  RemoveTemporaryFiles();
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(Read(PathOf("a.tiff")), "old");
}

}  // namespace
}  // namespace chart
