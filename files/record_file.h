// Binary files of fixed-size records, read one record at a time.
#pragma once

#include <cstddef>

#include "files/text.h"
#include "files/text_file.h"

namespace grader {

struct RecordFile {
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  Text Name;
  FileMode Mode = FileMode::NeverBound;  // NeverBound, Closed or Records
  int Handle = -1;
  std::size_t RecordSize = 0;
};

// Opens the existing file `path` with read and write access (it is only ever
// read). An open record file is closed first; a refusal sets IoStatus and
// leaves it closed. Acts whether or not a status is pending.
void OpenRecordFile(RecordFile& file, const Text& path, std::size_t recordSize);

// Reads the next record into `destination` (RecordSize bytes). Not open: 103;
// fewer bytes than a record: 100, with the bytes that came in `destination`.
// Acts whether or not a status is pending.
void ReadRecord(RecordFile& file, unsigned char* destination);

// Gives the handle back; a file that is not open gives 103.
void CloseRecordFile(RecordFile& file);

// Gives back a handle that an ended run left open, reporting nothing.
void AbandonRecordFile(RecordFile& file);

}  // namespace grader
