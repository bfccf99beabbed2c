// Text files: one kind of file object, opened for reading or for writing,
// each with its own 128-byte buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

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
// A reader takes its file from the system in blocks of this size, and each
// fill of its buffer copies the next bytes of the block.
constexpr std::size_t ReadAheadSize = 64 * 1024;

struct TextFile {
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Gives back a handle that an ended run left open, writing nothing out.
  ~TextFile();

  Text Name;
  FileMode Mode = FileMode::NeverBound;
  bool IsDevice = false;     // the console: written out at the end of every write
  bool WriteFailed = false;  // a write-out failed: the file is incomplete
  int Handle = -1;
  std::size_t Position = 0;        // the next byte in Buffer
  std::size_t Count = 0;           // the bytes of Buffer that hold data
  std::uint64_t BufferOffset = 0;  // the file offset of Buffer[0], while reading
  std::array<unsigned char, TextBufferSize> Buffer{};

  // Behind a reader's buffer: what the system gave from BlockOffset on.
  // Allocated with the first open for reading and kept for every later one.
  std::unique_ptr<unsigned char[]> Block;
  std::uint64_t BlockOffset = 0;  // the file offset of Block[0]
  std::size_t BlockCount = 0;     // the bytes of Block that hold data
  bool SmallReads = false;        // a block read was refused: one read per fill from then on
};

using TextReader = TextFile;
using TextWriter = TextFile;

// Opens the existing file `path` for reading, read-only. An open file is
// closed first. A refusal sets IoStatus and leaves the reader closed. Acts
// whether or not a status is pending.
void OpenTextFile(TextReader& reader, const Text& path);

// Creates `path` for writing, to replace the existing file of that name when
// it is closed complete; as OpenTextFile otherwise. Until then an existing
// file is gone and the new one lies under a temporary name.
void CreateTextFile(TextWriter& writer, const Text& path);

// Writes out a writer's buffer, then gives the handle back and puts the file
// in place; a writer whose bytes did not all reach the disk is removed
// instead. A file that is not open gives IoStatus 103 and stays as it is.
void CloseTextFile(TextFile& file);

// Writes out the bytes in a writer's buffer; a failure sets IoStatus.
void WriteOut(TextWriter& writer);

// The file offset of a reader's next unread byte: how far its operations got.
inline std::uint64_t ReaderOffset(const TextReader& reader) {
  return reader.BufferOffset + reader.Position;
}

// Gives the handle back and forgets the buffer, reporting nothing: for the
// file objects that an ended run leaves open. A writer's file is removed,
// never left in place half-written.
void AbandonTextFile(TextFile& file);

}  // namespace grader
