// The run record's reader on arbitrary bytes: it never crashes, a file that
// is no record says so, and a record it accepts is written back and read
// again unchanged, so that what the report trusts is what was written.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tool/report/run_record.h"

namespace grader::fuzz {
namespace {

bool Same(const tool::RunRecord& a, const tool::RunRecord& b) {
  return a.Contestant == b.Contestant && a.Task == b.Task && a.Started == b.Started &&
         a.StartError == b.StartError && a.TimedOut == b.TimedOut &&
         a.TimeoutSeconds == b.TimeoutSeconds && a.Signal == b.Signal && a.ExitCode == b.ExitCode &&
         a.Stop == b.Stop && a.Console == b.Console && a.ConsoleCut == b.ConsoleCut &&
         a.GradeFileThere == b.GradeFileThere && a.GradeFileSize == b.GradeFileSize &&
         a.GradeFileSha256 == b.GradeFileSha256;
}

}  // namespace
}  // namespace grader::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grader;
  // The scratch directory stands as the output directory of a task T.
  const std::filesystem::path out = fuzz::ScratchDirectory();
  std::filesystem::create_directories(out / "runs" / "T");
  fuzz::WriteBytesTo(out / "runs" / "T" / "record.json",
                     std::string_view(reinterpret_cast<const char*>(data), size));
  std::string error;
  const tool::RunRecordDirectory records = tool::OpenRunRecords(out, "T");
  const std::optional<tool::RunRecord> record = tool::ReadRunRecord(records, "record", error);
  if (!record) fuzz::Fail("a file that is there read as no record at all");
  if (!error.empty()) return 0;
  if (std::string_view(reinterpret_cast<const char*>(data), size).find('\0') !=
      std::string_view::npos) {
    fuzz::Fail("accepted a record with a NUL byte");
  }
  if (!tool::WriteRunRecord(out, "T", "again", *record, error))
    fuzz::Fail("an accepted record cannot be written");
  const std::optional<tool::RunRecord> again = tool::ReadRunRecord(records, "again", error);
  if (!again || !error.empty()) fuzz::Fail("a record written back is refused");
  if (!fuzz::Same(*record, *again)) fuzz::Fail("a record written back reads otherwise");
  return 0;
}
