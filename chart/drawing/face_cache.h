// The chart face found through fontconfig, kept between runs with what it was found from, so that
// a start whose configuration, font folders and caches are as they were need not read them again.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace chart {

struct CachedFace {
  std::string family;
  std::string file;
  int index = 0;
};

// The identity and times of each path (device, inode, type and permission bits, size, modification
// and change times, links followed), or why it has none, one line each: two texts are equal only
// where no path was added, removed, replaced, rewritten or had its permissions changed between.
std::string PathStamps(const std::vector<std::string>& paths);

// The folder faces are kept in: pitchgrid under XDG_CACHE_HOME where that is an absolute path,
// else under ~/.cache; empty where neither can be told. Each search (its context and the
// environment) has a file of its own there, chart-face-<16 hexadecimal digits>, so that programs
// and configurations used in turn do not push each other's face out; the 16 written last stay.
std::string FaceCacheFolder();

// The face kept for this search (context: what the search depends on besides the paths and the
// environment) where the environment that fontconfig reads is as it was and PathStamps of the
// paths kept gives the stamps kept, else nothing. A cache file that is damaged, cut short, not a
// regular file, not the user's own or larger than any this program writes is passed over.
std::optional<CachedFace> ReadFaceCache(const std::string& context);

// Keeps face for the search, with the paths it was found from and their stamps (PathStamps of
// them, taken before the face was found), replacing the file as one: a reader sees the old file
// or the new one. Nothing is kept where the folder or file cannot be made; the next start then
// finds the face again.
void WriteFaceCache(const std::string& context, const std::vector<std::string>& paths, const std::string& stamps,
                    const CachedFace& face);

}  // namespace chart
