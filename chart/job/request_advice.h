// What an error asks the user to change, chosen once for every front end from the error and the
// request: the field of the request it concerns and the kind of advice. Each front end words it:
// the command in its options, the page in its labels and languages.
#pragma once

#include <exception>

#include "job/chart_request.h"

namespace chart {

// The request's fields an error can concern, as the user gives them: for lenses across the sheet
// the chart's width is the sheet's Height.
enum class RequestField { None, Width, Height, Dpi, Lpi, Strips, Step, StripHeight, ViewLpi, Compression };

enum class Advice {
  ByKind,             // the error's own kind tells what to change: the chart's, file's and job's refusals
  TakesNumber,        // the field's text is not a number of the kind it takes
  StripsFromHeight,   // the strip count the height gives does not read (the ConversionError's kind says why)
  TooLarge,           // the field's value is too large to work with
  NotZero,            // the field is 0: the DPI, or the width or LPI of the line pattern
  StripLpisTooLarge,  // the LPI, step and strips reach strip LPIs too large to work with
};

struct ErrorAdvice {
  RequestField field = RequestField::None;
  Advice advice = Advice::ByKind;
};

// From the entry the error carries, else from its kind and the values the request read (the field
// whose value caused it, else the first its advice tells to change). r: as far as JobOf read it.
ErrorAdvice AdviceFor(const std::exception& e, const ChartRequest& r);

}  // namespace chart
