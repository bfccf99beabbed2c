/*
 * Grades the chosen pairs of contestant and task in parallel grader processes, then builds,
 * publishes and prints the report. GradeContest sets aside jobs whose execution check speaks
 * against them and launches graders for the rest; the outcomes pass through RecordWriter's queue
 * to one thread that writes run records and judges. Results sit in vectors indexed by job, which
 * the main thread reads after that thread has been joined. ReportContest also serves the report
 * command, and receives results already judged here through its last argument.
 */
#include "tool/grade/grade_contest.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "files/text.h"
#include "tool/contest/job_list.h"
#include "tool/grade/data_check.h"
#include "tool/records/sha256.h"
#include "tool/report/execution_check.h"
#include "tool/report/job_check.h"
#include "tool/report/out_dir.h"
#include "tool/report/report.h"
#include "tool/report/report_files.h"
#include "tool/report/run_record.h"
#include "tool/system/process.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

// Draws a status line that rewrites itself in place. Done is called on the writer thread and Show
// from elsewhere, so the counters and the drawing share one lock, which ShowLocked expects to be
// held.
class Progress {
 public:
  Progress(std::size_t total, std::ostream& err)
      : total_(total),
        err_(err),
        shown_(StandardErrorIsTerminal()),
        colour_(std::getenv("NO_COLOR") == nullptr || *std::getenv("NO_COLOR") == '\0'),
        start_(std::chrono::steady_clock::now()) {}

  void Done(bool failed) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (failed) ++failures_;
    ShowLocked();
  }

  void Show() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ShowLocked();
  }

  void Clear() {
    if (!shown_) return;
    const auto width = static_cast<std::size_t>(std::max(TerminalColumns() - 1, 10));
    err_ << "\r" << std::string(width, ' ') << "\r" << std::flush;
  }

 private:
  void ShowLocked() {
    if (!shown_) return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string left = "";
    // The estimate uses the average pace so far: 3 of 10 done after 3 s give 3 / 3 * 7, about 7 s
    // left. It needs one finished job to divide by.
    if (done_ > 0 && done_ < total_) {
      left = fmt::format(", about {:.0f} s left", elapsed / static_cast<double>(done_) *
                                                      static_cast<double>(total_ - done_));
    }
    const std::string failures = fmt::format("{} failed", failures_);
    const std::string shownFailures =
        colour_ && failures_ > 0 ? "\x1b[31m" + failures + "\x1b[0m" : failures;
    // Measured without the colour codes, which take bytes but no columns. The padding wipes what a
    // longer earlier line left behind: at a width of 79, "graded 3 of 10, 0 failed, about 7 s
    // left" has 40 characters and gets 39 spaces.
    const std::string plain = fmt::format("graded {} of {}, {}{}", done_, total_, failures, left);
    const auto width = static_cast<std::size_t>(std::max(TerminalColumns() - 1, 10));
    const std::string padding(width > plain.size() ? width - plain.size() : 0, ' ');
    err_ << "\r" << fmt::format("graded {} of {}, {}{}", done_, total_, shownFailures, left)
         << padding << std::flush;
  }

  std::mutex mutex_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::size_t failures_ = 0;
  std::ostream& err_;
  bool shown_;
  bool colour_;
  std::chrono::steady_clock::time_point start_;
};

// Writes the run records and judges the finished runs on a thread of its
// own, in the order the runs end, so that starting the next grader never
// waits for the disk. The destructor waits for the last one.
class RecordWriter {
 public:
  using Handler = std::function<void(std::size_t, ProcessOutcome&&)>;

  explicit RecordWriter(Handler handler)
      : handler_(std::move(handler)), thread_(HelperThread([this] { Work(); })) {}
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  ~RecordWriter() {
    {
      // Set under the lock, or the worker could test the condition, miss the change and sleep
      // through the notification, and join would never return.
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }

  void Add(std::size_t index, ProcessOutcome&& outcome) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.emplace_back(index, std::move(outcome));
    }
    ready_.notify_one();
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      // The queue is empty here only after closing, so outcomes still queued when the destructor
      // starts are handled before the thread ends.
      if (queue_.empty()) return;
      auto [index, outcome] = std::move(queue_.front());
      queue_.pop_front();
      // Released while the handler writes and judges, so that Add need not wait for it. The item
      // was moved out and popped first, as the queue may change meanwhile.
      lock.unlock();
      handler_(index, std::move(outcome));
      lock.lock();
    }
  }

  Handler handler_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<std::size_t, ProcessOutcome>> queue_;
  bool closed_ = false;
  std::thread thread_;  // last: it starts working once the rest is ready
};

}  // namespace

int GradeContest(const GradeOptions& options, std::ostream& out, std::ostream& err) {
  ContestTasks contest;
  std::vector<const ContestTask*> tasks;
  if (!ReadChosenTasks(options.Paths.Data, options.Tasks, true, "grade", contest, tasks, err))
    return ExitNothingGraded;
  std::vector<const ContestTask*> elsewhere;
  if (!options.GradedElsewhere.empty() &&
      !ChosenTasks(contest, options.GradedElsewhere, false, "grade", elsewhere, err)) {
    return ExitNothingGraded;
  }
  if (tasks.empty()) {
    err << fmt::format("gradkit grade: no grader is placed in {} (as <task>.exe)\n",
                       ShownText(options.Paths.Data.string()));
    return ExitNothingGraded;
  }
  const ContestantList contestants = ListContestants(options.Paths.Contestants);
  if (!contestants.Read) {
    err << "gradkit grade: " << contestants.Error << "\n";
    return ExitNothingGraded;
  }
  if (!options.List) {
    for (const std::string& note : contestants.Notes)
      err << "gradkit grade: note: " << note << "\n";
  }

  std::vector<ContestJob> jobs = AllJobs(contestants, tasks);
  // Listing comes before PickJobs and before anything is written, so it shows the jobs of all
  // chosen tasks whatever One and Part say.
  if (options.List) {
    ListJobs(jobs, out);
    return ExitGraded;
  }
  if (!PickJobs({false, options.One, options.Part}, "grade", jobs, err)) return ExitNothingGraded;

  // Before any grader runs: OUT must take the records, what a stopped run
  // left is cleared (unless other hosts may be writing there now), and the
  // report there is marked as older than the records to come.
  std::string outError;
  if (!CheckOutWritable(options.Paths.Out, outError)) {
    err << "gradkit grade: " << outError << "\n";
    return ExitNothingGraded;
  }
  if (!options.One && !options.Part) RemoveLeftovers(options.Paths.Out);
  MarkReportStale(options.Paths.Out);

  // What is wrong with the data is said before any grader runs on it.
  const std::vector<DataCheckLine> dataCheck = CheckDataBeforeGrading(options.Paths.Data, tasks);
  PrintDataCheck(dataCheck, options.Paths.Data, "grade", err);

  // These run parallel to jobs and have their full size from the start, so the writer thread fills
  // elements without moving others. An empty failure text means the job did not fail.
  std::vector<std::string> failures(jobs.size());
  std::vector<TaskResult> judged(jobs.size());
  std::vector<ExecutionCheck> executions(jobs.size());
  std::vector<std::string> recordDigests(jobs.size());
  std::vector<std::size_t> launched;  // the jobs whose grader runs, by their index in `jobs`
  // Each task's execution records are reached from one handle.
  std::map<const ContestTask*, std::pair<DirectoryHandle, bool>> executionRecords;
  std::vector<const ContestTask*> outputsElsewhere;
  if (!options.OutputsElsewhere.empty() &&
      !ChosenTasks(contest, options.OutputsElsewhere, false, "grade", outputsElsewhere, err)) {
    return ExitNothingGraded;
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // try_emplace inserts for the first job of a task and finds the entry for later ones, so the
    // records are opened once per task. The flag beside the handle is true when runs are recorded
    // here and the task is not named in OutputsElsewhere.
    const auto [records, fresh] = executionRecords.try_emplace(jobs[i].Task);
    if (fresh) {
      records->second.first = OpenExecutionRecords(options.Paths.Out, jobs[i].Task->Name);
      records->second.second = std::find(outputsElsewhere.begin(), outputsElsewhere.end(),
                                         jobs[i].Task) == outputsElsewhere.end() &&
                               RunsRecordedHere(records->second.first.Get());
    }
    JobCheck job = CheckJob(records->second.first.Get(), options.Paths, *jobs[i].Task, *jobs[i].Who,
                            records->second.second);
    executions[i] = std::move(job.Check);
    // Kept for StillAsChecked, which is given it once the grader has ended, to notice a newer run.
    recordDigests[i] = std::move(job.RecordDigest);
    // An empty Run means the check found nothing against grading. Otherwise no grader is started,
    // and the job gets its result and failure text at once.
    if (executions[i].Run.empty()) {
      launched.push_back(i);
    } else {
      judged[i] = UntrustedRun(executions[i]);
      failures[i] = judged[i].Problem;
    }
  }
  std::vector<ProcessLaunch> launches;
  // Launches follow launched, not jobs: if job 1 of 0 to 3 was set aside, launched is 0, 2, 3 and
  // launch 1 is job 2. The handler maps the position back.
  for (const std::size_t i : launched) {
    const ContestJob& job = jobs[i];
    ProcessLaunch launch;
    launch.Argv = {job.Task->Grader};
    launch.Directory = job.Who->Directory;
    launch.TimeoutSeconds = options.TimeoutSeconds;
    launches.push_back(std::move(launch));
  }
  Progress progress(launched.size(), err);
  progress.Show();
  {
    // The enclosing block ends with the writer's destructor, which waits until the queue is
    // drained. The code after it depends on that, as it reads judged and failures without a lock.
    RecordWriter writer([&](std::size_t launch, ProcessOutcome&& outcome) {
      const std::size_t index = launched[launch];
      const ContestJob& job = jobs[index];
      // A run of the job started while its grader ran: what was graded is gone.
      if (!StillAsChecked(executionRecords.at(job.Task).first.Get(), *job.Who,
                          recordDigests[index])) {
        ExecutionCheck rerun;
        rerun.Run = "run incomplete";
        rerun.Problems.push_back("the program was run again while it was graded");
        judged[index] = UntrustedRun(rerun);
        failures[index] = judged[index].Problem;
        progress.Done(true);
        return;
      }
      RunRecord record =
          MakeRunRecord(job.Who->Name, job.Task->Name, options.TimeoutSeconds, outcome);
      // Read once, so that the size and hash in the record and the judgement below rest on the
      // same bytes even if the file changes on disk meanwhile.
      const ContestantFile gradeFile = ReadGradeFileOf(*job.Task, *job.Who);
      if (gradeFile.Found && gradeFile.Problem.empty()) {
        record.GradeFileThere = true;
        record.GradeFileSize = gradeFile.Bytes.size();
        record.GradeFileSha256 = Sha256Hex(gradeFile.Bytes);
      }
      std::string error;
      if (!WriteRunRecord(options.Paths.Out, job.Task->Name, job.Who->Name, record, error)) {
        failures[index] = "the run record cannot be written: " + error;
      } else {
        // Judged now, as the report would judge it from the files.
        judged[index] = JudgeTask(*job.Task, *job.Who, record, false, &gradeFile);
        judged[index].RunEnds = executions[index].Ends;
        // Copied before MarkCompileError gets the result, so a compile error does not make the job
        // count as failed.
        failures[index] = judged[index].Problem;
        // The contestant's outcome, not a failure of grading.
        MarkCompileError(judged[index], executions[index]);
      }
      progress.Done(!failures[index].empty());
    });
    // The first callback just queues the outcome, leaving disk work to the writer thread. The
    // second redraws the status line, so that the estimate can move on between finished jobs.
    RunProcesses(
        launches, options.Jobs,
        [&](std::size_t index, ProcessOutcome&& outcome) { writer.Add(index, std::move(outcome)); },
        [&] { progress.Show(); });
  }
  progress.Clear();

  int code = ExitGraded;
  // With One or Part set no report is made, since this run holds results for a share of the jobs.
  if (!options.One && !options.Part) {
    KnownResults known;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      // A failed job's result is passed on if it is marked as recorded; the rest are left out of
      // known. The results are moved away here, while failures stays for the list below.
      if (failures[i].empty() || judged[i].Recorded) {
        known[{jobs[i].Task->Name, jobs[i].Who->Name}] = std::move(judged[i]);
      }
    }
    ReportOptions report{options.Paths,
                         options.Excel,
                         options.Title,
                         options.GradedElsewhere,
                         {},
                         options.OutputsElsewhere,
                         &dataCheck};
    for (const ContestTask* task : tasks) report.Named.push_back(task->Name);
    // ReportContest returns 1 for a report with problems, which is still a published report, so
    // that becomes ExitGraded. Failed runs are added to the code below, where a missing report
    // outranks them.
    code = ReportContest(report, out, err, &known) == ExitNothingGraded ? ExitNothingGraded
                                                                        : ExitGraded;
  }
  bool anyFailed = false;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (failures[i].empty()) continue;
    if (!anyFailed) err << "gradkit grade: runs that failed:\n";
    anyFailed = true;
    err << fmt::format("  {}\t{}: {}\n", ListedName(jobs[i].Who->Name), jobs[i].Task->Name,
                       ShownText(failures[i]));
  }
  if (anyFailed && code != ExitNothingGraded) code = ExitSomeFailed;
  return code;
}

// A null known means that the report command called. In that case the data check is usually not
// passed either, and is run and printed here for the tasks of the report.
int ReportContest(const ReportOptions& options, std::ostream& out, std::ostream& err,
                  const KnownResults* known) {
  const ContestPaths& paths = options.Paths;
  const ContestTasks contest = ReadContestTasks(paths.Data);
  if (!contest.Read) {
    err << "gradkit report: " << contest.Error << "\n";
    return ExitNothingGraded;
  }
  ReportChoice choice;
  choice.Named = options.Named;
  std::vector<const ContestTask*> elsewhere;
  if (!options.GradedElsewhere.empty() &&
      !ChosenTasks(contest, options.GradedElsewhere, false, "report", elsewhere, err)) {
    return ExitNothingGraded;
  }
  for (const ContestTask* task : elsewhere) choice.GradedElsewhere.push_back(task->Name);
  std::vector<const ContestTask*> outputsElsewhere;
  if (!options.OutputsElsewhere.empty() &&
      !ChosenTasks(contest, options.OutputsElsewhere, false, "report", outputsElsewhere, err)) {
    return ExitNothingGraded;
  }
  for (const ContestTask* task : outputsElsewhere) choice.OutputsElsewhere.push_back(task->Name);
  const ContestantList contestants = ListContestants(paths.Contestants);
  if (!contestants.Read) {
    err << "gradkit report: " << contestants.Error << "\n";
    return ExitNothingGraded;
  }
  RemoveLeftovers(paths.Out);
  // Taken before BuildReport reads the records, so that one written from here until publishing is
  // done shows as a difference and marks the report stale. Taken later, it could miss a record
  // that arrived during the reading.
  const std::vector<std::string> recordsBefore = RunRecordsState(paths.Out);
  Report report = BuildReport(paths, contest.Tasks, contestants.Contestants, choice, known);
  report.Title = options.Title;
  // Results judged already come from grade, which reports through here.
  const std::string_view command = known != nullptr ? "grade" : "report";
  if (options.DataCheck != nullptr) {
    report.DataCheck = *options.DataCheck;
  } else {
    std::vector<const ContestTask*> tasks;
    for (const ContestTask& task : report.Tasks) tasks.push_back(&task);
    report.DataCheck = CheckDataBeforeGrading(paths.Data, tasks);
    PrintDataCheck(report.DataCheck, paths.Data, command, err);
  }
  for (const std::string& note : report.NotGraded) {
    err << "gradkit " << command << ": note: " << note << "\n";
  }
  for (const std::string& note : report.MixedRuns) {
    err << "gradkit " << command << ": note: " << note << "\n";
  }
  std::string error;
  if (!PublishReport(paths.Out, ReportFiles(report, CsvStyle{options.Excel}), error)) {
    err << "gradkit report: " << error << "\n";
    return ExitNothingGraded;
  }
  // Records written meanwhile (by another host, say) are not in it.
  if (RunRecordsState(paths.Out) != recordsBefore) {
    MarkReportStale(paths.Out);
    out << StaleReportText << "\n";
  }
  out << RankingTable(report);
  // Problems do not hold the report back: it is published first, and the exit code then tells of
  // them.
  return report.HasProblems ? 1 : 0;
}

}  // namespace grader::tool
