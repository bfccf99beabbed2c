// What a hostile contestant or an unlucky organiser can leave around a run:
// hard links in the working directory, sparse outputs, a run that stops or
// is killed while the grade file is written, a file-size limit. Each runs the
// built grader on real files.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {
namespace fs = std::filesystem;

const std::string NoOutput = "HIBA: Nincs output \xE1llom\xE1ny";
const std::string NoProgram = "HIBA: nincs EXE \xE1llom\xE1ny!";
const std::string TimeNotFound = "TEST ERROR: Time file not found";

// The graph on which the mouse from 2 reaches the hole 4 by 2 3 4.
const std::string Graph = CrLf({"4 4", "1 2", "1 3 4 4", "2 3 3 2", "3 4 3 2", "2 4 9 9"});
const std::string Expected = CrLf({"3", "2 3 4"});

// Task MACSKA with `tests` tests, each with its test input and expected
// output, a time file of 40 ticks and, unless told otherwise, a correct
// contestant output.
class Contest {
 public:
  explicit Contest(int tests = 1) {
    grader_ = box_.LinkGrader("macska.exe");
    std::string points;
    for (int test = 1; test <= tests; ++test) points += "1 ";
    box_.Write("data/verseny.dat", CrLf({"1", "MACSKA", "10", std::to_string(tests), "1", points}));
    box_.Write("work/MACSKA.exe", "");
    const std::string ids = "123456789abcdefghijk";
    for (int test = 0; test < tests; ++test) {
      const std::string id = ids.substr(static_cast<std::size_t>(test), 1);
      box_.Write("data/MACSKA.be" + id, Graph);
      box_.Write("data/MACSKA.ki" + id, Expected);
      box_.Write("work/MACSKA.st" + id, TimeRecord(40));
      box_.Write("work/MACSKA.ki" + id, CrLf({"2 3 4"}));
    }
  }

  const TempTree& Box() const { return box_; }
  fs::path Work(const std::string& name) const { return box_.Work() / name; }
  RunResult Run() const { return box_.Run(grader_); }
  std::optional<std::string> GradeFile() const {
    if (!box_.Exists("work/MACSKA.grd")) return std::nullopt;
    return box_.Read("work/MACSKA.grd");
  }
  // The temporary grade files left in the working directory.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const std::string& name : Entries(box_.Work())) {
      if (name.rfind(".grd-", 0) == 0) found.push_back(name);
    }
    return found;
  }

 private:
  TempTree box_;
  fs::path grader_;
};

// A program that hangs (reading a hole, say) fails its test instead of holding the suite.
constexpr std::chrono::seconds RunLimit(120);

// Runs `program` in `workDir` under ptrace and kills it as it enters its
// `nth` write (from 1) to a handle other than the standard ones. False when
// the system lets no test trace a child, or the program ended first.
bool KillAtWrite(const fs::path& program, const fs::path& workDir, int nth) {
  const std::string path = program.string();
  const std::string directory = workDir.string();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int none = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(none, fd);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
    ::raise(SIGSTOP);
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) return false;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int writes = 0;
  bool killed = false;
  int signal = 0;
  while (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) == 0) {
    signal = 0;
    if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (WSTOPSIG(status) != SIGTRAP) signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) break;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_write &&
        info.entry.args[0] > 2 && ++writes == nth) {
      ::kill(child, SIGKILL);
      killed = true;
      break;
    }
  }
  ::waitpid(child, &status, 0);
  return killed && WIFSIGNALED(status);
}

// ---- Hard links in the working directory.

// A second name of a file is refused like a symbolic link: the output linked
// to the expected answer is no output, the time file and the program are
// missing, and the linked file is never read as the contestant's.
TEST(HardLinks, InTheWorkingDirectoryAreRefused) {
  struct Case {
    const char* Name;
    const char* File;    // in work/, replaced by a hard link
    const char* Target;  // relative to the tree's root
    std::string Console;
    std::string Grade;
  };
  const std::vector<Case> cases = {
      {"output linked to the expected answer", "MACSKA.ki1", "data/MACSKA.ki1", "",
       "  0\r\n 1.1 " + NoOutput + "\r\n40 \r\n"},
      {"time file", "MACSKA.st1", "elsewhere/MACSKA.st1",
       CrLf({"Gradkit error: Time file not found"}), "  0\r\n 1.1 " + TimeNotFound + "\r\n-1 \r\n"},
      {"program", "MACSKA.exe", "elsewhere/MACSKA.exe", "",
       "  0\r\n 1.1 " + NoProgram + "\r\n-1 \r\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.Name);
    const Contest contest;
    const fs::path target = contest.Box().Root() / row.Target;
    if (!fs::exists(target)) contest.Box().Write(row.Target, TimeRecord(40));
    fs::remove(contest.Work(row.File));
    fs::create_hard_link(target, contest.Work(row.File));
    const std::string before = contest.Box().Read(row.Target);
    const RunResult run = contest.Run();
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, row.Console);
    EXPECT_EQ(contest.GradeFile(), row.Grade);
    EXPECT_EQ(contest.Box().Read(row.Target), before);
  }
}

// A grade file that is a second name of a file elsewhere stops the run
// before anything is emptied or removed.
TEST(HardLinks, GradeFileLinkedElsewhereStopsTheRunAndNothingChanges) {
  for (const char* name : {"MACSKA.grd", "macska.GRD"}) {
    SCOPED_TRACE(name);
    const Contest contest;
    const fs::path outside = contest.Box().Write("elsewhere/keep.txt", "not the grader's\r\n");
    fs::create_hard_link(outside, contest.Work(name));
    const std::set<std::string> before = Entries(contest.Box().Work());
    const RunResult run = contest.Run();
    EXPECT_EQ(run.ExitCode, 5);
    EXPECT_TRUE(IsStopLine(run.Console, 5)) << run.Console;
    EXPECT_EQ(contest.Box().Read("elsewhere/keep.txt"), "not the grader's\r\n");
    EXPECT_EQ(contest.Box().Read(fs::path("work") / name), "not the grader's\r\n");
    EXPECT_EQ(Entries(contest.Box().Work()), before);
  }
}

// Data files belong to the organiser: a hard link there is read as usual.
TEST(HardLinks, InTheDataDirectoryAreRead) {
  const Contest contest;
  fs::remove(contest.Box().Data() / "MACSKA.ki1");
  const fs::path shared = contest.Box().Write("elsewhere/answer", Expected);
  fs::create_hard_link(shared, contest.Box().Data() / "MACSKA.ki1");
  const RunResult run = contest.Run();
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, "");
  EXPECT_EQ(contest.GradeFile(), "  1\r\n 1.1 HELYES\r\n40 \r\n");
}

// ---- Sparse contestant outputs.

// Writes the pieces at their offsets, leaving holes where none was written,
// and makes the file `size` bytes long.
void WriteSparse(const fs::path& path,
                 const std::vector<std::pair<std::uint64_t, std::string>>& pieces,
                 std::uint64_t size) {
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) throw std::runtime_error("cannot write " + path.string());
  for (const auto& [offset, bytes] : pieces) {
    if (::pwrite(handle, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("cannot write " + path.string());
    }
  }
  if (::ftruncate(handle, static_cast<off_t>(size)) != 0) {
    throw std::runtime_error("cannot size " + path.string());
  }
  ::close(handle);
}

struct HoleCase {
  const char* Name;
  std::string Before;  // the bytes before the hole
  std::string After;   // the bytes behind it, which may be empty
  std::string Grade;   // the grade file of the output without the hole
};

// Holes where a contestant's line may hold NUL bytes: before the path,
// between its numbers, before the line end, behind the last line.
std::vector<HoleCase> HoleCases() {
  const std::string correct = "  1\r\n 1.1 HELYES\r\n40 \r\n";
  return {
      {"before the path", "", "2 3 4\r\n", correct},
      {"between the numbers", "2 3", " 4\r\n", correct},
      {"before the line end", "2 3 4", "\r\n", correct},
      {"behind the line", "2 3 4\r\n", "", correct},
      {"a path that is caught", "2 ", "4\r\n",
       "  0\r\n 1.1 HIBA: a macska elfogja az egeret\r\n40 \r\n"},
  };
}

// The grade file of a run on the contestant output `write` leaves.
std::string GradeOf(const std::function<void(const fs::path&)>& write) {
  const Contest contest;
  write(contest.Work("MACSKA.ki1"));
  const RunResult run =
      RunChild(contest.Box().Data() / "macska.exe", contest.Box().Work(), RunLimit);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Console, "");
  return contest.GradeFile().value_or("no grade file");
}

// A hole of a megabyte gives the verdict of the same bytes written out.
TEST(SparseOutputs, HoleOfAMegabyteGetsTheVerdictOfItsDenseCopy) {
  constexpr std::uint64_t Hole = 1 << 20;
  for (const HoleCase& row : HoleCases()) {
    SCOPED_TRACE(row.Name);
    const std::uint64_t size = row.Before.size() + Hole + row.After.size();
    const std::string sparse = GradeOf([&](const fs::path& path) {
      WriteSparse(path, {{0, row.Before}, {row.Before.size() + Hole, row.After}}, size);
    });
    const std::string dense = GradeOf([&](const fs::path& path) {
      WriteSparse(path, {{0, row.Before + std::string(Hole, '\0') + row.After}}, size);
    });
    EXPECT_EQ(sparse, dense);
    EXPECT_EQ(dense, row.Grade);
  }
}

// A hole of a terabyte is passed, not read: the run ends (a watchdog stops a
// run that reads it) with the verdict of the same output without the hole.
TEST(SparseOutputs, HoleOfATerabyteGetsTheVerdictWithoutIt) {
  constexpr std::uint64_t Hole = std::uint64_t{1} << 40;
  for (const HoleCase& row : HoleCases()) {
    SCOPED_TRACE(row.Name);
    const std::uint64_t size = row.Before.size() + Hole + row.After.size();
    const std::string sparse = GradeOf([&](const fs::path& path) {
      WriteSparse(path, {{0, row.Before}, {row.Before.size() + Hole, row.After}}, size);
    });
    const std::string without = GradeOf([&](const fs::path& path) {
      WriteSparse(path, {{0, row.Before + row.After}}, row.Before.size() + row.After.size());
    });
    EXPECT_EQ(sparse, without);
    EXPECT_EQ(without, row.Grade);
  }
}

// ---- Replacing the grade file.

// Twenty correct tests: a grade file of 384 bytes, three buffers' worth.
std::string TwentyCorrect() {
  std::string grade;
  for (int test = 1; test <= 20; ++test) grade += "  1";
  grade += "\r\n";
  for (int test = 1; test <= 20; ++test) {
    grade += (test < 10 ? " " : "") + std::to_string(test) + ".1 HELYES\r\n";
  }
  for (int test = 1; test <= 20; ++test) grade += "40 ";
  return grade + "\r\n";
}

// The new file takes the place of the entry that matched the name, with its
// permission bits; a new name gets the permissions that the umask leaves.
TEST(GradeFileReplacement, TakesTheMatchingNameAndItsPermissions) {
  struct Case {
    const char* Name;
    const char* Earlier;  // an earlier grade file in work/, or none
    fs::perms Permissions;
    mode_t Umask;
    fs::perms Expected;
  };
  using P = fs::perms;
  const std::vector<Case> cases = {
      {"earlier file, its bits", "MACSKA.grd", P::owner_read | P::owner_write | P::group_read, 022,
       P::owner_read | P::owner_write | P::group_read},
      {"matching without case", "macska.GRD", P::owner_all | P::others_write, 077,
       P::owner_all | P::others_write},
      {"no earlier file, umask 022", nullptr, P::none, 022,
       P::owner_read | P::owner_write | P::group_read | P::others_read},
      {"no earlier file, umask 027", nullptr, P::none, 027,
       P::owner_read | P::owner_write | P::group_read},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.Name);
    const Contest contest;
    const std::string name = row.Earlier != nullptr ? row.Earlier : "MACSKA.grd";
    if (row.Earlier != nullptr) {
      const fs::path earlier =
          contest.Box().Write(fs::path("work") / name, "an earlier run's grades, longer\r\n");
      fs::permissions(earlier, row.Permissions);
    }
    const mode_t saved = ::umask(row.Umask);
    const RunResult run = contest.Run();
    ::umask(saved);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Console, "");
    EXPECT_EQ(contest.Box().Read(fs::path("work") / name), "  1\r\n 1.1 HELYES\r\n40 \r\n");
    EXPECT_EQ(fs::status(contest.Work(name)).permissions(), row.Expected);
    EXPECT_EQ(Entries(contest.Box().Work()),
              std::set<std::string>({"MACSKA.exe", "MACSKA.ki1", "MACSKA.st1", name}));
  }
}

// A name that may not be written stops the run before anything changes.
TEST(GradeFileReplacement, RefusedNameChangesNothing) {
  using P = fs::perms;
  const Contest contest;
  const fs::path earlier = contest.Box().Write("work/MACSKA.grd", "earlier\r\n");
  fs::permissions(earlier, P::owner_read | P::group_read);
  const std::set<std::string> before = Entries(contest.Box().Work());
  const RunResult run = contest.Run();
  EXPECT_EQ(run.ExitCode, 5);
  EXPECT_TRUE(IsStopLine(run.Console, 5, "0001")) << run.Console;
  EXPECT_EQ(contest.GradeFile(), "earlier\r\n");
  EXPECT_EQ(fs::status(earlier).permissions(), P::owner_read | P::group_read);
  EXPECT_EQ(Entries(contest.Box().Work()), before);
}

// A file-size limit below the grade file's size: the write past it is a disk
// that does not take the bytes (101), not a signal, and the stop leaves no
// grade file, neither the earlier one nor a part of the new one.
TEST(GradeFileReplacement, FileSizeLimitStopsWith101AndLeavesNoGradeFile) {
  const Contest contest(20);
  contest.Box().Write("work/MACSKA.grd", "an earlier run's grades\r\n");
  const fs::path grader = contest.Box().Data() / "macska.exe";
  const RunResult run = RunChild(grader, contest.Box().Work(), RunLimit, [] {
    const rlimit limit{200, 200};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(run.ExitCode, 101);
  EXPECT_TRUE(IsStopLine(run.Console, 101, "0001")) << run.Console;
  EXPECT_EQ(contest.GradeFile(), std::nullopt);
  EXPECT_TRUE(contest.Temporaries().empty());

  // The same run with room enough writes the whole file.
  const RunResult roomy = RunChild(grader, contest.Box().Work(), RunLimit, [] {
    const rlimit limit{384, 384};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(roomy.ExitCode, 0);
  EXPECT_EQ(roomy.Console, "");
  EXPECT_EQ(contest.GradeFile(), TwentyCorrect());
}

// Killed in the middle of writing: the earlier grade file is gone, and what
// was written lies under the temporary name only, never as a grade file.
TEST(GradeFileReplacement, KilledWhileWritingLeavesNoPartialGradeFile) {
  const Contest contest(20);
  contest.Box().Write("work/MACSKA.grd", "an earlier run's grades\r\n");
  if (!KillAtWrite(contest.Box().Data() / "macska.exe", contest.Box().Work(), 2)) {
    GTEST_SKIP() << "no child can be traced here";
  }
  EXPECT_EQ(contest.GradeFile(), std::nullopt);
  const std::vector<std::string> left = contest.Temporaries();
  ASSERT_EQ(left.size(), 1u);
  const std::string& name = left.front();
  EXPECT_EQ(name.size(), 11u);
  for (const char c : name.substr(5)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
  EXPECT_EQ(contest.Box().Read(fs::path("work") / name), TwentyCorrect().substr(0, 128));
}

}  // namespace
}  // namespace grader::testing
