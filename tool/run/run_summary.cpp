/*
 * Turns execution records into short lines that tell how runs ended, and reports progress while
 * they go on. EndingOf folds one job's record into a JobEnding, whose lines serve both the final
 * summary and, off a terminal, the line JobDone prints. RunProgress guards its counts and its map
 * of running tests with one mutex, which its public methods take before they touch them. The
 * counts add up when TestDone comes once for each test run and JobDone once for each job.
 */
#include "tool/run/run_summary.h"

#include <fmt/format.h>

#include <algorithm>

#include "tool/records/run_ending.h"
#include "tool/system/process.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

constexpr auto RedrawEvery = std::chrono::milliseconds(200);

// A test: its number from 1 and its id in file names.
using TestName = std::pair<int, std::string>;

// "every test", "test 3", or "tests 1 to c, e": three or more tests in a
// row as a range.
std::string Which(const std::vector<TestName>& tests, std::size_t all) {
  if (tests.size() == all) return "every test";
  std::string which = tests.size() == 1 ? "test" : "tests";
  for (std::size_t first = 0; first < tests.size();) {
    std::size_t last = first;
    while (last + 1 < tests.size() && tests[last + 1].first == tests[last].first + 1) ++last;
    // Two neighbours make no range: tests 1, 2, 3, 5, 6 give "tests 1 to 3, 5, 6". Neighbours are
    // found by number, but the ids are printed.
    if (last - first < 2) last = first;
    which += (first == 0 ? " " : ", ") + tests[first].second;
    if (last != first) which += " to " + tests[last].second;
    first = last + 1;
  }
  return which;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : "; ") + line;
  return joined;
}

std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t shown = ShownWidth(text);
  // The widths are unsigned, so without the check a text wider than its column would ask for a
  // huge padding.
  return text + std::string(width > shown ? width - shown : 0, ' ');
}

}  // namespace

JobEnding EndingOf(const std::string& contestant, const std::string& task,
                   const std::optional<ExecutionRecord>& record, const std::string& failure) {
  JobEnding ending;
  ending.Contestant = contestant;
  ending.Task = ShownText(task);
  if (!record) {
    // Without a record, an empty failure is taken as a missing program.
    ending.Lines.emplace_back(failure.empty() ? "no program (" + ending.Task + ".exe)" : "not run");
    return ending;
  }
  // The map sorts by text, so this keeps the order of first sight: with tests 1 and 3 ending alike
  // and 2 otherwise, the line of 1 and 3 comes first.
  std::vector<std::string> order;
  std::map<std::string, std::vector<TestName>> tests;
  bool clean = record->Complete && failure.empty();
  for (ExecutionTest test : record->Tests) {
    // The words read the record as it is written: its streams in their shown form.
    test.Stdout = ShownText(test.Stdout);
    test.Stderr = ShownText(test.Stderr);
    const std::string reason = RunReason(test, *record, ReasonDetail::Grouped);
    // One test with another exit or with a reason makes the whole job unclean, even if that test
    // exited with 0.
    clean = clean && ExitedZero(test) && reason.empty();
    std::string text = RunEnding(test, *record);
    if (!reason.empty()) text += ": " + reason;
    if (tests.find(text) == tests.end()) order.push_back(text);
    tests[text].emplace_back(test.Test, ShownText(test.Id));
  }
  for (const std::string& text : order) {
    ending.Lines.push_back(Which(tests[text], record->Tests.size()) + ": " + ShownAgain(text));
  }
  if (!record->Complete || !failure.empty()) {
    ending.Lines.emplace_back(record->Tests.empty() ? "not run" : "the other tests not run");
  }
  ending.Clean = clean;
  return ending;
}

void WriteRunSummary(const std::vector<JobEnding>& endings, bool quiet, std::ostream& out) {
  std::size_t contestantWidth = 0;
  std::size_t taskWidth = 0;
  std::size_t shown = 0;
  // Only jobs that will be printed are measured, so a hidden long name widens no column; the
  // printing loop must skip by the same condition.
  for (const JobEnding& ending : endings) {
    if (quiet && ending.Clean) continue;
    ++shown;
    contestantWidth = std::max(contestantWidth, ShownWidth(ending.Contestant));
    taskWidth = std::max(taskWidth, ShownWidth(ending.Task));
  }
  // With jobs present, this is reached only when quiet hides them all as clean.
  if (shown == 0) {
    out << (endings.empty() ? "How the runs ended: no job was run\n"
                            : "How the runs ended: every test of every job: exit 0\n");
    return;
  }
  out << (quiet && shown < endings.size()
              ? "How the runs ended, of the jobs with a test that did not end in exit 0:\n"
              : "How the runs ended:\n");
  for (const JobEnding& ending : endings) {
    if (quiet && ending.Clean) continue;
    for (const std::string& line : ending.Lines) {
      out << "  " << Padded(ending.Contestant, contestantWidth) << "  "
          << Padded(ending.Task, taskWidth) << "  " << line << "\n";
    }
  }
}

// drawnAt_ is set from start_, so start_ must stay declared before it in the class.
RunProgress::RunProgress(std::size_t jobs, std::size_t tests, bool terminal, bool quiet,
                         std::ostream& err)
    : jobs_(jobs),
      tests_(tests),
      terminal_(terminal),
      quiet_(quiet),
      err_(err),
      start_(std::chrono::steady_clock::now()),
      drawnAt_(start_) {}

void RunProgress::TestStarted(int worker, const std::string& job, const std::string& id) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // This replaces the worker's previous test, which TestDone leaves in the map.
  running_[worker] = job + " test " + id;
  DrawLocked(false);
}

void RunProgress::TestDone() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++testsDone_;
  DrawLocked(false);
}

// A job that ran 4 of 10 tests adds the other 6 here, as TestDone counted the 4. The draw is
// forced, so a finished job shows at once.
void RunProgress::JobDone(int worker, const JobEnding& ending, std::size_t tests,
                          std::size_t taskTests) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++jobsDone_;
  // The tests a job did not run are done with it, for the time left.
  testsDone_ += taskTests > tests ? taskTests - tests : 0;
  running_.erase(worker);
  if (!quiet_ && !terminal_) {
    err_ << fmt::format("gradkit run: {} of {}: {} {}: {}\n", jobsDone_, jobs_, ending.Contestant,
                        ending.Task, Joined(ending.Lines))
         << std::flush;
  }
  DrawLocked(true);
}

void RunProgress::Show() {
  const std::lock_guard<std::mutex> lock(mutex_);
  DrawLocked(false);
}

void RunProgress::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!drawn_) return;
  const auto width = static_cast<std::size_t>(std::max(TerminalColumns() - 1, 10));
  err_ << "\r" << std::string(width, ' ') << "\r" << std::flush;
  // The next draw then need not wait for the interval.
  drawn_ = false;
}

// The caller holds mutex_, which is not recursive, so this must not lock it.
void RunProgress::DrawLocked(bool now) {
  if (quiet_ || !terminal_) return;
  const auto time = std::chrono::steady_clock::now();
  // A skipped draw loses nothing, since the counts are kept for the next one.
  if (!now && drawn_ && time - drawnAt_ < RedrawEvery) return;
  drawnAt_ = time;
  drawn_ = true;
  const double elapsed = std::chrono::duration<double>(time - start_).count();
  std::string line = fmt::format("ran {} of {} jobs, {} of {} tests", jobsDone_, jobs_,
                                 std::min(testsDone_, tests_), tests_);
  // The bounds prevent a division by zero and an unsigned wrap. With 20 of 80 tests done in 30 s,
  // 1.5 s each for 60 more gives 90 s.
  if (testsDone_ > 0 && testsDone_ < tests_) {
    line += fmt::format(", about {:.0f} s left", elapsed / static_cast<double>(testsDone_) *
                                                     static_cast<double>(tests_ - testsDone_));
  }
  std::string running;
  for (const auto& [worker, test] : running_) running += (running.empty() ? "" : ", ") + test;
  if (!running.empty()) line += "; running " + running;
  // The floor of 10 is applied before the cast, so a tiny or zero column count cannot become a
  // huge width.
  const auto width = static_cast<std::size_t>(std::max(TerminalColumns() - 1, 10));
  // Cut to the terminal's width on a character's first byte, so that the
  // line never wraps and \r always returns to its start.
  std::size_t cut = 0;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < line.size() && characters < width; ++at) {
    // UTF-8 continuation bytes, 10 in their top bits, are not counted: a two-byte letter is one
    // character.
    if ((static_cast<unsigned char>(line[at]) & 0xC0) != 0x80) ++characters;
    cut = at + 1;
  }
  while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
  line.resize(cut);
  // The spaces cover what a longer earlier line left behind.
  err_ << "\r" << line << std::string(width > characters ? width - characters : 0, ' ')
       << std::flush;
}

}  // namespace grader::tool
