// What the photo reader refuses: a file that is no photo it can use (PhotoError), or a photo in
// which the chart cannot be read (ReadingError). Each carries the text the user sees and a kind
// that a front end picks its advice by.
#pragma once

#include <stdexcept>
#include <string>

namespace chart {

class PhotoError : public std::runtime_error {
public:
  enum class Kind {
    NotAnImage,  // neither JPEG nor PNG
    Damaged,     // cut short or corrupt
    TooLarge,    // more pixels than a phone makes: refused before any pixel is held
    TooSmall,    // too few pixels to hold a chart
  };
  PhotoError(const std::string& message, Kind kind) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

private:
  Kind kind_;
};

class ReadingError : public std::runtime_error {
public:
  enum class Kind {
    ChartNotFound,  // no chart of this layout where the finder or the corners given put it
    BadCorners,     // corners given by hand that make no chart (outside the photo, crossed)
    TooBlurred,     // too few strips show bands to fit
    SheetTurned,    // the bands slant: the sheet's lenses do not run along the chart's lines
    OutOfRange,     // the V's tip lies beyond the chart's strips
  };
  ReadingError(const std::string& message, Kind kind) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

private:
  Kind kind_;
};

}  // namespace chart
