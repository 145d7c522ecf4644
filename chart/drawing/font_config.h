// The part of fontconfig's configuration that decides which face is found for one family: read
// without fontconfig's own parser, which spends tens of milliseconds on the hundreds of rules for
// other families and for how faces are rendered.
#pragma once

#include <string>
#include <vector>

namespace chart {

// The configuration fontconfig would load (its main file and every file that includes, in order),
// as one document, less only what cannot change which faces a sort for family puts first: rules on
// how a found face is rendered (<match target="font">), descriptions, and aliases of families that
// a pattern asking for family can never come to hold. Font folders, caches, <selectfont> rules and
// every other rule stay, so fontconfig sorts the faces exactly as with the whole configuration.
// Empty wherever that cannot be told for certain (FONTCONFIG_PATH or FONTCONFIG_SYSROOT set, a
// file that does not read as plain XML, a relative folder, a missing file that is not marked
// ignore_missing, a family edit that copies another value): the whole configuration decides then.
std::string FontConfigFor(const std::string& family);

// Every path fontconfig opens or looks for as it reads its configuration: the main file (where
// FONTCONFIG_FILE and FONTCONFIG_PATH put it), each file an <include> names, each included folder
// and its [0-9]*.conf files, with names looked for but missing. Raises ChartError
// (FontConfiguration) for one that is there but neither a regular file nor a folder, before
// fontconfig would wait on a FIFO or read a device for ever.
std::vector<std::string> FontConfigFiles();

}  // namespace chart
