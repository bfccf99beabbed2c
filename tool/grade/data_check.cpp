/*
 * Runs the data check for the tasks that this gradkit's own grader serves, and turns its findings
 * into lines. CheckDataBeforeGrading collects them without printing, so that the caller can also
 * put them in the report; PrintDataCheck writes them out with a count. An empty list means nothing
 * to tell, which includes the case that no check was run.
 */
#include "tool/grade/data_check.h"

#include <fmt/format.h>

#include "tool/contest/grader_location.h"
#include "tool/data/data_dir.h"
#include "tool/data/findings.h"
#include "tool/system/scratch_dir.h"
#include "tool/text/shown_text.h"

namespace grader::tool {

std::vector<DataCheckLine> CheckDataBeforeGrading(const std::filesystem::path& dataDir,
                                                  const std::vector<const ContestTask*>& tasks) {
  std::vector<DataCheckLine> lines;
  const auto grader = GraderBesideGradkit();
  if (!grader) return lines;
  std::vector<std::string> ours;  // another task's grader reads other data
  for (const ContestTask* task : tasks) {
    if (task->Placed && IsSameGrader(task->Grader, *grader)) ours.push_back(task->Name);
  }
  if (ours.empty()) return lines;
  const ScratchDir scratch("gradkit-grade");  // for the copies that line ends are judged by
  if (scratch.Path().empty()) {
    // False marks a warning: a check that cannot run does not count as an error in the data.
    lines.push_back({false, "the data is not checked: no temporary directory can be made for it"});
    return lines;
  }
  const CheckReport report = CheckDataDir(dataDir, ours, scratch.Path(), CheckDepth::BeforeGrading);
  for (const Finding& finding : report.Findings) {
    // Notes are dropped here, so a line that is not an error is a warning. PrintDataCheck relies
    // on this when it subtracts: 5 lines with 2 errors make 3 warnings.
    if (finding.Level == Severity::Note) continue;
    lines.push_back({finding.Level == Severity::Error, FindingLine(finding)});
  }
  return lines;
}

void PrintDataCheck(const std::vector<DataCheckLine>& lines, const std::filesystem::path& dataDir,
                    std::string_view command, std::ostream& err) {
  if (lines.empty()) return;
  int errors = 0;
  for (const DataCheckLine& line : lines) {
    err << "gradkit " << command << ": " << line.Text << "\n";
    errors += line.Error ? 1 : 0;
  }
  const int warnings = static_cast<int>(lines.size()) - errors;
  const std::string data = ShownText(dataDir.string());
  err << fmt::format(
      "gradkit {}: the check of {} finds {} error{} and {} warning{} (gradkit check "
      "{} tells more)\n",
      command, data, errors, errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s", data);
}

}  // namespace grader::tool
