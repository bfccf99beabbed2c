// Text output: widths, bytes kept as they are, the 128-byte buffer, and the
// console written out at once.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "files/platform.h"
#include "files/status.h"
#include "files/text_file.h"
#include "files/text_writer.h"
#include "tests/support/in_process.h"

namespace grader::testing {
namespace {

using namespace std::string_literals;

// Binary mode keeps CR LF pairs and NUL bytes exactly as stored. A path that cannot be opened
// gives an empty string, the same as an empty file.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One row of the table: Write gets a writer already open on its own file, and Expected is the
// whole file after the close. Expected is a std::string so that it can hold NUL bytes.
struct WriteCase {
  const char* Name;
  std::function<void(TextWriter&)> Write;
  std::string Expected;
};

TEST(TextWriter, WritesEachFormAtItsWidth) {
  const std::string allBytes = [] {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
  }();
  // Padding goes on the left and the sign counts towards the width: -5 at width 3 gets one space,
  // 7 gets two. A width at or below the length, even a negative one, adds nothing. The NUL row
  // needs the s suffix, since a plain literal would end at the NUL and expect a single space.
  const WriteCase cases[] = {
      {"int -32768 width 3", [](TextWriter& w) { WriteInt(w, -32768, 3); }, "-32768"},
      {"int 7 width 3", [](TextWriter& w) { WriteInt(w, 7, 3); }, "  7"},
      {"int -5 width 3", [](TextWriter& w) { WriteInt(w, -5, 3); }, " -5"},
      {"int 0 width 0", [](TextWriter& w) { WriteInt(w, 0, 0); }, "0"},
      {"int width equal to length", [](TextWriter& w) { WriteInt(w, 123, 3); }, "123"},
      {"int lowest", [](TextWriter& w) { WriteInt(w, INT32_MIN, 0); }, "-2147483648"},
      {"int highest width 12", [](TextWriter& w) { WriteInt(w, INT32_MAX, 12); }, "  2147483647"},
      {"int negative width", [](TextWriter& w) { WriteInt(w, 42, -4); }, "42"},
      {"empty text width 0", [](TextWriter& w) { WriteText(w, "", 0); }, ""},
      {"empty text width 3", [](TextWriter& w) { WriteText(w, "", 3); }, "   "},
      {"text width 5", [](TextWriter& w) { WriteText(w, "abc", 5); }, "  abc"},
      {"wide text never cut", [](TextWriter& w) { WriteText(w, "HELYES", 2); }, "HELYES"},
      {"every byte value as it is", [&](TextWriter& w) { WriteText(w, allBytes, 0); }, allBytes},
      {"char width 0", [](TextWriter& w) { WriteChar(w, 'x', 0); }, "x"},
      {"char width 1", [](TextWriter& w) { WriteChar(w, 'x', 1); }, "x"},
      {"char width 4", [](TextWriter& w) { WriteChar(w, 'x', 4); }, "   x"},
      {"char NUL width 2", [](TextWriter& w) { WriteChar(w, '\0', 2); }, " \0"s},
      {"char high byte", [](TextWriter& w) { WriteChar(w, '\xA0', 0); }, "\xA0"},
      {"line end", [](TextWriter& w) { WriteLineEnd(w); }, "\r\n"},
      {"a grade line",
       [](TextWriter& w) {
         WriteInt(w, 1, 3);
         WriteInt(w, 0, 3);
         WriteChar(w, ' ', 0);
         WriteText(w, "HIBA: \xA0", 0);
         WriteLineEnd(w);
         WriteLineEnd(w);
       },
       "  1  0 HIBA: \xA0\r\n\r\n"},
  };
  for (const WriteCase& row : cases) {
    SCOPED_TRACE(row.Name);
    // The old text must be gone afterwards, so even the row that writes nothing has something to
    // prove.
    TempFile file("left over from before");
    TextWriter writer;
    CreateTextFile(writer, file.Name());
    // A failed create leaves the whole test here, before anything is written to a writer that did
    // not open.
    ASSERT_EQ(TakeIoStatus(), 0);
    row.Write(writer);
    CloseTextFile(writer);
    EXPECT_EQ(TakeIoStatus(), 0);
    EXPECT_EQ(FileBytes(file.Path()), row.Expected);
  }
}

// 441 bytes pass through a buffer of 128: three full buffers are on the disk
// before the close (in the new file, which the close puts in place), and the
// close brings the remaining 57.
TEST(TextWriter, OutputLongerThanTheBufferArrivesWhole) {
  // "end" at width 140 is 137 spaces and 3 letters. The first 384 bytes are the 301 of the first
  // text and 83 of those spaces, so the third buffer fills up in the middle of the padding.
  const std::string expected = std::string(300, 'a') + "z" + std::string(137, ' ') + "end";
  ASSERT_EQ(expected.size(), 441u);

  TempFile file("");
  TextWriter writer;
  CreateTextFile(writer, file.Name());
  ASSERT_EQ(TakeIoStatus(), 0);
  WriteText(writer, std::string(300, 'a') + "z", 0);
  WriteText(writer, "end", 140);
  // The /proc entry opens the file behind the handle, whatever its name, and only while the handle
  // is open, so this comes before the close. The new opening has its own read position and leaves
  // the writer's alone.
  EXPECT_EQ(FileBytes("/proc/self/fd/" + std::to_string(writer.Handle)), expected.substr(0, 384));
  EXPECT_EQ(FileBytes(file.Path()), "");
  CloseTextFile(writer);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(FileBytes(file.Path()), expected);
}

TEST(TextWriter, ManySmallWritesAcrossBufferBoundaries) {
  std::string expected;
  TempFile file("");
  TextWriter writer;
  CreateTextFile(writer, file.Name());
  ASSERT_EQ(TakeIoStatus(), 0);
  for (int i = 0; i < 100; ++i) {
    WriteInt(writer, i, 3);  // 3 bytes each, so writes straddle every refill
    WriteChar(writer, static_cast<char>(0x80 + i), 0);
    // Numbers up to 99 have one or two digits, so two spaces or one fill the width of 3.
    expected += (i < 10 ? "  " : " ") + std::to_string(i) + static_cast<char>(0x80 + i);
  }
  WriteLineEnd(writer);
  expected += "\r\n";
  CloseTextFile(writer);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_EQ(FileBytes(file.Path()), expected);
}

// The console is a device: what a write gives it is on the handle at once,
// without waiting for the buffer to fill or the run to end.
TEST(TextWriter, ConsoleShowsEveryWriteAtOnce) {
  TempFile capture("");
  const int handle = ::open(capture.Path().c_str(), O_WRONLY | O_CLOEXEC);
  // Checked before the console is bound, so leaving early here does not disturb it.
  ASSERT_GE(handle, 0);
  BindConsole(handle);
  TakeIoStatus();
  WriteText(Console(), "Gradkit", 0);
  const std::string afterText = FileBytes(capture.Path());
  WriteChar(Console(), ':', 2);
  const std::string afterChar = FileBytes(capture.Path());
  WriteLineEnd(Console());
  const std::string afterLineEnd = FileBytes(capture.Path());
  // The console outlives this test, so it goes back to standard output before the handle is
  // closed. Otherwise later console output would go to a closed or reused descriptor.
  BindConsole(platform::StandardOutputHandle);
  ::close(handle);

  EXPECT_EQ(afterText, "Gradkit");
  EXPECT_EQ(afterChar, "Gradkit :");
  EXPECT_EQ(afterLineEnd, "Gradkit :\r\n");
  EXPECT_EQ(TakeIoStatus(), 0);
}

TEST(TextWriter, ConsoleLineEndsWithCrLf) {
  const Outcome run = RunInProcess([] {
    WriteConsoleLine("verseny.dat file does not exist");
    // An empty line still writes its line end, which is the second CR LF expected below.
    WriteConsoleLine("");
  });
  EXPECT_FALSE(run.Ended);
  EXPECT_EQ(run.Console, "verseny.dat file does not exist\r\n\r\n");
}

}  // namespace
}  // namespace grader::testing
