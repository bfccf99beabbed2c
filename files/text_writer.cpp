/*
 * Formats text, integers and line ends into a writer's buffer. Every formatting call ends in
 * WriteText, which checks the writer, pads, copies the bytes and, for a device, writes the buffer
 * out before returning. Failures travel through the shared IoStatus, so several writes can be
 * issued in a row and tested once. The flush and the raw console write go around this path to the
 * platform layer.
 */
#include "files/text_writer.h"

#include <array>
#include <charconv>

#include "files/platform.h"
#include "files/status.h"

namespace grader {
namespace {

TextWriter& MakeConsole() {
  static TextWriter console;
  console.Mode = FileMode::Writing;
  console.IsDevice = true;
  console.Handle = platform::StandardOutputHandle;
  return console;
}

// The common start of every write: false when it must do nothing.
bool MayWrite(TextWriter& writer) {
  if (IoStatus != 0) return false;
  if (writer.Mode != FileMode::Writing) {
    IoStatus = StatusNotOpenForWriting;
    return false;
  }
  return true;
}

void PutBytes(TextWriter& writer, std::string_view bytes) {
  for (char byte : bytes) {
    // Fullness is tested before the store, so a text that fills the buffer exactly stays there
    // until another byte or the end of the write. A failed WriteOut drops the rest of the text.
    if (writer.Count == writer.Buffer.size()) {
      WriteOut(writer);
      if (IoStatus != 0) return;
    }
    writer.Buffer[writer.Count++] = static_cast<unsigned char>(byte);
  }
}

void PutSpaces(TextWriter& writer, int count) {
  for (int i = 0; i < count; ++i) PutBytes(writer, " ");
}

// The end of every write: a device shows what it was given at once.
void EndWrite(TextWriter& writer) {
  if (writer.IsDevice && IoStatus == 0) WriteOut(writer);
}

}  // namespace

void WriteText(TextWriter& writer, std::string_view text, int width) {
  if (!MayWrite(writer)) return;
  // Width 5 with "abc" gives 2 spaces; width 3 with five bytes gives -2, for which PutSpaces does
  // nothing.
  PutSpaces(writer, width - static_cast<int>(text.size()));
  PutBytes(writer, text);
  EndWrite(writer);
}

void WriteChar(TextWriter& writer, char byte, int width) {
  WriteText(writer, std::string_view(&byte, 1), width);
}

void WriteInt(TextWriter& writer, std::int32_t value, int width) {
  // The longest value, -2147483648, takes 11 characters, so to_chars always has room.
  std::array<char, 12> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  WriteText(writer, std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())),
            width);
}

void WriteLineEnd(TextWriter& writer) {
  WriteText(writer, "\r\n", 0);
}

TextWriter& Console() {
  // MakeConsole runs on the first call only, so a handle set later by BindConsole is kept.
  static TextWriter& console = MakeConsole();
  return console;
}

void WriteConsoleLine(std::string_view text, SourceLocation where) {
  WriteText(Console(), text, 0);
  WriteLineEnd(Console());
  CheckIoStatus(where);
}

void FlushConsole() {
  TextWriter& console = Console();
  if (console.Count == 0) return;
  platform::WriteBytes(console.Handle, console.Buffer.data(), console.Count);
  console.Count = 0;
}

// Skips the buffer: bytes still held there appear after these unless FlushConsole runs first.
void WriteConsoleBytes(std::string_view bytes) {
  platform::WriteBytes(Console().Handle, bytes.data(), bytes.size());
}

void BindConsole(int handle) {
  TextWriter& console = Console();
  console.Handle = handle;
  console.Mode = FileMode::Writing;
  console.Count = 0;
}

}  // namespace grader
