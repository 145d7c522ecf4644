// The libtiff side of the compressed chart file, built as a module of its own (pitchgrid-tiff)
// that is loaded only when a compressed file is first written: a program that never writes one
// never loads libtiff. Only plain data crosses between the module and its caller, so neither
// side's exceptions or types need to reach the other.
#pragma once

#include <cstdint>

extern "C" {

// Raised whenever the job or outcome below changes, so that a module from another build is refused.
#define PITCHGRID_TIFF_INTERFACE 2

struct PitchgridTiffJob {
  int interface;  // PITCHGRID_TIFF_INTERFACE
  int fd;         // an empty file open for writing, kept by the caller
  std::int64_t width, height;
  std::uint32_t rows_per_strip;
  int big;               // BigTIFF's 64-bit offsets
  std::uint16_t method;  // the TIFF Compression tag's value
  float x_resolution;    // pixels per inch across
  float y_resolution;    // pixels per inch down
  const char* software;
  const char* date_time;
  int threads;  // encoding threads besides the caller's; below 0 for one a core, the caller's counted
  void* context;
  // Row y into RowBytes at out, as the file holds it; called on the caller's thread alone, for
  // y = 0, 1, 2, ... in order. 0 stops the job, whose outcome is then kPitchgridTiffStopped.
  int (*make_row)(void* context, std::int64_t y, std::uint8_t* out);
};

enum PitchgridTiffResult {
  kPitchgridTiffWritten = 0,
  kPitchgridTiffWriteRefused = 1,  // the system refused a write: write_errno, 0 for none given
  kPitchgridTiffRefused = 2,       // libtiff refused: message
  kPitchgridTiffOutOfMemory = 3,
  kPitchgridTiffStopped = 4,  // make_row returned 0
};

struct PitchgridTiffOutcome {
  int result;
  int write_errno;
  char message[512];
};

// The one symbol of the module: writes the job's file, fills outcome and returns its result.
int pitchgrid_tiff_write(const PitchgridTiffJob* job, PitchgridTiffOutcome* outcome);
}
using PitchgridTiffWrite = int (*)(const PitchgridTiffJob*, PitchgridTiffOutcome*);
