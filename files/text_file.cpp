/*
 * Opens, creates, writes out, closes and abandons text files. Opening and creating share one
 * routine, which first closes a file that is still open. Closing writes out the rest of the
 * buffer, then keeps or discards the file. Failures land in the shared IoStatus, where a later one
 * replaces an earlier one.
 */
#include "files/text_file.h"

#include "files/platform.h"
#include "files/status.h"

namespace grader {
namespace {

bool IsOpen(const TextFile& file) {
  return file.Mode == FileMode::Reading || file.Mode == FileMode::Writing;
}

void Open(TextFile& file, const Text& path, platform::Access access, FileMode mode) {
  // Must come before the fields are reset: closing still needs the old handle, mode and buffered
  // bytes.
  if (IsOpen(file)) CloseTextFile(file);
  file.Name = path;
  file.Mode = FileMode::Closed;
  file.Position = 0;
  file.Count = 0;
  file.BufferOffset = 0;
  file.WriteFailed = false;
  if (path.WasCut()) {  // never opened or created under a cut name
    IoStatus = StatusPathNotFound;
    return;
  }
  const platform::OpenResult opened = platform::OpenFile(path.View(), access);
  if (opened.Status != 0) {
    IoStatus = opened.Status;
    return;
  }
  file.Handle = opened.Handle;
  file.Mode = mode;
  file.BlockOffset = 0;
  // With no block bytes, the first fill asks the system instead of serving the previous file's
  // data.
  file.BlockCount = 0;
  file.SmallReads = false;
  if (mode == FileMode::Reading && !file.Block) {
    file.Block = std::make_unique_for_overwrite<unsigned char[]>(ReadAheadSize);
  }
}

}  // namespace

TextFile::~TextFile() {
  AbandonTextFile(*this);
}

void OpenTextFile(TextReader& reader, const Text& path) {
  Open(reader, path, platform::Access::ReadOnly, FileMode::Reading);
}

void CreateTextFile(TextWriter& writer, const Text& path) {
  Open(writer, path, platform::Access::Create, FileMode::Writing);
}

void WriteOut(TextWriter& writer) {
  if (writer.Count == 0) return;
  const std::int16_t status =
      platform::WriteBytes(writer.Handle, writer.Buffer.data(), writer.Count);
  // Cleared even on failure, so the same bytes are not written twice; WriteFailed remembers the
  // loss until the close.
  writer.Count = 0;
  if (status != 0) {
    IoStatus = status;
    writer.WriteFailed = true;
  }
}

void CloseTextFile(TextFile& file) {
  if (!IsOpen(file)) {
    IoStatus = StatusNotOpen;
    return;
  }
  std::int16_t status = 0;
  // Comes before the WriteFailed test because this last write-out can itself fail.
  if (file.Mode == FileMode::Writing) WriteOut(file);
  if (file.Mode == FileMode::Writing && file.WriteFailed) {
    platform::DiscardFile(file.Handle);
  } else {
    status = platform::CloseFile(file.Handle);
  }
  file.Handle = -1;
  file.Mode = FileMode::Closed;
  file.Position = 0;
  file.Count = 0;
  // A successful close leaves a status from WriteOut standing.
  if (status != 0) IoStatus = status;
}

void AbandonTextFile(TextFile& file) {
  if (IsOpen(file) && !file.IsDevice) platform::DiscardFile(file.Handle);
  // A device keeps its handle and mode; only its buffer is forgotten.
  if (!file.IsDevice) {
    file.Handle = -1;
    file.Mode = file.Mode == FileMode::NeverBound ? FileMode::NeverBound : FileMode::Closed;
  }
  file.Position = 0;
  file.Count = 0;
}

}  // namespace grader
