// Another project's program: writes a TIFF header into memory through the installed Tagwright.
#include <tagwright/tagwright.h>

#include <cstdio>
#include <sstream>
#include <string>

int main() {
  std::stringbuf out;
  // A one-bit page of 8 x 2 pixels at 300 pixels per inch.
  const std::int32_t offset = stif0(out, 0, 8, 2, 3000000, 3000000);
  const std::string header = out.str();
  if (offset != 302 || header.size() != 302 || header.compare(0, 4, std::string("II*\0", 4)) != 0) {
    std::fprintf(stderr, "stif0 returned %d after writing %zu bytes\n", offset, header.size());
    return 1;
  }
  std::puts("stif0 wrote the 302-byte header");
  return 0;
}
