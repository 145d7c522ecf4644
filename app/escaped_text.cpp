/*
 * Copies text byte by byte, escaping each byte below 0x20 and also 0x7f. Bytes from 0x80 upward
 * pass through unchanged.
 */
#include "escaped_text.h"

#include <cstdio>

namespace app {

std::string Escaped(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
      continue;
    }
    switch (c) {
      case '\n': shown += "\\n"; break;
      case '\t': shown += "\\t"; break;
      case '\r': shown += "\\r"; break;
      default: {
        char hex[5];
        // Four characters plus the terminator fit the buffer, for example "\x1b".
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        shown += hex;
      }
    }
  }
  return shown;
}

}  // namespace app
