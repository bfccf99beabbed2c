// The pending input/output status shared by every file operation.
#pragma once

#include <cstdint>

#include "files/stop.h"

namespace grader {

// Status numbers that the file layer sets itself; refusals of the system
// come from the platform layer.
enum : std::int16_t {
  StatusFileNotFound = 2,
  StatusPathNotFound = 3,
  StatusTooManyOpenFiles = 4,
  StatusAccessDenied = 5,
  StatusShortRecord = 100,
  StatusDiskFull = 101,
  StatusNotOpen = 103,
  StatusNotOpenForReading = 104,
  StatusNotOpenForWriting = 105,
  StatusBadNumber = 106,
};

// 0 when nothing is pending. A failing step sets it; only TakeIoStatus
// clears it, and a step that succeeds leaves it as it was.
extern std::int16_t IoStatus;

// Returns the pending status and clears it: the unchecked way of ending a
// statement, where the caller decides what a failure means.
inline std::int16_t TakeIoStatus() {
  const std::int16_t status = IoStatus;
  IoStatus = 0;
  return status;
}

// The checked way of ending a statement: a pending status ends the run with
// a stop of that number at the caller's place.
inline void CheckIoStatus(SourceLocation where = SourceLocation::current()) {
  if (IoStatus != 0) [[unlikely]]
    RuntimeStop(IoStatus, where);
}

}  // namespace grader
