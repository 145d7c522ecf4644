// The kinds of failure the chart engine raises. Each carries the exact text the user sees.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "tagwright.h"

namespace chart {

// A field text that does not read as a number.
class ConversionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A floating-point fault: never silent, always one of the three texts below.
class MathError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
  static constexpr const char* kDivisionByZero = "Floating point division by zero";
  static constexpr const char* kInvalidOperation = "Invalid floating point operation";
  static constexpr const char* kOverflow = "Floating point overflow";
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
  using std::runtime_error::runtime_error;
};

// A chart file that cannot be created or would not be a usable TIFF file.
class FileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A file write that failed: the system's own "Stream write error", with the cause the system
// gave (such as "No space left on device"), or an empty cause where there was none.
class WriteError : public tagwright::StreamWriteError {
public:
  explicit WriteError(std::string cause) : cause_(std::move(cause)) {}
  const std::string& Cause() const { return cause_; }

private:
  std::string cause_;
};

}  // namespace chart
