/*
 * Turns the options of the check subcommand into one run of the data check and an exit code. The
 * parser's callback calls RunCheck, which tests the directory, settles the task names, makes the
 * copy with CR LF line ends if one is asked for, and only then checks and prints. A step that
 * fails before the check ends the run through CannotCheck with a reason on stderr, while the
 * report goes to stdout.
 */
#include "tool/check/command.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tool/check/fix.h"
#include "tool/contest/grader_location.h"
#include "tool/contest/usage.h"
#include "tool/data/data_dir.h"
#include "tool/data/findings.h"
#include "tool/system/scratch_dir.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace fs = std::filesystem;
namespace {

// The command-line parser fills these fields through the references given to it in
// AddCheckCommand. An empty FixOut means that the data directory is checked in place.
struct CheckOptions {
  std::string DataDir;
  std::vector<std::string> Tasks;  // the placed ones when none is named
  std::string FixOut;
  bool Json = false;
  bool WarningsAreErrors = false;
};

int CannotCheck(const std::string& reason) {
  std::fprintf(stderr, "gradkit check: %s\n", reason.c_str());
  return ExitUsage;
}

// Both filesystem calls take an error code, so a failure ends up in `reason` and not in an
// exception.
bool Readable(const fs::path& dataDir, std::string& reason) {
  std::error_code code;
  if (!fs::is_directory(dataDir, code)) {
    reason = fmt::format("{} is not a directory", dataDir.string());
    return false;
  }
  // A directory can exist and still refuse to be listed, so it is opened once here; the listing
  // itself is not used.
  fs::directory_iterator listing(dataDir, code);
  if (code) {
    reason = fmt::format("cannot read {}: {}", dataDir.string(), code.message());
    return false;
  }
  return true;
}

// The tasks whose grader is placed in the data directory as this grader.
bool TasksToCheck(const CheckOptions& options, std::vector<std::string>& tasks,
                  std::string& reason) {
  // Names given with --task are taken as they stand, so they also work where no grader is beside
  // gradkit.
  if (!options.Tasks.empty()) {
    tasks = options.Tasks;
    return true;
  }
  const auto grader = GraderBesideGradkit();
  if (!grader) {
    reason = "no grader beside gradkit to find the placed tasks by; name them with --task";
    return false;
  }
  tasks = PlacedTasks(options.DataDir, *grader);
  if (tasks.empty()) {
    reason = fmt::format(
        "no <task>.exe in {} is this grader; name the tasks with --task, or place the grader "
        "with gradkit place {} --task NAME",
        ShownText(options.DataDir), ShownText(options.DataDir));
    return false;
  }
  return true;
}

int RunCheck(const CheckOptions& options) {
  std::string reason;
  if (!Readable(options.DataDir, reason)) return CannotCheck(reason);
  std::vector<std::string> tasks;
  if (!TasksToCheck(options, tasks, reason)) return CannotCheck(reason);
  fs::path checked = options.DataDir;
  CheckReport copied;  // what the copy did with entries it could not copy as they are
  if (!options.FixOut.empty()) {
    if (!WriteFixedCopy(options.DataDir, options.FixOut, copied, reason)) {
      return CannotCheck(reason);
    }
    // The tasks were looked up in the original directory, but from here on the copy is what gets
    // checked.
    checked = options.FixOut;
  }
  const ScratchDir scratch("gradkit-check");  // for the junk outputs
  if (scratch.Path().empty()) return CannotCheck("cannot create a temporary directory");

  CheckReport report = CheckDataDir(checked, tasks, scratch.Path());
  // The copy's findings are merged before WarningsAsErrors runs, so --werror covers them too, and
  // the exit code is taken from the merged report.
  report.Findings.insert(report.Findings.begin(), copied.Findings.begin(), copied.Findings.end());
  if (options.WarningsAreErrors) WarningsAsErrors(report);
  const std::string out = options.Json ? FormatJson(report) : FormatPlain(report);
  // Written by length, so a percent sign in a finding is not read as a format.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return CheckExitCode(report);
}

}  // namespace

void AddCheckCommand(CLI::App& app, int& exitCode) {
  CLI::App* check = app.add_subcommand("check", "check the contest data before the contest");
  // The callback runs after this function has returned, so it shares ownership of the options.
  // `exitCode` is held by reference and must outlive the parsing.
  auto options = std::make_shared<CheckOptions>();
  check->add_option("DATA_DIR", options->DataDir, "the directory with verseny.dat and the tests")
      ->required();
  check->add_option("--task", options->Tasks,
                    "check this task, matched as the grader does (repeatable; default: every "
                    "task whose <task>.exe is this grader)");
  check->add_flag("--json", options->Json, "print one JSON document instead of lines");
  check->add_flag("--werror", options->WarningsAreErrors, "count warnings as errors");
  check->add_option("--fix-line-ends", options->FixOut,
                    "write a copy with CR LF line ends into this new or empty directory and "
                    "check the copy");
  check->callback([options, &exitCode] { exitCode = RunCheck(*options); });
}

}  // namespace grader::tool
