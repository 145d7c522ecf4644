// How every field text is read and every number printed: one parser per kind, one separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parameters/extended.h"

namespace chart {

// The decimal separator of the user's regional settings; parsing and printing both use it.
char DecimalSeparator();
// Reads it again from the environment's numeric locale, a full stop where none is named.
void ReadDecimalSeparator();
void SetDecimalSeparator(char separator);

// Spaces around, optional sign, digits with one optional separator, optional exponent.
// Raises ConversionError "'<text>' is not a valid floating point value".
Extended ParseDecimal(std::string_view text);

// Leading spaces, optional sign, decimal or hexadecimal ($, x, 0x) digits, nothing after.
// Raises ConversionError "'<text>' is not a valid integer value".
std::int32_t ParseInteger(std::string_view text);

// 15 significant digits, no trailing zeros, positional from 1e-4 up to below 1e15.
std::string DecimalText(Extended value);

std::string IntegerText(std::int64_t value);

}  // namespace chart
