// The output directory OUT: the run records in OUT/runs/<task>/, the report
// in OUT/report/ and the report before it in OUT/previous/. OUT itself is
// taken as named; every part inside it is reached from a handle of OUT and
// never through a symbolic link. Files are written whole under a temporary
// name and renamed into place; the
// report is built in a directory of its own beside OUT/report/ and swapped
// in whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tool/system/directory_files.h"

namespace grader::tool {

// Opens OUT/<parts>..., each part as a directory that is not a symbolic
// link, making the missing ones when `create`. False with `error` set; with
// `missing` set too when a part is not there and `create` is false.
bool OpenOutDirectory(const std::filesystem::path& out, const std::vector<std::string>& parts,
                      bool create, DirectoryHandle& handle, std::string& error,
                      bool* missing = nullptr);

// The bytes of the regular file `name` in `directory`, at most `limit`;
// nullopt when it is not there (`error` empty) or cannot be read (`error`
// set: a symbolic link, not a regular file, too large, a name too long).
std::optional<std::string> ReadOutFile(int directory, const std::string& name, std::size_t limit,
                                       std::string& error);

// Makes OUT and OUT/runs and writes a file in each, before anything is run.
bool CheckOutWritable(const std::filesystem::path& out, std::string& error);

// Removes the temporary files and directories that a stopped run of this
// tool left in OUT, OUT/report and OUT/runs/<task>.
void RemoveLeftovers(const std::filesystem::path& out);

// A file of the report: its bytes are its pieces one after another.
struct ReportFile {
  std::string Name;
  std::vector<std::string> Pieces;
};

// Writes the report's files, by name, into a new directory beside
// OUT/report and swaps it in; the report there before becomes
// OUT/previous. SIGINT, SIGTERM and SIGHUP meanwhile leave the report as it
// was (or the new one whole, once swapped in), and then end the tool.
bool PublishReport(const std::filesystem::path& out, const std::vector<ReportFile>& files,
                   std::string& error);

// Puts a banner on OUT/report's page saying that it is older than some run
// records (once); the CSV and JSON files are left as they are.
void MarkReportStale(const std::filesystem::path& out);

// The words of that banner, also the first line of a ranking printed stale.
inline constexpr std::string_view StaleReportText =
    "This report is older than some run records: run gradkit report to bring it up to date.";

// What OUT/runs holds now, to tell whether run records changed meanwhile.
std::vector<std::string> RunRecordsState(const std::filesystem::path& out);

}  // namespace grader::tool
