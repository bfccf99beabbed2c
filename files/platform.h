// The platform layer: the only code of the grader that calls the operating
// system. Everything above it sees names with "\" separators, handles and
// status numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace grader::platform {

// The system calls that tests may replace to bring about failures that a
// real machine gives only rarely (an interrupted call, a full disk, no free
// handle). Every read, write, open and close of a file goes through them.
struct SystemCalls {
  int (*Open)(const char* path, int flags, unsigned mode);
  long (*Read)(int handle, void* buffer, unsigned long count);
  long (*Write)(int handle, const void* buffer, unsigned long count);
  int (*Close)(int handle);
  std::int64_t (*Seek)(int handle, std::int64_t offset, int whence);
};

// The table in use; starts out with the real calls.
SystemCalls& Calls();
// The real calls, for tests that put the table back.
const SystemCalls& RealCalls();

enum class Access : std::uint8_t {
  ReadOnly,   // an existing file, for reading
  ReadWrite,  // an existing file that must be writable; the grader never writes it
  Create,     // a new file that replaces the one of that name when it is complete
};

struct OpenResult {
  int Handle;           // -1 when refused
  std::int16_t Status;  // 0 when opened
};

// Opens the file named `builtName`, where "\" separates directories and a NUL
// ends the name. Only regular files are opened; a name without "\" lies in the
// contestant's working directory, where a symbolic link, and a file with more
// than one link, is refused. No open blocks.
//
// Create checks the name as an open for writing would (a file that may not be
// written stops it, and nothing changes); then it makes a new file under a
// temporary name ".grd-" and six letters or digits in the same directory and
// removes the old one, whose permission bits the new one gets. CloseFile puts
// the new file in place, under the entry that matched the name or the name as
// built; DiscardFile removes it.
OpenResult OpenFile(std::string_view builtName, Access access);

struct ReadResult {
  std::size_t Count;    // bytes read; 0 at the end of the file
  std::int16_t Status;  // 0 unless the system refused the read
};

// One read of at most `count` bytes, repeated when interrupted.
ReadResult ReadBytes(int handle, void* buffer, std::size_t count);

// Moves the file position of `handle` over a hole of the file that begins at
// `offset`, its position, to where the data goes on (`offset` itself when
// there is data there), or to the end of the file when only a hole follows.
// Returns the new position, or -1 when the system cannot tell; the position
// is then as it was.
std::int64_t SkipHole(int handle, std::uint64_t offset);

// Writes all `count` bytes, going on after partial writes. Returns 0, or 101
// when the disk takes fewer bytes, or the status of the refusal.
std::int16_t WriteBytes(int handle, const void* bytes, std::size_t count);

// Gives the handle back, and puts a created file in place. Returns 0 or the
// status of the failure; a created file that could not be put in place is
// removed.
std::int16_t CloseFile(int handle);

// Gives the handle back; a created file is removed instead of put in place.
void DiscardFile(int handle);

// The handle of standard output.
constexpr int StandardOutputHandle = 1;

// What a failed step was doing, for the status of its error.
enum class Step : std::uint8_t { Open, Read, Write };

// Turns a system error number into a status number: 2 to 5 for the refusals
// of an open, 101 for a disk that does not take the bytes, 150 plus the
// number otherwise.
std::int16_t StatusFromErrno(int error);
// The same for a step: 2 to 5 only for an open or create, 101 only for a
// write (or the close that ends one); the step's other failures are 150 plus
// the number.
std::int16_t StatusFromErrno(int error, Step step);

// Turns a built name into the path passed to the system: "\" runs become one
// "/", and names are looked up ignoring the case of a-z where they do not
// exist exactly as built.
std::string ResolveName(std::string_view builtName);

// The entry that a name without "\" is taken as in the directory open as
// `directory`, by the same rule: the name itself when it exists, else the
// entry equal to it without case (the first in byte order); the name itself
// when none matches. For a directory that is reached by its handle only.
std::string ResolveNameAt(int directory, std::string_view name);

// A directory is listed once for every name looked up in it without case,
// and listed again when it has changed (the grader's own changes included).
// Forgets every listing: for harnesses that run the grader's pieces again
// on files they change.
void ForgetListings();

// Notes the path by which the program was started; called once at start-up,
// while the working directory is still the one the program was started in.
void RecordStartPath(const char* argumentZero);

// The program's own path as recorded, made absolute, with "\" for "/".
std::string OwnPath();

// A closed pipe on standard output, or a write past a file-size limit, is then
// a failed write, not a signal.
void IgnoreWriteSignals();

}  // namespace grader::platform
