// Run as the TIFF module is built: writes the header that records the module's digest (see
// module_digest.h) for the programs, which compare it when they load the module.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "files/module_digest.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MODULE HEADER\n", argv[0]);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  const std::optional<std::uint32_t> digest = fd >= 0 ? chart::MappedDigest(fd) : std::nullopt;
  if (!digest) {
    std::fprintf(stderr, "%s: not a shared library whose digest can be taken\n", argv[1]);
    return 1;
  }
  ::close(fd);
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "// Made as the TIFF module was built: the digest of what the loader maps of it.\n"
                    "#pragma once\n#define PITCHGRID_TIFF_MODULE_DIGEST 0x%08xu\n",
               static_cast<unsigned>(*digest));
  return std::fclose(out) == 0 ? 0 : 1;
}
