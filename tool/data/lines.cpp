/*
 * Finds line ends that the grader and editors see differently, reports them, and writes text with
 * uniform CR LF. CheckLineEnds scans the part before the first Ctrl-Z, sorts the odd line ends
 * into kinds and makes at most one finding for each, placed at the first of its kind. EditorLine
 * and LineIndex turn byte offsets into line numbers by the same rule, EndsLine. CrLfWriter is a
 * small state machine fed by Add and AddHole, and its output is complete only after Finish.
 */
#include "tool/data/lines.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <utility>

namespace grader::tool {
namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
constexpr char CtrlZ = '\x1A';
constexpr std::size_t ShownTokenLimit = 40;

bool IsTokenByte(char byte) {
  // Without the cast, a byte such as 0xE1 would be negative where char is signed and would pass
  // for a blank.
  return static_cast<unsigned char>(byte) > 0x20;
}

// The lines that end in one way: the first one and how many there are.
struct LineEndKind {
  std::int64_t Count = 0;
  std::uint64_t FirstOffset = 0;

  void Add(std::uint64_t offset) {
    // Keeps the first offset it is given, so offsets must be added in rising order.
    if (Count++ == 0) FirstOffset = offset;
  }

  void Merge(const LineEndKind& other) {
    // An empty kind has offset 0, which would otherwise win the minimum and place the finding at
    // the start of the file.
    if (other.Count == 0) return;
    FirstOffset = Count == 0 ? other.FirstOffset : std::min(FirstOffset, other.FirstOffset);
    Count += other.Count;
  }
};

constexpr std::size_t MarkSpacing = 4096;
constexpr std::size_t WritePiece = std::size_t{1} << 16;

// True when the byte at `at` ends a line for an editor: a LF, or a CR that
// no LF follows.
bool EndsLine(std::string_view bytes, std::size_t at) {
  // In a CR LF pair only the LF counts, so the pair is one line end. The look at the next byte
  // uses the whole text: where a range stops between CR and LF, the pair is counted in the next
  // range, and the counts of adjoining ranges add up.
  return bytes[at] == Lf || (bytes[at] == Cr && (at + 1 >= bytes.size() || bytes[at + 1] != Lf));
}

// The line ends among the bytes from `from` up to `to`.
std::int64_t LineEndsBetween(std::string_view bytes, std::uint64_t from, std::uint64_t to) {
  const std::size_t end = std::min<std::uint64_t>(to, bytes.size());
  std::int64_t count = 0;
  for (std::size_t at = std::min<std::uint64_t>(from, end); at < end; ++at) {
    count += EndsLine(bytes, at) ? 1 : 0;
  }
  return count;
}

std::string MoreLines(std::int64_t count) {
  if (count <= 1) return "";
  return fmt::format(" ({} lines end so)", count);
}

}  // namespace

std::string_view DataPart(std::string_view bytes) {
  return bytes.substr(0, std::min(bytes.find(CtrlZ), bytes.size()));
}

std::int64_t EditorLine(std::string_view bytes, std::uint64_t offset) {
  return 1 + LineEndsBetween(bytes, 0, offset);
}

// Keeps a view and no copy, so the bytes must outlive the index. A text of 10000 bytes gets three
// marks, for the bytes 0, 4096 and 8192.
LineIndex::LineIndex(std::string_view bytes) : bytes_(bytes) {
  marks_.reserve(bytes.size() / MarkSpacing + 1);
  std::int64_t line = 1;
  for (std::size_t at = 0; at < bytes.size(); at += MarkSpacing) {
    marks_.push_back(line);
    line += LineEndsBetween(bytes, at, at + MarkSpacing);
  }
}

// Starts from the closest known point at or before the offset and counts from there. In a text of
// 10000 bytes, offset 9000 counts from the mark at 8192; asking for 9100 next counts only 100
// bytes from the last answer. Although const, it writes the remembered answer, so threads must not
// share an index without a lock.
std::int64_t LineIndex::LineOf(std::uint64_t offset) const {
  offset = std::min<std::uint64_t>(offset, bytes_.size());
  const std::size_t mark = static_cast<std::size_t>(offset / MarkSpacing);
  std::uint64_t from = 0;
  std::int64_t line = 1;
  if (mark < marks_.size()) {
    from = mark * MarkSpacing;
    // Happens when the offset is the end of a text whose length is a multiple of the spacing: with
    // 8192 bytes, offset 8192 gives mark 2, but only marks 0 and 1 exist.
    line = marks_[mark];
  } else if (!marks_.empty()) {
    from = (marks_.size() - 1) * MarkSpacing;
    line = marks_.back();
  }
  if (lastOffset_ >= from && lastOffset_ <= offset) {
    from = lastOffset_;
    line = lastLine_;
  }
  line += LineEndsBetween(bytes_, from, offset);
  lastOffset_ = offset;
  lastLine_ = line;
  return line;
}

std::string_view TokenBefore(std::string_view bytes, std::uint64_t end) {
  std::size_t stop = std::min<std::uint64_t>(end, bytes.size());
  std::size_t start = stop;
  while (start > 0 && IsTokenByte(bytes[start - 1])) --start;
  // Cuts at the end, so a long token is shown by its first 40 bytes, not by those next to the
  // offset.
  return bytes.substr(start, std::min(stop - start, ShownTokenLimit));
}

std::string NotANumber(std::string_view token) {
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  // substr shortens the piece for a token of fewer than three bytes, so a short token simply fails
  // to match.
  if (token.substr(0, ByteOrderMark.size()) != ByteOrderMark) {
    return fmt::format("\"{}\" is not a number", Printable(token));
  }
  return fmt::format(
      "a UTF-8 byte-order mark (the bytes EF BB BF) stands before \"{}\" and makes it no number",
      Printable(token.substr(ByteOrderMark.size())));
}

bool HasTokenByte(std::string_view bytes, std::uint64_t from, std::uint64_t to) {
  const std::size_t end = std::min<std::uint64_t>(to, bytes.size());
  // Limiting the start to the end makes a reversed or outlying range empty, and the answer false.
  for (std::size_t i = std::min<std::uint64_t>(from, end); i < end; ++i) {
    if (IsTokenByte(bytes[i])) return true;
  }
  return false;
}

bool CheckLineEnds(CheckReport& report, const std::string& file, std::string_view bytes,
                   TextRole role, int test, const std::function<bool()>& readsAsShown) {
  const std::string_view data = DataPart(bytes);
  const bool readByLines = role != TextRole::ExpectedOutput;
  LineEndKind harmfulLf;   // a lone LF with more of the grader's line behind it
  LineEndKind harmlessLf;  // a lone LF with only blanks up to the next CR or the end
  LineEndKind loneCr;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == Cr && (i + 1 >= data.size() || data[i + 1] != Lf)) loneCr.Add(i);
    if (data[i] != Lf || (i > 0 && data[i - 1] == Cr)) continue;
    // The grader's line runs on to the next CR. In "1 2\n3 4\r\n" the 3 stands between the LF and
    // that CR, so the LF is harmful; in "1 2\n\r\n" nothing does, and it is harmless.
    const std::size_t lineEnd = std::min(data.find(Cr, i), data.size());
    if (readByLines && HasTokenByte(data, i, lineEnd)) {
      harmfulLf.Add(i);
    } else {
      harmlessLf.Add(i);
    }
  }

  // The callback is asked only when there is something it could excuse. The merge must come before
  // the reset, or the excused lines would be missing from the warning's count.
  if (harmfulLf.Count > 0 && readsAsShown && readsAsShown()) {
    harmlessLf.Merge(harmfulLf);
    harmfulLf = {};
  }
  if (harmfulLf.Count > 0) {
    Report(
        report, Severity::Error, CheckCode::LineEnds, file,
        EditorLine(bytes, harmfulLf.FirstOffset), test,
        fmt::format("line ends with LF without CR{}: the grader sees no line end there and reads "
                    "the next line as part of this one",
                    MoreLines(harmfulLf.Count)));
  }
  if (harmlessLf.Count > 0) {
    Report(report, Severity::Warning, CheckCode::LineEnds, file,
           EditorLine(bytes, harmlessLf.FirstOffset), test,
           fmt::format("line ends with LF without CR{}; here the grader reads the same as with "
                       "CR LF, other tools may not",
                       MoreLines(harmlessLf.Count)));
  }
  if (loneCr.Count > 0) {
    Report(report, Severity::Warning, CheckCode::LineEnds, file,
           EditorLine(bytes, loneCr.FirstOffset), test,
           fmt::format("line ends with CR without LF{}; the grader takes it as a line end, some "
                       "editors do not",
                       MoreLines(loneCr.Count)));
  }
  if (!data.empty() && data.back() != Cr && data.back() != Lf) {
    // Offsets into data also fit bytes, because data is its beginning.
    Report(report, Severity::Warning, CheckCode::LineEnds, file, EditorLine(bytes, data.size() - 1),
           test, "the last line has no line end (CR LF)");
  }
  return harmfulLf.Count > 0;
}

CrLfWriter::CrLfWriter(Bytes out, Hole hole) : out_(std::move(out)), hole_(std::move(hole)) {
  buffer_.reserve(WritePiece + 2);
}

// State is kept between calls, so a pair may be split over two pieces: "a\r" and then "\nb" give
// "a\r\nb" and, after Finish, a last CR LF.
void CrLfWriter::Add(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char byte = bytes[at];
    if (afterData_) {
      // the rest goes as it is
      Emit(bytes.substr(at));
      return;
    }
    // A CR is held back until its next byte is known. Its line end is written now, and a LF that
    // follows is swallowed, or the pair would come out as two line ends.
    if (pendingCr_) {
      pendingCr_ = false;
      Emit("\r\n");
      if (byte == Lf) continue;
    }
    if (byte == CtrlZ) {
      // An unfinished last line is ended before the Ctrl-Z, since behind it the line end would no
      // longer belong to the data: "a\x1A" becomes "a\r\n\x1A".
      if (anyData_ && !lastEnded_) Emit("\r\n");
      afterData_ = true;
      Emit(bytes.substr(at));
      return;
    }
    anyData_ = true;
    lastEnded_ = byte == Cr || byte == Lf;
    if (byte == Cr) {
      pendingCr_ = true;
    } else if (byte == Lf) {
      Emit("\r\n");
    } else {
      buffer_.push_back(byte);
      if (buffer_.size() >= WritePiece) Flush();  // never more than a piece held
    }
  }
}

void CrLfWriter::AddHole(std::uint64_t length) {
  if (length == 0) return;
  if (!hole_) {
    // Without a hole callback the NUL bytes pass through Add in pieces, so a huge hole needs no
    // more than one piece of memory at a time.
    for (std::uint64_t left = length; left > 0;) {
      const std::size_t piece = std::min<std::uint64_t>(left, WritePiece);
      Add(std::string(piece, '\0'));
      left -= piece;
    }
    return;
  }
  if (pendingCr_) {
    pendingCr_ = false;
    Emit("\r\n");
  }
  // A hole within the data counts as text of an unfinished line, so Finish puts a line end after
  // it.
  if (!afterData_) {
    anyData_ = true;
    lastEnded_ = false;
  }
  // The bytes held so far must go out before the hole, or the two would change places in the
  // output.
  Flush();
  if (!failed_ && !hole_(length)) failed_ = true;
}

// Has to be called once after the last piece: until then a held CR, the final line end and the
// buffered bytes are not written. Empty data gets no line end.
bool CrLfWriter::Finish() {
  if (pendingCr_) {
    pendingCr_ = false;
    Emit("\r\n");
  } else if (!afterData_ && anyData_ && !lastEnded_) {
    Emit("\r\n");
  }
  Flush();
  return !failed_;
}

void CrLfWriter::Emit(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > WritePiece) {
    Flush();
    // A failure is remembered, and nothing more is sent to out_ after it; Finish is where the
    // caller learns of it.
    if (bytes.size() >= WritePiece) {  // a long rest goes straight out, never copied
      if (!failed_ && !out_(bytes)) failed_ = true;
      return;
    }
  }
  buffer_ += bytes;
}

void CrLfWriter::Flush() {
  if (!buffer_.empty() && !failed_ && !out_(buffer_)) failed_ = true;
  // Cleared even after a failure, so the buffer does not grow while the caller goes on adding.
  buffer_.clear();
}

std::string WithCrLf(std::string_view bytes) {
  std::string fixed;
  CrLfWriter writer([&fixed](std::string_view piece) {
    fixed += piece;
    return true;
  });
  writer.Add(bytes);
  writer.Finish();
  return fixed;
}

bool WriteWithCrLf(const std::filesystem::path& path, std::string_view bytes) {
  // Binary mode matters on Windows, where text mode would turn each written CR LF into CR CR LF.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  CrLfWriter writer([&out](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return static_cast<bool>(out);
  });
  writer.Add(bytes);
  const bool written = writer.Finish();
  // Closing writes out what the stream still holds and can fail itself, so the stream is tested
  // after it.
  out.close();
  return written && static_cast<bool>(out);
}

}  // namespace grader::tool
