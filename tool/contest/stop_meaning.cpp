/*
 * Turns an exit code of the grader into words for an organiser. Codes with a meaning of their own
 * are settled in a switch, what is left between 151 and 254 is read as a system error number, and
 * the rest is reported as a code the grader does not give.
 */
#include "tool/contest/stop_meaning.h"

#include <fmt/format.h>

#include <cstring>

#include "files/status.h"
#include "files/stop.h"

namespace grader::tool {
namespace {

// The grader's other refusals of the system: 150 plus the system's error
// number while that stays an exit code, 255 for a larger one.
constexpr int SystemErrorBase = 150;
// Error 104 still fits as 254; 105 would reach 255, so that code stands for 105 and everything
// above it.
constexpr int SystemErrorOverflow = 255;

}  // namespace

std::string StopMeaning(int code) {
  // The named codes must be tried before the system error range, since some lie inside it: an
  // out-of-range stop is 201, which would otherwise be told as system error 51.
  switch (code) {
    case 0:
      return "the run was graded and its grade file written";
    case 1:
      return "verseny.dat was not found in the grader's directory (or the grader's own path is "
             "longer than 255 bytes)";
    case StatusFileNotFound:
      return "a file was not found: the grade file cannot be created";
    case StatusPathNotFound:
      return "a path was not found: the grade file's name is longer than 255 bytes, or its "
             "directory is gone";
    case StatusTooManyOpenFiles:
      return "too many open files";
    case StatusAccessDenied:
      return "access denied: the grade file cannot be created (a read-only file, a directory or "
             "a link under its name, or no write permission in the directory)";
    case StatusShortRecord:
      return "a file ended before its data: a time record (.stN) shorter than 8 bytes";
    case StatusDiskFull:
      return "the disk is full, or a file-size limit was reached, while the grade file or a "
             "console line was written";
    case StatusNotOpen:
    case StatusNotOpenForReading:
    case StatusNotOpenForWriting:
      return "a file was used that was not open: a fault of the grader";
    case StatusBadNumber:
      return "a token that is not a number in the organiser's data (verseny.dat, a test input "
             "or an expected output); gradkit check shows where";
    case StopOutOfRange:
      return "a number out of range in the organiser's data (verseny.dat or a test input); "
             "gradkit check shows where";
    case StopRealTooLarge:
      return "a time limit in verseny.dat of 2^127 or more";
    case StopOverflow:
      return "the cat's travel times overflow 16 bits (edge times far outside 0..10000 in a "
             "test input); gradkit check shows where";
    case SystemErrorOverflow:
      return "the system refused a file operation with error number 105 or above";
    default:
      break;
  }
  // Both ends are excluded: 150 would mean error 0, and 255 no longer tells which error it was.
  // Code 163, for example, gives error 13. The words come from the system this runs on, so they
  // fit only where its error numbers are those of the grader's system.
  if (code > SystemErrorBase && code < SystemErrorOverflow) {
    const int error = code - SystemErrorBase;
    return fmt::format("the system refused a file operation: error {} ({})", error,
                       std::strerror(error));
  }
  return fmt::format("exit code {}, which the grader does not give", code);
}

}  // namespace grader::tool
