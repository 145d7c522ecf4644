#include "files/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "message_of.h"
#include "parameters/errors.h"
#include "file_flags.h"
#include "temp_folder.h"

namespace chart {
namespace {

namespace fs = std::filesystem;

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Folders nested deeper than a path can name, made one level at a time below root; the working
// folder is the deepest until the end of the scope, which removes them level by level.
class DeepFolder {
public:
  DeepFolder(const fs::path& root, int levels) : back_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)), levels_(levels) {
    EXPECT_EQ(::chdir(root.c_str()), 0);
    for (int i = 0; i < levels_; ++i) EXPECT_TRUE(::mkdir(kName.c_str(), 0700) == 0 && ::chdir(kName.c_str()) == 0);
  }
  ~DeepFolder() {
    for (int i = 0; i < levels_; ++i) {
      for (const std::string& name : Names(".")) ::unlink(name.c_str());
      (void)!::chdir("..");
      ::rmdir(kName.c_str());
    }
    (void)!::fchdir(back_);
    ::close(back_);
  }

private:
  inline static const std::string kName = std::string(200, 'd');
  int back_;
  int levels_;
};

class AtomicFileTest : public TempFolderTest {
protected:
  std::size_t Entries() const { return Names(dir_).size(); }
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

// Nodes that are not files are made here, never named elsewhere: a refusal that regressed would
// rename a file over the node.
TEST_F(AtomicFileTest, RefusesWhatCannotBeReplaced) {
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  fs::create_symlink("missing/x.tiff", dir_ / "dangling");
  const std::string not_a_file = "\". Not a regular file (a FIFO, device or socket)";
  struct Case {
    std::string path, message;
  };
  std::vector<Case> cases = {
      {"", "Cannot create file \"\". No such file or directory"},
      {PathOf("folder"), "Cannot create file \"" + PathOf("folder") + "\". Is a directory"},
      {PathOf("folder/"), "Cannot create file \"" + PathOf("folder/") + "\". Is a directory"},
      {PathOf("fifo"), "Cannot create file \"" + PathOf("fifo") + not_a_file},
      {PathOf("missing/x.tiff"), "Cannot create file \"" + PathOf("missing/x.tiff") + "\". No such file or directory"},
      {PathOf("dangling"), "Cannot create file \"" + PathOf("dangling") + "\". No such file or directory"},
  };
  // A device (the null device's numbers) only where the test may make one.
  const bool device = ::mknod(PathOf("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (device) cases.push_back({PathOf("device"), "Cannot create file \"" + PathOf("device") + not_a_file});
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf([&] { AtomicFile file(c.path); }), c.message);
    EXPECT_EQ(MessageOf([&] { CheckOutputPath(c.path); }), c.message);
  }
  EXPECT_EQ(Entries(), device ? 4u : 3u);
  if (!device) GTEST_SKIP() << "no device node: mknod needs root";
  EXPECT_TRUE(fs::is_character_file(dir_ / "device"));
}

// A rename needs more than a writable folder: an append-only folder lets a temporary file in but
// neither renames nor removes it; an append-only file cannot be replaced; in a folder with the
// sticky bit only the file's owner (or the folder's) may replace it. Each row that the test can
// set up here (as root, on a file system with the flags) is checked; nothing is left behind.
TEST_F(AtomicFileTest, RefusesWhatTheFolderForbidsToReplace) {
  const std::string append = PathOf("append"), sticky = PathOf("sticky");
  fs::create_directories(append);
  fs::create_directories(sticky);
  std::ofstream(PathOf("append-only.tiff")) << "old";
  std::ofstream(PathOf("sticky/theirs.tiff")) << "theirs";
  std::ofstream(PathOf("sticky/ours.tiff")) << "ours";
  ::chmod(sticky.c_str(), 01777);
  const bool append_folder = SetFlag(append, FS_APPEND_FL, true);
  const bool append_file = SetFlag(PathOf("append-only.tiff"), FS_APPEND_FL, true);
  const bool others = ::chown(sticky.c_str(), 65534, 65534) == 0 &&
                      ::chown(PathOf("sticky/theirs.tiff").c_str(), 65534, 65534) == 0;
  // Whoever may act as any file's owner (root) replaces it as mv would; the refusal is checked
  // for a plain user in ReplacingAnotherUsersFile.
  const bool plain_user = ::geteuid() != 0;
  struct Case {
    bool possible;
    std::string path, message;
  } cases[] = {
      {append_folder, PathOf("append/x.tiff"),
       "Cannot create file \"" + PathOf("append/x.tiff") +
           "\". The folder is append-only: no file in it can be renamed or replaced"},
      {append_file, PathOf("append-only.tiff"),
       "Cannot create file \"" + PathOf("append-only.tiff") +
           "\". The file is append-only or immutable: it cannot be replaced"},
      {others && plain_user, PathOf("sticky/theirs.tiff"),
       "Cannot create file \"" + PathOf("sticky/theirs.tiff") +
           "\". The file belongs to another user (nobody, rw-r--r-- 644), and in this folder (sticky) only its "
           "owner may replace it"},
      {true, PathOf("sticky/ours.tiff"), "no error"},
      {true, PathOf("sticky/new.tiff"), "no error"},
  };
  int checked = 0;
  for (const Case& c : cases) {
    if (!c.possible) continue;
    ++checked;
    EXPECT_EQ(MessageOf([&] { CheckOutputPath(c.path); }), c.message);
    EXPECT_EQ(MessageOf([&] {
                AtomicFile file(c.path);
                file.Commit();
              }),
              c.message);
  }
  EXPECT_TRUE(Names(append).empty());
  EXPECT_EQ(Read(PathOf("append-only.tiff")), "old");
  EXPECT_EQ(Read(PathOf("sticky/theirs.tiff")), "theirs");
  EXPECT_EQ(Names(sticky), (std::vector<std::string>{"new.tiff", "ours.tiff", "theirs.tiff"}));
  SetFlag(append, FS_APPEND_FL, false);
  SetFlag(PathOf("append-only.tiff"), FS_APPEND_FL, false);
  if (checked < 4) GTEST_SKIP() << "only " << checked << " of 4 cases could be set up here (root needed)";
}

// Run as root: a replaced file of another user keeps its owner and group, never a setuid, setgid
// or sticky bit, and in a folder with the sticky bit root replaces it as mv would, where a third
// user (checked in a child process that becomes one) is refused.
TEST_F(AtomicFileTest, ReplacingAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string sticky = PathOf("sticky"), theirs = PathOf("sticky/theirs.tiff"), plain = PathOf("plain.tiff");
  fs::create_directories(sticky);
  ASSERT_EQ(::chown(sticky.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  for (const std::string& path : {theirs, plain}) {
    std::ofstream(path) << "theirs";
    ASSERT_EQ(::chown(path.c_str(), 65533, 65532), 0);
    ASSERT_EQ(::chmod(path.c_str(), 07776), 0);  // writable for all: only the sticky bit forbids
  }

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool third = ::setgroups(0, nullptr) == 0 && ::setresgid(65531, 65531, 65531) == 0 &&
                       ::setresuid(65531, 65531, 65531) == 0;
    const std::string expected = "Cannot create file \"" + theirs +
        "\". The file belongs to another user (65533, rwxrwxrw- 776), and in this folder (sticky) only its owner "
        "may replace it";
    const std::string message = MessageOf([&] { CheckOutputPath(theirs); });
    if (message != expected) std::fprintf(stderr, "%s\n", message.c_str());
    ::_exit(third && message == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a third user was not refused as expected";

  for (const std::string& path : {theirs, plain}) {
    EXPECT_EQ(MessageOf([&] {
                AtomicFile file(path);
                Write(file, "new");
                file.Commit();
              }),
              "no error")
        << path;
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(Read(path), "new") << path;
    EXPECT_EQ(st.st_uid, 65533u) << path;
    EXPECT_EQ(st.st_gid, 65532u) << path;
    EXPECT_EQ(st.st_mode & 07777, 0776u) << path;
  }
}

// A folder made append-only or immutable once the files are written lets none be put in place
// and none be removed: the message names every hidden file left beside the destinations, the
// temporaries and the kept old contents, and names no other.
TEST_F(AtomicFileTest, AFolderThatTurnsAppendOnlyOrImmutableNamesWhatItKeeps) {
  const std::string folder = PathOf("turning");
  int checked = 0;
  for (const int flag : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
    fs::create_directories(folder);
    std::ofstream(folder + "/a.tiff") << "old a";
    std::string message;
    {
      AtomicFile a(folder + "/a.tiff"), b(folder + "/b.png");
      Write(a, "new a");
      Write(b, "new b");
      if (!SetFlag(folder, flag, true)) {
        fs::remove_all(folder);
        continue;
      }
      ++checked;
      message = MessageOf([&] { CommitAll({&a, &b}); });
    }
    SetFlag(folder, flag, false);
    const std::string what = flag == FS_APPEND_FL ? "append-only: " : "immutable: ";
    EXPECT_EQ(message.rfind("Cannot replace file \"" + folder + "/", 0), 0u) << what << message;
    EXPECT_EQ(Read(folder + "/a.tiff"), "old a") << what;
    EXPECT_FALSE(fs::exists(folder + "/b.png")) << what;
    int hidden = 0;
    for (const std::string& name : Names(folder)) {
      if (name[0] != '.') continue;
      ++hidden;
      EXPECT_NE(message.find("The hidden file \"" + name + "\" is left in its folder, which refused to "
                             "remove it: Operation not permitted."),
                std::string::npos)
          << what << message;
    }
    EXPECT_GT(hidden, 0) << what << "the folder let the files go: nothing was tested";
    int named = 0;
    for (std::size_t at = message.find("The hidden file"); at != std::string::npos;
         at = message.find("The hidden file", at + 1))
      ++named;
    EXPECT_EQ(named, hidden) << what << message;
    fs::remove_all(folder);
  }
  if (checked < 2) GTEST_SKIP() << "the folder's flags could not be set here (root needed)";
}

// All files or none: a file whose name a folder has taken since (which the commit's check of each
// path sees before anything moves), whose old content cannot be kept aside (it was made immutable
// since), or that cannot be put in place (the last, made immutable: it needs no kept content, so
// its rename is what fails) leaves every file as it was: those before it are put back, the old
// one where there was one, none where there was none; nothing temporary or kept stays. With the
// way clear, all of them take their places.
TEST_F(AtomicFileTest, AFileThatCannotBePutInPlacePutsTheOthersBack) {
  const std::vector<std::string> names = {"a.tiff", "b.png", "c.json"};
  struct Case {
    std::size_t failing;
    std::vector<bool> existing;
    bool immutable = false;  // else a folder takes the failing file's name
  } cases[] = {
      {2, {true, false, false}},
      {2, {true, true, false}},
      {1, {false, false, false}},
      {1, {true, false, true}},
      {0, {true, true, false}},
      {1, {true, true, true}, true},
      {2, {true, false, true}, true},
  };
  int skipped = 0;
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (c.existing[i]) std::ofstream(PathOf(names[i])) << "old " << names[i];
    const std::vector<std::string> before = Names(dir_);
    const std::string failing = PathOf(names[c.failing]), where = "failing " + names[c.failing];
    const auto expect_unchanged = [&](const std::string& when) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i == c.failing && !c.immutable) continue;
        if (c.existing[i]) EXPECT_EQ(Read(PathOf(names[i])), "old " + names[i]) << when << where;
        else EXPECT_FALSE(fs::exists(dir_ / names[i])) << when << where;
      }
    };
    {
      AtomicFile a(PathOf(names[0])), b(PathOf(names[1])), d(PathOf(names[2]));
      Write(a, "new a");
      Write(b, "new b");
      Write(d, "new c");
      std::string message = "Cannot replace file \"" + failing + "\". It no longer leads to the file that was "
                            "checked when the chart was begun (a link or another file took its name meanwhile): "
                            "nothing was put in place";
      if (c.immutable) {
        message = c.failing + 1 == names.size()
                      ? "Cannot replace file \"" + failing + "\". Operation not permitted"
                      : "Cannot replace file \"" + failing + "\". Its old content could not be kept while the other "
                        "files were put in place, so none was: Operation not permitted";
        if (!SetFlag(failing, FS_IMMUTABLE_FL, true)) {
          ++skipped;
          for (const std::string& name : names) fs::remove(dir_ / name);
          continue;
        }
      } else {
        fs::remove(failing);
        fs::create_directory(failing);
      }
      EXPECT_EQ(MessageOf([&] { CommitAll({&a, nullptr, &b, &d}); }), message) << where;
      expect_unchanged("just after, ");
    }
    SetFlag(failing, FS_IMMUTABLE_FL, false);
    expect_unchanged("");
    std::vector<std::string> expected = before;
    if (!c.existing[c.failing]) expected.push_back(names[c.failing]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir_), expected) << where;

    if (!c.immutable) fs::remove(failing);
    AtomicFile a(PathOf(names[0])), b(PathOf(names[1])), d(PathOf(names[2]));
    Write(a, "new a");
    Write(d, "new c");
    CommitAll({&a, &b, &d});
    EXPECT_EQ(Read(PathOf(names[0])), "new a") << where;
    EXPECT_EQ(Read(PathOf(names[1])), "") << where;
    EXPECT_EQ(Read(PathOf(names[2])), "new c") << where;
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"a.tiff", "b.png", "c.json"})) << where;
    for (const std::string& name : names) fs::remove(dir_ / name);
  }
  if (skipped > 0) GTEST_SKIP() << "no immutable file could be made here (root needed)";
}

// A working folder deeper than any path the system can give: the files are reached through the
// folder's descriptor, so relative names work as anywhere else.
TEST_F(AtomicFileTest, WorksInAFolderDeeperThanAPathCanName) {
  const DeepFolder deep(dir_, PATH_MAX / 200 + 2);
  char cwd[PATH_MAX];
  ASSERT_EQ(::getcwd(cwd, sizeof cwd), nullptr) << "the folder is not deep enough";
  std::ofstream("old.tiff") << "old";
  EXPECT_EQ(MessageOf([] { CheckOutputPath("x.tiff"); }), "no error");
  EXPECT_EQ(MessageOf([] { CheckOutputPath("missing/x.tiff"); }),
            "Cannot create file \"missing/x.tiff\". No such file or directory");
  EXPECT_EQ(IdentityOf("x.tiff"), IdentityOf("./x.tiff"));
  EXPECT_EQ(IdentityOf("old.tiff"), IdentityOf("../" + std::string(200, 'd') + "/old.tiff"));
  {
    AtomicFile a("old.tiff"), b("x.tiff");
    Write(a, "new");
    Write(b, "x");
    CommitAll({&a, &b});
  }
  EXPECT_EQ(Read("old.tiff"), "new");
  EXPECT_EQ(Read("x.tiff"), "x");
  const AtomicFile left("y.tiff");
  EXPECT_EQ(Names(".").size(), 3u);
  RemoveTemporaryFiles();
  EXPECT_EQ(Names("."), (std::vector<std::string>{"old.tiff", "x.tiff"}));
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
