// What the fuzz targets make of a step's outcome: the engine's own errors are the expected answer
// to bad input; a broken invariant aborts, so that libFuzzer reports it as a crash and keeps the
// input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "core/errors.h"

namespace fuzz {

// An invariant broken: reported like a crash, with the input kept by libFuzzer.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// Runs step; the message of the engine's own error that it raised, none when it went through.
template <typename Step>
std::optional<std::string> Refusal(Step&& step) {
  try {
    step();
    return std::nullopt;
  } catch (const chart::ConversionError& e) {
    return e.what();
  } catch (const chart::MathError& e) {
    return e.what();
  } catch (const chart::ResourceError& e) {
    return e.what();
  } catch (const chart::ChartError& e) {
    return e.what();
  } catch (const chart::FileError& e) {
    return e.what();
  } catch (const chart::WriteError& e) {
    return e.what();
  } catch (const std::bad_alloc& e) {
    return e.what();
  }
}

// Runs step, taking the engine's own errors as the answer to bad input; false when one came.
template <typename Step>
bool Expected(Step&& step) {
  return !Refusal(step);
}

}  // namespace fuzz
