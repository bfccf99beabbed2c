// The box's own start told apart from the program's. The box's first
// process is a small launcher of ours: it reports on a descriptor it was
// given and waits; the tool then reads the processor time the box has used
// so far and lets it go; it closes the descriptor and execs the program. So
// what bubblewrap and the launcher used is the box's, and everything from
// the program's exec on (its dynamic loader too) is the program's. The
// report comes before any code of the contestant's runs, and the descriptor
// is gone once it does, so a program cannot move its own start.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace grader::tool {

// The launcher's report and the tool's answer, one byte each.
constexpr char LauncherReady = 'r';
constexpr char LauncherGo = 'g';

// Where the launcher lies in the box, and the descriptor it reports on
// there (the one after bubblewrap's information descriptor) and without the
// sandbox (the first one passed).
constexpr const char* LauncherInBox = "/.box-start";
constexpr int LauncherDescriptorInBox = 4;
constexpr int LauncherDescriptorOutside = 3;

// The launcher beside the running gradkit: installed as lib/gradkit/box-start
// of gradkit's prefix, or built as tool/sandbox/box-start beside the build's
// tool/gradkit. Its bytes, or why it cannot be had.
bool ReadLauncher(std::string& bytes, std::string& error);

// Writes the launcher's bytes as a new program file at `path` (mode 0555).
bool PlaceLauncher(const std::string& bytes, const std::string& path);

// The command that starts `program` (with `arguments`) through the launcher
// at `launcher`, which reports on `descriptor`; the program alone when
// `launcher` is empty.
std::vector<std::string> LauncherCommand(const std::string& launcher, int descriptor,
                                         const std::string& program,
                                         const std::vector<std::string>& arguments);

// The tool's side of one launcher's report.
struct LauncherReport {
  int Handle = -1;       // the tool's end, polled for the report
  int LauncherEnd = -1;  // passed to the box; the tool closes it once the box is started
  std::optional<double> BoxSeconds;  // the box's processor time when the program was let go
};

// A connected pair of descriptors, both closed at exec unless passed.
bool OpenLauncherReport(LauncherReport& report);

// Reads the launcher's report if it has come: then `measure` is taken as the
// box's own time, and only after that is the launcher let go. The tool's end
// is closed then (and when the launcher ended without a report, or sent
// anything else), so nothing more is ever read from the box.
void AnswerLauncher(LauncherReport& report, const std::function<double()>& measure);

void CloseLauncherReport(LauncherReport& report);

// The program's share of `boxSeconds`, the whole box's processor time, when
// `startSeconds` of it came before the program's exec.
double ProgramSeconds(double boxSeconds, double startSeconds);

// The processor time so far of the process `root` and of every live process
// below it, each thread's exactly (the scheduler's run time, in nanoseconds);
// children they reaped are not counted. 0 when it is gone.
double ProcessTreeRunSeconds(pid_t root);

}  // namespace grader::tool
