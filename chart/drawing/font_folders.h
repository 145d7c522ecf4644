// The font folders and cache folders fontconfig reads, checked before it reads them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace chart {

// Walks the font folders with every folder below them, and the cache folders; raises ChartError
// (FontConfiguration) for an entry that fontconfig will open and that is there but neither a
// regular file nor a folder (links followed): every file of a cache folder, and every file of a
// font folder that `cached` says has no valid cache, whose fonts fontconfig then reads one by one.
// fontconfig would wait on a FIFO for ever. Gives every folder walked and every one named but
// missing, in a fixed order.
std::vector<std::string> CheckFontFolders(const std::vector<std::string>& font_folders,
                                          const std::vector<std::string>& cache_folders,
                                          const std::function<bool(const std::string&)>& cached);

}  // namespace chart
