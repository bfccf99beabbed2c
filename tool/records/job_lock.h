// One job at a time: a run holds OUT/executions/<task>/<contestant>/lock
// exclusively while it runs the job, and grading holds it shared while it
// checks the job's record. The lock is the kernel's (an open file
// description's fcntl lock, which NFS's lock manager also keeps), so it
// goes with its holder however that ends; the file's mere existence means
// nothing.
#pragma once

#include <string>

namespace grader::tool {

constexpr const char* JobLockName = "lock";

// A lock held, or none; released when it goes.
class JobLock {
 public:
  JobLock() = default;
  explicit JobLock(int handle) : handle_(handle) {}
  JobLock(JobLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  JobLock& operator=(JobLock&& other) noexcept;
  JobLock(const JobLock&) = delete;
  JobLock& operator=(const JobLock&) = delete;
  ~JobLock();

  bool Held() const { return handle_ >= 0; }

 private:
  int handle_ = -1;
};

struct JobLockTaken {
  JobLock Lock;
  bool Busy = false;   // another holds it: `Holder` names the last run that took it
  std::string Holder;  // "host H, pid P", as that run wrote it
  std::string Error;   // why it could not be taken otherwise
};

// Takes the job's lock for a run in `directory` (the job's execution
// directory, open), making the file, and writes this host and pid into it.
// Grading's brief shared hold is waited for; another run's is not.
JobLockTaken TakeRunLock(int directory);

// Takes the job's lock shared for grading in `directory`, never waiting.
// A job no run has locked (no lock file) takes nothing and is not busy.
JobLockTaken TakeGradeLock(int directory);

}  // namespace grader::tool
