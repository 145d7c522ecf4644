// The digest of what the system's loader maps of a shared library: the bytes of its loadable
// segments, as they lie in the file. Recorded for the TIFF module when it is built and compared
// when it is loaded, so a module damaged since (a flipped byte in its code) is refused rather
// than run. Stripping symbols, as packaging does, leaves it as it is: only the ELF header's
// pointers to the section table, which the loader never reads, change then, and they are left
// out.
#pragma once

#include <cstdint>
#include <optional>

namespace chart {

// The digest (CRC-32) of the library open on fd, or none where it is no shared library of this
// machine or its segments do not lie within the file.
std::optional<std::uint32_t> MappedDigest(int fd);

}  // namespace chart
