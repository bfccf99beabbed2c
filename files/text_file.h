// Text files: one kind of file object, opened for reading or for writing,
// each with its own 128-byte buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "files/text.h"

namespace grader {

enum class FileMode : std::uint8_t {
  NeverBound,  // before the first open or create
  Closed,      // closed again, or left closed by a failed open
  Reading,
  Writing,
  Records,  // a record file that is open
};

constexpr std::size_t TextBufferSize = 128;

struct TextFile {
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Gives back a handle that an ended run left open, writing nothing out.
  ~TextFile();

  Text Name;
  FileMode Mode = FileMode::NeverBound;
  bool IsDevice = false;  // the console: written out at the end of every write
  int Handle = -1;
  std::size_t Position = 0;        // the next byte in Buffer
  std::size_t Count = 0;           // the bytes of Buffer that hold data
  std::uint64_t BufferOffset = 0;  // the file offset of Buffer[0], while reading
  std::array<unsigned char, TextBufferSize> Buffer{};
};

using TextReader = TextFile;
using TextWriter = TextFile;

// Opens the existing file `path` for reading, read-only. An open file is
// closed first. A refusal sets IoStatus and leaves the reader closed. Acts
// whether or not a status is pending.
void OpenTextFile(TextReader& reader, const Text& path);

// Creates `path`, or empties the existing file, for writing. As OpenTextFile
// otherwise.
void CreateTextFile(TextWriter& writer, const Text& path);

// Writes out a writer's buffer, then gives the handle back. A file that is
// not open gives IoStatus 103 and stays as it is.
void CloseTextFile(TextFile& file);

// Writes out the bytes in a writer's buffer; a failure sets IoStatus.
void WriteOut(TextWriter& writer);

// The file offset of a reader's next unread byte: how far its operations got.
inline std::uint64_t ReaderOffset(const TextReader& reader) {
  return reader.BufferOffset + reader.Position;
}

// Gives the handle back and forgets the buffer, reporting nothing: for the
// file objects that outlive an ended run in a test harness.
void AbandonTextFile(TextFile& file);

}  // namespace grader
