// The kinds of failure the chart engine raises. Each carries the exact text the user sees and a
// code that says what went wrong, so a caller chooses what to tell by the code, never the text.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>


namespace chart {

// The entry a number was read from, so that a front end shows an error beside it and picks what
// to tell by it, never by reading the entries again. Entry names the six chart entries, the
// strip height and the lens sheet's LPI; None for a number no entry gave (a derived quantity).
enum class Entry { None, Width, Height, Dpi, Lpi, Strips, Step, StripHeight, ViewLpi };

// What a conversion or arithmetic error carries besides its text: the entry it came from, told
// by whoever read that entry (ReadEntry), None until then.
class EntryTag {
public:
  Entry entry() const { return entry_; }
  void SetEntry(Entry entry) { entry_ = entry; }

private:
  Entry entry_ = Entry::None;
};

// A field text that does not read as a number: not as the number its entry takes (NotANumber),
// or, where the strip count is two per whole centimetre of the paper height, a height that is not
// a whole number of centimetres (HeightNotWhole) or is one but not written as a count in digits
// (HeightNotInDigits).
class ConversionError : public std::runtime_error, public EntryTag {
public:
  enum class Kind { NotANumber, HeightNotWhole, HeightNotInDigits };
  explicit ConversionError(const std::string& message, Kind kind = Kind::NotANumber)
      : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

private:
  Kind kind_;
};

// A floating-point fault: never silent, always one of the three texts below.
class MathError : public std::runtime_error, public EntryTag {
public:
  enum class Kind { DivisionByZero, InvalidOperation, Overflow };
  static constexpr const char* kDivisionByZero = "Floating point division by zero";
  static constexpr const char* kInvalidOperation = "Invalid floating point operation";
  static constexpr const char* kOverflow = "Floating point overflow";

  explicit MathError(Kind kind) : std::runtime_error(TextOf(kind)), kind_(kind) {}
  Kind kind() const { return kind_; }

private:
  static const char* TextOf(Kind kind) {
    switch (kind) {
      case Kind::DivisionByZero: return kDivisionByZero;
      case Kind::InvalidOperation: return kInvalidOperation;
      case Kind::Overflow: break;
    }
    return kOverflow;
  }
  Kind kind_;
};

// Memory the machine cannot give: a page or buffer too large to hold.
class ResourceError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
  static constexpr const char* kOutOfSystemResources = "Out of system resources";
  static constexpr const char* kOutOfMemory = "Out of memory";
};

// Entries the renderer cannot turn into a chart, or a machine that lacks what drawing needs.
class ChartError : public std::runtime_error {
public:
  enum class Kind {
    Other,             // no remedy of its own: a damaged built-in picture, a page of other entries
    NoLinePattern,     // width x LPI leaves the grating no black run
    PatternTooCoarse,  // width x LPI makes a cycle too long to lay out
    TextTooLarge,      // the DPI makes chart text larger than the font engine draws
    FontMissing,       // no installed face can draw the chart text
    FontUnreadable,    // the chosen face's file cannot be opened
    FontConfiguration, // a file of fontconfig's configuration, its font folders or caches that is not a regular file
    FontEngine,        // the font engine failed or drew what it should not
    ViewLpi,           // a lens LPI that is not positive, or lenses narrower than a pixel or wider than the page
    ViewTooLarge,      // a lens view too large to make
    BadDpi,            // a DPI of 0 or less where a chart must be measured or viewed
    StripHeight,       // a strip height outside what the layout takes
    StripLpi,          // a step and strip count that take a strip's LPI to 0 or below
    UnknownWord,       // an orientation or compression method not among the words allowed
    SourceDate,        // a SOURCE_DATE_EPOCH that is no date the chart can carry
  };
  explicit ChartError(const std::string& message, Kind kind = Kind::Other)
      : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

private:
  Kind kind_;
};

// A chart file that cannot be created or would not be a usable TIFF file.
class FileError : public std::runtime_error {
public:
  enum class Kind {
    Other,            // a writer's refusal with its library's reason
    CannotCreate,     // "Cannot create file ...": no name, no folder, a folder, a FIFO, no permission
    CannotReplace,    // "Cannot replace file ...": the set could not take its places, and none did
    OpenDescriptor,   // "Cannot create file ...": the path names an open descriptor (/dev/stderr)
    NotReplaceable,   // "Cannot create file ...": the file's owner and permissions forbid this user to
                      // replace it, or it is a link another user planted in a sticky folder
    FolderRemoved,    // "Cannot replace file ...": its folder was removed while the chart was made
    PathChanged,      // "Cannot replace file ...": the path leads elsewhere than when it was checked
    NoPixels,         // a page of width or height 0
    TiffTooLarge,     // pixel data past the 4 GiB an uncompressed TIFF file addresses
    TiffSideTooLarge, // a side past 2^32 - 1 pixels, for any TIFF file
    BadResolution,    // a DPI the file's resolution cannot carry
    PictureSize,      // a picture PNG cannot hold
    TiffModule,       // the module that writes compressed files is missing, damaged or cannot be loaded
    PdfTooLarge,      // a page side past what PDF readers take
  };
  explicit FileError(const std::string& message, Kind kind = Kind::Other)
      : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

private:
  Kind kind_;
};

// A file write that failed: the system's own "Stream write error", with the cause the system
// gave (such as "No space left on device"), or an empty cause where there was none, and the file
// as the caller named it, where the writer knew it.
class WriteError : public std::runtime_error {
public:
  static constexpr const char* kStreamWriteError = "Stream write error";
  explicit WriteError(std::string cause, std::string file = {})
      : std::runtime_error(kStreamWriteError), cause_(std::move(cause)), file_(std::move(file)) {}
  const std::string& Cause() const { return cause_; }
  const std::string& File() const { return file_; }

private:
  std::string cause_, file_;
};

}  // namespace chart
