// The message of the error a call raises, or "no error": tests compare the text the user sees.
#pragma once

#include <exception>
#include <string>

template <typename Call>
std::string MessageOf(Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}
