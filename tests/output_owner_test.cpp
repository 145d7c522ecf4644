// Files and links of other users: a link another user planted in a shared sticky folder is not
// followed, a file this user may not replace is refused with its owner and permissions, and a path
// that leads elsewhere at commit than when it was checked stops the set. The second user is
// nobody, taken on in a child process; those cases need root.
#include "files/atomic_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "message_of.h"
#include "parameters/errors.h"
#include "temp_folder.h"

namespace chart {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs call in a child process that has become nobody; true when it gave true there.
bool AsNobody(const std::function<bool()>& call) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const bool nobody = ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                        ::setresuid(kNobody, kNobody, kNobody) == 0;
    ::_exit(nobody && call() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The message a call raises in the child, compared with the one expected; a mismatch is printed.
bool Says(const std::function<void()>& call, const std::string& expected) {
  const std::string message = MessageOf(call);
  if (message != expected) std::fprintf(stderr, "said: %s\nnot:  %s\n", message.c_str(), expected.c_str());
  return message == expected;
}

void Write(AtomicFile& file, const std::string& text) {
  ASSERT_EQ(::write(file.Descriptor(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

class OutputOwnerTest : public TempFolderTest {};

// A symbolic link in a sticky folder others may write to is followed only where the folder's
// owner or this user made it, as the system follows links itself (protected_symlinks); elsewhere a
// link keeps leading to the file it names. Root's file behind a refused link stays as it was.
TEST_F(OutputOwnerTest, ALinkAnotherUserPlantedInAStickyFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant a link as a second user";
  const fs::path secret = dir_ / "secret", shared = dir_ / "shared", chart = shared / "chart.tiff";
  const std::string refused = "Cannot create file \"" + chart.string() +
                              "\". It is a symbolic link that another user made in a sticky folder open to others, "
                              "such as /tmp: such a link is not followed (the system's protected_symlinks rule)";
  const struct {
    const char* what;
    uid_t folder_owner;
    mode_t folder_mode;
    bool planted_by_nobody;
    bool followed;
  } cases[] = {
      {"another user's link in a shared sticky folder", 0, 01777, true, false},
      {"another user's link in a group's sticky folder", 0, 01770, true, false},
      {"this user's own link there", 0, 01777, false, true},
      {"the link of the folder's owner", kNobody, 01777, true, true},
      {"another user's link in a folder without the sticky bit", 0, 0777, true, true},
  };
  for (const auto& c : cases) {
    fs::remove_all(shared);
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_mode & 070 ? kNobody : 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
    std::ofstream(secret) << "root's";
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const auto plant = [&] { return ::symlink("../secret", chart.c_str()) == 0; };
    ASSERT_TRUE(c.planted_by_nobody ? AsNobody(plant) : plant()) << c.what;

    const std::string expected = c.followed ? "no error" : refused;
    EXPECT_EQ(MessageOf([&] { CheckOutputPath(chart.string()); }), expected) << c.what;
    EXPECT_EQ(MessageOf([&] {
                AtomicFile file(chart.string());
                Write(file, "chart");
                file.Commit();
              }),
              expected)
        << c.what;
    EXPECT_EQ(Read(secret), c.followed ? "chart" : "root's") << c.what;
    EXPECT_EQ(Names(shared), std::vector<std::string>{"chart.tiff"}) << c.what;
    EXPECT_TRUE(fs::is_symlink(chart)) << c.what;
  }
}

// A path that leads elsewhere at commit than when its file was made (a link planted there since,
// another file renamed over it, its link turned to another file) stops the whole set before
// anything moves: each destination keeps what it holds, and no hidden file is left.
TEST_F(OutputOwnerTest, APathThatLeadsElsewhereAtCommitStopsTheSet) {
  const fs::path a = dir_ / "a.tiff", b = dir_ / "b.png", other = dir_ / "other", link = dir_ / "link.tiff";
  const struct {
    const char* what;
    std::function<void()> before, meanwhile;
    fs::path changed;
  } cases[] = {
      {"a link planted where there was no file", [] {}, [&] { fs::create_symlink("other", a); }, a},
      {"another file renamed over the one checked", [&] { std::ofstream(a) << "old a"; },
       [&] {
         std::ofstream(dir_ / "new") << "someone's";
         fs::rename(dir_ / "new", a);
       },
       a},
      {"a link turned to another file", [&] { fs::create_symlink("a.tiff", link); },
       [&] {
         fs::remove(link);
         fs::create_symlink("other", link);
       },
       link},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(other) << "other";
    std::ofstream(b) << "old b";
    c.before();
    const std::vector<std::string> names_before = Names(dir_);
    std::string message;
    {
      AtomicFile first(c.changed.string()), second(b.string());
      Write(first, "new first");
      Write(second, "new b");
      c.meanwhile();
      message = MessageOf([&] { CommitAll({&first, &second}); });
    }
    EXPECT_EQ(message, "Cannot replace file \"" + c.changed.string() +
                           "\". It no longer leads to the file that was checked when the chart was begun (a link or "
                           "another file took its name meanwhile): nothing was put in place")
        << c.what;
    EXPECT_EQ(Read(other), "other") << c.what;
    EXPECT_EQ(Read(b), "old b") << c.what;
    std::vector<std::string> names = Names(dir_);
    EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; }))
        << c.what;
  }
}

// A folder removed while the chart is made takes the temporary files with it: the message says
// so, and names no hidden file as left behind.
TEST_F(OutputOwnerTest, AFolderRemovedMeanwhileIsToldAsSuch) {
  const fs::path folder = dir_ / "gone";
  fs::create_directory(folder);
  std::ofstream(folder / "a.tiff") << "old";
  std::string message;
  FileError::Kind kind = FileError::Kind::Other;
  {
    AtomicFile a((folder / "a.tiff").string()), b((folder / "b.png").string());
    fs::remove_all(folder);
    try {
      CommitAll({&a, &b});
    } catch (const FileError& e) {
      message = e.what();
      kind = e.kind();
    }
  }
  EXPECT_EQ(message, "Cannot replace file \"" + (folder / "a.tiff").string() +
                         "\". Its folder was removed while the chart was made, and the files in it with it: nothing "
                         "was put in place");
  EXPECT_EQ(kind, FileError::Kind::FolderRemoved);
}

// A file this user may not replace is refused with its owner and permission bits: one it may not
// write, and, where its old content must be kept as a hard link while the other files take their
// places, one of another user that the system lets it not link (protected_hardlinks), though the
// folder is its own. A lone file is renamed over, as mv does.
TEST_F(OutputOwnerTest, AFileThisUserMayNotReplaceIsRefusedWithItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to own files that a second user then meets";
  const fs::path mine = dir_ / "mine", open = mine / "open.tiff", shut = mine / "shut.tiff";
  fs::create_directory(mine);
  ASSERT_EQ(::chown(mine.c_str(), kNobody, kNobody), 0);
  std::ofstream(open) << "root's";
  std::ofstream(shut) << "root's";
  ASSERT_EQ(::chmod(open.c_str(), 0622), 0);
  ASSERT_EQ(::chmod(shut.c_str(), 0644), 0);
  const bool protected_links = Read("/proc/sys/fs/protected_hardlinks").rfind('1', 0) == 0;
  const std::string not_linked =
      "Cannot create file \"" + open.string() +
      "\". The file belongs to another user (root, rw--w--w- 622), and the system lets a user link only their own "
      "files or ones they may read and write (/proc/sys/fs/protected_hardlinks): its old content cannot be kept "
      "while the other files take their places";
  const std::string not_written = "Cannot create file \"" + shut.string() +
                                  "\". Permission denied: the file belongs to root, rw-r--r-- 644, which does not let "
                                  "this user write it";
  EXPECT_TRUE(AsNobody([&] {
    bool kind = false;
    try {
      CheckOutputPath(shut.string());
    } catch (const FileError& e) {
      kind = e.kind() == FileError::Kind::NotReplaceable;
    }
    return kind && Says([&] { CheckOutputPath(shut.string()); }, not_written) &&
           Says([&] { CheckOutputPath(open.string(), false); }, "no error") &&
           Says([&] { CheckOutputPath(open.string(), true); }, protected_links ? not_linked : "no error");
  }));
  EXPECT_EQ(Read(open), "root's");
  EXPECT_EQ(Read(shut), "root's");
  if (!protected_links) GTEST_SKIP() << "protected_hardlinks is off here: the hard-link refusal was not met";
}

}  // namespace
}  // namespace chart
