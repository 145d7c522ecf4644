/*
 * Computes a CRC-32 over the file bytes of every loadable segment of an ELF file, segment by
 * segment in program-header order, with any ELF header bytes inside a segment replaced by a copy
 * whose section-table fields are zeroed. It gives no digest when stat or any read fails, the magic
 * or the program-header entry size is wrong, or a segment runs past the end of the file.
 */
#include "files/module_digest.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace chart {

std::optional<std::uint32_t> MappedDigest(int fd) {
  struct stat st;
  ElfW(Ehdr) header{};
  if (::fstat(fd, &st) != 0 || ::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_phentsize != sizeof(ElfW(Phdr)))
    return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The header as the loader reads it: where the section table lies is no part of it.
  ElfW(Ehdr) mapped = header;
  mapped.e_shoff = 0;
  mapped.e_shnum = 0;
  mapped.e_shstrndx = 0;
  uLong crc = ::crc32(0, nullptr, 0);
  std::vector<unsigned char> bytes;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    if (::pread(fd, &segment, sizeof segment, static_cast<off_t>(header.e_phoff + i * sizeof segment)) !=
        static_cast<ssize_t>(sizeof segment))
      return std::nullopt;
    if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
    // The offset is checked before the length against what remains, so offset plus length is never
    // added and cannot wrap.
    if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) return std::nullopt;
    bytes.resize(segment.p_filesz);
    if (::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(segment.p_offset)) !=
        static_cast<ssize_t>(bytes.size()))
      return std::nullopt;
    // The ELF header, where a segment holds it (the first one does), with its section fields cleared.
    for (std::uint64_t at = segment.p_offset; at < sizeof mapped && at - segment.p_offset < bytes.size(); ++at)
      bytes[at - segment.p_offset] = reinterpret_cast<const unsigned char*>(&mapped)[at];
    for (std::size_t done = 0; done < bytes.size();) {
      // zlib's crc32 takes a uInt length, so the bytes go in at most 1 GiB (2^30) at a time: a 3
      // GiB segment takes three calls.
      const auto piece = static_cast<uInt>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      crc = ::crc32(crc, bytes.data() + done, piece);
      done += piece;
    }
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace chart
