/*
 * Finds, measures and reads data files, and reports on the set they form. LocateDataFile fills in
 * the name, path and size that LoadDataFile depends on; loading then takes the bytes and a digest,
 * and unloading keeps only the digest for comparing files. All reading goes through one walk that
 * asks the system where data and holes lie and hands both to callbacks, so a huge sparse file
 * costs little more than its data. ByteIndex works from the hole list, so it needs a file that is
 * still loaded.
 */
#include "tool/data/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "files/platform.h"
#include "files/status.h"
#include "files/text_file.h"
#include "grading/test_preparation.h"
#include "tool/contest/grader_step.h"
#include "tool/records/sha256.h"

namespace grader::tool {
namespace fs = std::filesystem;
namespace {

// Changes A-Z only and leaves other bytes alone whatever the locale, so bytes above 127 in a name
// compare exactly.
char LowerCase(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

std::string LowerCaseAscii(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = LowerCase(c);
  return lower;
}

std::string UpperCaseAscii(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerCase(a[i]) != LowerCase(b[i])) return false;
  }
  return true;
}

// The test a test-file id names: 1 to 20, or 0 for a byte that is no id.
int TestOfId(char id) {
  // The inverse of the id step in TestFileName: the character at index 0 is test 1. The id is put
  // in lower case first, so a file named in capitals still gives its test number.
  const std::size_t at = TestIdChars.find(LowerCase(id));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// 65536 bytes: the most that one read takes and one call of a byte callback receives, however long
// the piece of data is.
constexpr std::size_t ReadPiece = std::size_t{1} << 16;

// A file opened read-only for the check's own reading; closed again at the
// end of its scope.
class OpenFile {
 public:
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile. The type is asked of the open descriptor, not of
  // the path, so it belongs to the very file that will be read.
  explicit OpenFile(const std::string& path)
      : Handle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
    struct stat status {};
    if (Handle >= 0 && (::fstat(Handle, &status) != 0 || !S_ISREG(status.st_mode))) {
      ::close(Handle);
      // Marks the file as not open, so that the destructor does not close the descriptor a second
      // time.
      Handle = -1;
    }
    if (Handle >= 0) Size = static_cast<std::uint64_t>(status.st_size);
  }
  ~OpenFile() {
    if (Handle >= 0) ::close(Handle);
  }
  // A copy would close the same descriptor twice.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int Handle = -1;
  // Taken once at the open; the walks below treat it as the end, so later growth is not followed.
  std::uint64_t Size = 0;
};

// The next piece of data at or behind `offset`, [begin, end), where the
// system tells holes apart; a file system that cannot tell has no holes.
// begin is the file's size when only a hole follows.
struct DataPiece {
  std::uint64_t Begin = 0;
  std::uint64_t End = 0;
};

// With a hole over bytes 0 to 8191 and data up to a size of 10000, offset 0 gives {8192, 10000}.
// `offset` must lie below the file's size.
DataPiece NextData(const OpenFile& file, std::uint64_t offset) {
  const off_t data = ::lseek(file.Handle, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) {
    // ENXIO means no data at or behind `offset`: the rest is one hole, shown by both ends at the
    // size. After another error the rest counts as data, which is right but slower to read.
    if (errno == ENXIO) return {file.Size, file.Size};
    return {offset, file.Size};
  }
  const off_t hole = ::lseek(file.Handle, data, SEEK_HOLE);
  const std::uint64_t end = hole < 0 ? file.Size : static_cast<std::uint64_t>(hole);
  // The file may have grown since it was opened, so both ends are held to the size taken then.
  return {std::min<std::uint64_t>(static_cast<std::uint64_t>(data), file.Size),
          std::min(end, file.Size)};
}

// Reads the whole file in order, data piece by piece and each hole as its
// length, until a callback says to stop; false when a read fails.
bool ReadPieces(const OpenFile& file, const PieceSink& bytes, const HoleSink& hole) {
  std::string buffer(ReadPiece, '\0');
  for (std::uint64_t offset = 0; offset < file.Size;) {
    const DataPiece piece = NextData(file, offset);
    // A callback that stops the walk is no failure, so the result is still true; only a failed
    // read gives false.
    if (piece.Begin > offset && !hole(piece.Begin - offset)) return true;
    // Ends the walk after a closing hole. The second test guards against a piece without length,
    // which would leave `offset` in place and loop forever.
    if (piece.Begin >= file.Size || piece.End <= piece.Begin) return true;
    for (std::uint64_t at = piece.Begin; at < piece.End;) {
      const std::size_t want = std::min<std::uint64_t>(piece.End - at, buffer.size());
      const ssize_t got = ::pread(file.Handle, buffer.data(), want, static_cast<off_t>(at));
      // A signal broke in before anything was read, so the same offset is tried again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) return true;  // cut shorter meanwhile: what is there
      if (!bytes(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return true;
      // A read may give fewer bytes than wanted, so the position moves on by what came.
      at += static_cast<std::uint64_t>(got);
    }
    offset = piece.End;
  }
  return true;
}

// Counts the bytes of data of the file, and its holes, without reading it.
void MeasureData(const OpenFile& file, std::uint64_t& data, std::uint64_t& holes) {
  // Takes the same steps as ReadPieces, so its counts fit what that walk delivers for an unchanged
  // file. A closing hole is counted before the loop is left.
  for (std::uint64_t offset = 0; offset < file.Size;) {
    const DataPiece piece = NextData(file, offset);
    holes += piece.Begin > offset ? 1 : 0;
    if (piece.Begin >= file.Size || piece.End <= piece.Begin) break;
    data += piece.End - piece.Begin;
    offset = piece.End;
  }
}

// Reads the file's data into `file.Bytes`, each hole as one NUL byte; never
// more than the data measured just before, so that a file that grows
// meanwhile stays bounded.
bool ReadData(const OpenFile& open, DataFile& file) {
  UnloadDataFile(file);
  std::uint64_t data = 0;
  std::uint64_t holes = 0;
  MeasureData(open, data, holes);
  // Measured again because the file may have grown since LocateDataFile took its DataSize.
  if (data > DataSizeLimit) return false;
  file.Bytes.reserve(data + holes);
  file.Holes.reserve(holes);
  std::uint64_t offset = 0;
  return ReadPieces(
      open,
      [&](std::string_view piece) {
        // `data` is now the room left. With 100 bytes left, a piece of 150 adds 100 and ends the
        // reading, and the file counts as read.
        const std::size_t taken = std::min<std::uint64_t>(piece.size(), data);
        file.Bytes.append(piece.substr(0, taken));
        data -= taken;
        offset += piece.size();
        return taken == piece.size();  // more than was measured: it grew meanwhile
      },
      [&](std::uint64_t length) {
        // A hole more than was measured also means that the file changed, and it stops the reading
        // in the same way.
        if (file.Holes.size() == holes) return false;
        // `At` is the index that the NUL byte gets, so the mark must be made before the byte is
        // added. `offset` counts the file's real positions, holes at full length, and runs ahead
        // of the size of Bytes once a hole has passed.
        file.Holes.push_back({file.Bytes.size(), offset, length});
        file.Bytes.push_back('\0');
        offset += length;
        return true;
      });
}

}  // namespace

bool ReadFilePieces(const std::string& path, const PieceSink& bytes, const HoleSink& hole) {
  const OpenFile open(path);
  return open.Handle >= 0 && ReadPieces(open, bytes, hole);
}

DataFile LocateDataFile(const fs::path& dataDir, std::string_view builtName) {
  DataFile file;
  file.BuiltName = builtName;
  file.Name = builtName;
  file.GraderName = DataFileName(dataDir, builtName);

  TextReader reader;
  // The open goes through the reader's own code, so Found follows its rules and not those of the
  // system call. The status must be taken before the close to tell of the open.
  OpenTextFile(reader, file.GraderName);
  file.OpenStatus = TakeIoStatus();
  // A name that was cut counts as not found even if the open succeeds, since it is no longer the
  // name that was asked for.
  file.Found = file.OpenStatus == 0 && !file.GraderName.WasCut();
  CloseTextFile(reader);
  TakeIoStatus();

  const fs::path resolved(platform::ResolveName(file.GraderName.View()));
  std::error_code error;
  fs::path base = fs::absolute(dataDir, error).lexically_normal();
  if (!base.has_filename()) base = base.parent_path();  // no empty last component
  // Asked apart from Found: a file that exists but does not open is still reported under its name
  // on the disk.
  if (fs::exists(resolved, error)) {
    file.Name = resolved.lexically_normal().lexically_relative(base).string();
  }
  if (file.Found) {
    file.Path = resolved.string();
    const OpenFile open(file.Path);
    std::uint64_t holes = 0;
    // If this open fails, DataSize stays 0 and LoadDataFile reports the file as unreadable.
    if (open.Handle >= 0) MeasureData(open, file.DataSize, holes);
  }
  return file;
}

bool LoadDataFile(CheckReport& report, DataFile& file, int test, std::string_view role) {
  if (file.Loaded) return true;
  // No report here, because CheckLocation has the finding for a file that was not found.
  if (!file.Found) return false;
  if (file.DataSize > DataSizeLimit) {
    Report(report, Severity::Error, CheckCode::TooLarge, file.Name, std::nullopt, test,
           fmt::format("the {} holds {} bytes of data, more than the {} MiB that the check "
                       "reads: it is not checked further",
                       role, file.DataSize, DataSizeLimit >> 20));
    return false;
  }
  const OpenFile open(file.Path);
  if (open.Handle < 0 || !ReadData(open, file)) {
    // A failed read may have left part of the bytes, which must not pass for the file.
    UnloadDataFile(file);
    Report(report, Severity::Error, CheckCode::MissingFile, file.Name, std::nullopt, test,
           fmt::format("the {} cannot be read", role));
    return false;
  }
  Sha256 digest;
  Sha256Add(digest, file.Bytes);
  // Holes of 4096 and of 8192 bytes both stand as one NUL byte in Bytes, so their offsets and
  // lengths go into the digest to tell such files apart. A hole and the same NUL bytes written out
  // therefore give different digests.
  for (const HoleMark& hole : file.Holes) {
    Sha256Add(digest, fmt::format(" hole {} {}", hole.Offset, hole.Length));
  }
  file.Digest = Sha256Finish(digest);
  file.Loaded = true;
  return true;
}

void UnloadDataFile(DataFile& file) {
  file.Loaded = false;
  // Swapping with an empty temporary releases the memory, where clear() would keep the capacity.
  std::string().swap(file.Bytes);
  std::vector<HoleMark>().swap(file.Holes);
}

// With a hole at offset 4096, 8192 bytes long and At = 4096, offset 4096 gives 4096, offset 5000
// gives 4097, and offset 12298, ten bytes behind the hole, gives 4096 + 1 + 10 = 4107.
std::uint64_t ByteIndex(const DataFile& file, std::uint64_t offset) {
  // Finds the first hole that begins behind `offset`, so the one before it is the last that can
  // matter. This needs the holes in rising order, as ReadData adds them.
  const auto after =
      std::upper_bound(file.Holes.begin(), file.Holes.end(), offset,
                       [](std::uint64_t at, const HoleMark& hole) { return at < hole.Offset; });
  // No hole lies before `offset`, so both counts agree. The result may equal the size of Bytes,
  // one past the last byte, so check it before using it as an index.
  if (after == file.Holes.begin()) return std::min<std::uint64_t>(offset, file.Bytes.size());
  const HoleMark& hole = *(after - 1);
  const std::uint64_t holeEnd = hole.Offset + hole.Length;
  if (offset < holeEnd) return hole.At + (offset > hole.Offset ? 1 : 0);
  return std::min<std::uint64_t>(hole.At + 1 + (offset - holeEnd), file.Bytes.size());
}

bool CheckLocation(CheckReport& report, const DataFile& file, int test, std::string_view role,
                   bool noteCase) {
  if (!file.Found) {
    Report(report, Severity::Error, CheckCode::MissingFile, file.Name, std::nullopt, test,
           fmt::format("the {} cannot be opened (status {}){}", role, file.OpenStatus,
                       file.OpenStatus == StatusFileNotFound ? ": no such file" : ""));
    return false;
  }
  if (noteCase && file.Name != file.BuiltName) {
    Report(report, Severity::Note, CheckCode::NameCase, file.Name, std::nullopt, test,
           fmt::format("the {} is found as {} where the grader builds the name {}; it matches "
                       "ignoring the case of a-z",
                       role, Printable(file.Name), Printable(file.BuiltName)));
  }
  return true;
}

void NoteNameCases(CheckReport& report, const std::string& contestFile, std::int64_t line,
                   const std::vector<DataFile>& files) {
  constexpr std::size_t NamesShown = 4;
  std::vector<std::string> other;  // found under another case
  // Both flags speak only of the files found in another case, so they hold for the whole set only
  // when other.size() == found, as tested below.
  bool allLower = true;
  bool allUpper = true;
  std::size_t found = 0;
  for (const DataFile& file : files) {
    if (!file.Found) continue;
    ++found;
    if (file.Name == file.BuiltName) continue;
    other.push_back(file.Name);
    allLower = allLower && file.Name == LowerCaseAscii(file.BuiltName);
    allUpper = allUpper && file.Name == UpperCaseAscii(file.BuiltName);
  }
  if (other.empty()) return;
  std::string what;
  if (other.size() == found && (allLower || allUpper)) {
    what = fmt::format("every test file is {} case", allLower ? "lower" : "upper");
  } else {
    std::string names;
    for (std::size_t i = 0; i < other.size() && i < NamesShown; ++i) {
      names += (i == 0 ? "" : ", ") + Printable(other[i]);
    }
    if (other.size() > NamesShown) names += ", ...";
    const std::string which = other.size() == found
                                  ? std::string("every test file is")
                                  : fmt::format("{} of the {} test files are", other.size(), found);
    what = fmt::format("{} in another case of a-z than the grader builds {} names ({})", which,
                       other.size() == 1 ? "its" : "their", names);
  }
  Report(report, Severity::Note, CheckCode::NameCase, contestFile, line, 0,
         what + "; the grader finds them, as it matches names without the case of a-z");
}

void CheckExtraFiles(CheckReport& report, const fs::path& dataDir, std::string_view taskName,
                     int tests, const std::vector<std::string>& read) {
  const auto looksLikeATestFile = [&](std::string_view name) {
    // The four bytes are the dot, two letters and the id: for the task "ab", "ab.be1" has six.
    // This also makes name.back() below the id.
    if (name.size() != taskName.size() + 4) return false;
    const std::string_view extension = name.substr(taskName.size(), 3);
    return EqualIgnoringCase(name.substr(0, taskName.size()), taskName) &&
           (EqualIgnoringCase(extension, ".be") || EqualIgnoringCase(extension, ".ki"));
  };
  std::error_code error;
  std::vector<std::string> names;  // only those: a directory may hold millions of others
  for (fs::directory_iterator it(dataDir, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (looksLikeATestFile(name)) names.push_back(std::move(name));
  }
  // The directory gives its names in no fixed order; sorting keeps the findings the same from run
  // to run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Compared byte by byte, so that a second spelling of a file that is read stays in the list.
    if (std::find(read.begin(), read.end(), name) != read.end()) continue;
    const int test = TestOfId(name.back());
    if (test > tests) {
      // More tests than T: most likely T itself is wrong.
      Report(report, Severity::Warning, CheckCode::ExtraFile, name, std::nullopt, test,
             fmt::format("a file of test {}, beyond the T = {} tests of the contest file: the "
                         "grader never reads it",
                         test, tests));
    } else if (test > 0) {
      // Looks up the spelling that is read, to name it beside the one that is not.
      const auto other = std::find_if(read.begin(), read.end(), [&](const std::string& file) {
        return EqualIgnoringCase(file, name);
      });
      Report(report, Severity::Warning, CheckCode::ExtraFile, name, std::nullopt, test,
             fmt::format("a second file of test {} in another case of a-z: the grader reads {}",
                         test, other == read.end() ? std::string("the other") : Printable(*other)));
    } else {
      Report(report, Severity::Note, CheckCode::ExtraFile, name, std::nullopt, test,
             "looks like a test file of the task, but the grader never reads it");
    }
  }
}

void CheckSameFiles(CheckReport& report, const std::vector<DataFile>& inputs,
                    const std::vector<DataFile>& answers) {
  // The digest outlives the bytes, so a digest that is not empty shows that the file was once
  // loaded in full.
  const auto read = [](const DataFile& file) { return file.Found && !file.Digest.empty(); };
  for (std::size_t t = 1; t < inputs.size(); ++t) {
    if (!read(inputs[t])) continue;
    for (std::size_t earlier = 0; earlier < t; ++earlier) {
      if (read(inputs[earlier]) && inputs[earlier].Digest == inputs[t].Digest) {
        Report(report, Severity::Warning, CheckCode::SameInputs, inputs[t].Name, std::nullopt,
               static_cast<int>(t) + 1,
               fmt::format("the same test input as {} (test {})", Printable(inputs[earlier].Name),
                           earlier + 1));
        // One warning for each input, naming the earliest match: if tests 1, 2 and 3 are the same,
        // tests 2 and 3 both point to test 1.
        break;
      }
    }
  }
  if (answers.size() < 2) return;
  for (const DataFile& answer : answers) {
    // One answer that was not read is enough to give no warning, as nothing can then be said of
    // all of them. The first pass tests the front element itself, so its digest is known to be
    // there.
    if (!read(answer) || answer.Digest != answers.front().Digest) return;
  }
  Report(report, Severity::Warning, CheckCode::SameAnswers, answers.front().Name, std::nullopt, 0,
         fmt::format("all {} expected outputs are the same", answers.size()));
}

}  // namespace grader::tool
