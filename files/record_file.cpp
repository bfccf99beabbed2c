/*
 * Reads fixed-size records through a platform handle that is owned only while Mode is Records.
 * Opening sets both, reads advance the system's file position, and closing or abandoning resets
 * both. Failures go to IoStatus, which success leaves untouched.
 */
#include "files/record_file.h"

#include "files/platform.h"
#include "files/status.h"

namespace grader {

RecordFile::~RecordFile() {
  AbandonRecordFile(*this);
}

void OpenRecordFile(RecordFile& file, const Text& path, std::size_t recordSize) {
  if (file.Mode == FileMode::Records) CloseRecordFile(file);
  file.Name = path;
  // Set before the checks, so a refused open leaves the file Closed and later reads give 103.
  file.Mode = FileMode::Closed;
  file.RecordSize = recordSize;
  if (path.WasCut()) {
    IoStatus = StatusPathNotFound;
    return;
  }
  const platform::OpenResult opened = platform::OpenFile(path.View(), platform::Access::ReadWrite);
  if (opened.Status != 0) {
    IoStatus = opened.Status;
    return;
  }
  file.Handle = opened.Handle;
  file.Mode = FileMode::Records;
}

void ReadRecord(RecordFile& file, unsigned char* destination) {
  if (file.Mode != FileMode::Records) {
    IoStatus = StatusNotOpen;
    return;
  }
  const platform::ReadResult got = platform::ReadBytes(file.Handle, destination, file.RecordSize);
  if (got.Status != 0) {
    IoStatus = got.Status;
  } else if (got.Count < file.RecordSize) {
    IoStatus = StatusShortRecord;
  }
}

void CloseRecordFile(RecordFile& file) {
  if (file.Mode != FileMode::Records) {
    IoStatus = StatusNotOpen;
    return;
  }
  const std::int16_t status = platform::CloseFile(file.Handle);
  // Dropped even when closing failed, since the number may soon belong to another file.
  file.Handle = -1;
  file.Mode = FileMode::Closed;
  if (status != 0) IoStatus = status;
}

void AbandonRecordFile(RecordFile& file) {
  // Makes the destructor harmless after CloseRecordFile.
  if (file.Mode == FileMode::Records) {
    platform::CloseFile(file.Handle);
    file.Mode = FileMode::Closed;
  }
  file.Handle = -1;
}

}  // namespace grader
