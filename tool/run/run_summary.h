// What gradkit run says while and after it runs: a progress line on a
// terminal, a line for each finished job elsewhere, and at the end how the
// runs of each contestant and task ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tool/records/execution_record.h"

namespace grader::tool {

// How one job's runs ended: one line for each way, with its tests.
struct JobEnding {
  std::string Contestant;  // as the job list shows it
  std::string Task;
  std::vector<std::string> Lines;  // "every test: exit 0", "tests d, e: killed for ..."
  bool Clean = false;              // every test ran and exited with 0, and nothing to tell
};

// `record` is the job's execution record when its program was run at all;
// `failure` why it could not be run whole, empty when it was.
JobEnding EndingOf(const std::string& contestant, const std::string& task,
                   const std::optional<ExecutionRecord>& record, const std::string& failure);

// The summary, for standard output: every job, or with `quiet` only those
// that are not clean.
void WriteRunSummary(const std::vector<JobEnding>& endings, bool quiet, std::ostream& out);

// The progress of a run, shared by its workers: on a terminal one line
// redrawn (jobs and tests done, the tests running, the time left), else
// one line for each finished job; nothing with `quiet`.
class RunProgress {
 public:
  RunProgress(std::size_t jobs, std::size_t tests, bool terminal, bool quiet, std::ostream& err);

  // The worker `worker` starts test `id` of the job named `job`.
  void TestStarted(int worker, const std::string& job, const std::string& id);
  void TestDone();
  // A job finished, having run `tests` of its task's `taskTests` tests.
  void JobDone(int worker, const JobEnding& ending, std::size_t tests, std::size_t taskTests);
  void Show();   // redraws the line on a terminal, at most a few times a second
  void Clear();  // takes the line away, before the summary

 private:
  void DrawLocked(bool now);

  std::mutex mutex_;
  std::size_t jobs_;
  std::size_t tests_;
  std::size_t jobsDone_ = 0;
  std::size_t testsDone_ = 0;
  bool terminal_;
  bool quiet_;
  bool drawn_ = false;
  std::ostream& err_;
  std::map<int, std::string> running_;  // by worker: "dora MACSKA test 5"
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawnAt_;
};

}  // namespace grader::tool
