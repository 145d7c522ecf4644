// Another project's program: writes a TIFF header into memory through the installed Tagwright,
// then catches the library's write error by its type from a stream that takes nothing.
#include <tagwright/tagwright.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <typeinfo>

namespace {

class Refusing : public std::stringbuf {
protected:
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

}  // namespace

int main() {
  std::stringbuf out;
  // A one-bit page of 8 x 2 pixels at 300 pixels per inch.
  const std::int32_t offset = stif0(out, tagwright::kBilevel, 8, 2, 3000000, 3000000);
  const std::string header = out.str();
  if (offset != 302 || header.size() != tagwright::HeaderBytes(tagwright::kBilevel) ||
      header.compare(0, 4, std::string("II*\0", 4)) != 0) {
    std::fprintf(stderr, "stif0 returned %d after writing %zu bytes\n", offset, header.size());
    return 1;
  }
  Refusing full;
  try {
    stif0(full, tagwright::kBilevel, 8, 2, 3000000, 3000000);
    std::fputs("stif0 wrote into a stream that takes nothing\n", stderr);
    return 1;
  } catch (const tagwright::StreamWriteError& e) {
    if (&typeid(e) != &typeid(tagwright::StreamWriteError)) {
      std::fputs("the write error arrived as a second copy of its type\n", stderr);
      return 1;
    }
  }
  std::puts("stif0 wrote the 302-byte header");
  return 0;
}
