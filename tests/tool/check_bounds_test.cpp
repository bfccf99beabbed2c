// gradkit check on data that is hostile by its size, run as the real program
// under an address-space limit: a 20 GB sparse test input is checked as the
// grader reads it, a file of more data than the check reads is one finding
// and the other tests are still checked, and the summary shows what the
// grader read. And --fix-line-ends with entries it cannot copy as they are.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/command.h"
#include "tests/support/contest_tree.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

constexpr auto RunLimit = std::chrono::seconds(120);
constexpr rlim_t AddressSpace = rlim_t{768} << 20;  // far below 20 GB, room for 64 MiB

const std::vector<std::string> ContestLines = {"1", "macska", "1", "2", "1", "5 5"};
const std::vector<std::string> Input1 = {"4 4", "1 2", "1 3 4 4", "2 3 3 2", "3 4 3 2", "2 4 9 9"};
const std::vector<std::string> Input2 = {"3 2", "1 2", "2 3 1 5", "1 3 1 1"};

void WriteBase(const TempTree& box) {
  box.Write("data/verseny.dat", CrLf(ContestLines));
  box.Write("data/macska.be1", CrLf(Input1));
  box.Write("data/macska.ki1", CrLf({"2 3 4"}));
  box.Write("data/macska.be2", CrLf(Input2));
  box.Write("data/macska.ki2", CrLf({"0"}));
}

// gradkit check DIR --json in a child whose address space is limited.
RunResult CheckLimited(const TempTree& box, const fs::path& dir) {
  return RunChild(GRADKIT_PROGRAM, box.Root(), RunLimit,
                  [] {
                    const rlimit limit{AddressSpace, AddressSpace};
                    ::setrlimit(RLIMIT_AS, &limit);
                  },
                  {"check", dir.string(), "--task", "macska", "--json"});
}

const nlohmann::json* FindingOf(const nlohmann::json& report, const std::string& code,
                                const std::string& file) {
  for (const nlohmann::json& finding : report["findings"]) {
    if (finding["code"] == code && finding["file"] == file) return &finding;
  }
  return nullptr;
}

// True when `path` takes far less room on the disk than its size: the file
// system keeps holes.
bool IsSparse(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_blocks) * 512 <
                                                   static_cast<std::uint64_t>(status.st_size) / 16;
}

TEST(CheckBounds, ASparse20GbTestInputIsCheckedAsTheGraderReadsIt) {
  if (AddressSanitizer) GTEST_SKIP() << "an address-space limit does not hold under ASan";
  TempTree box;
  WriteBase(box);
  // A hole of 1 GiB between the first two lines, and 20 GB of hole behind.
  const std::string first = "4 4\r\n";
  const std::string rest = CrLf({"1 2", "1 3 4 4", "2 3 3 2", "3 4 3 2", "2 4 9 9"});
  const fs::path input = box.Write("data/macska.be1", first);
  {
    std::fstream out(input, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::streamoff{1} << 30);
    out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
  }
  fs::resize_file(input, std::uintmax_t{20} << 30);
  if (!IsSparse(input)) GTEST_SKIP() << "the file system here keeps no holes";

  const RunResult run = CheckLimited(box, box.Data());
  ASSERT_FALSE(run.TimedOut);
  const nlohmann::json report = nlohmann::json::parse(run.Console, nullptr, false);
  ASSERT_TRUE(report.is_object()) << run.ExitCode << run.Console;
  // The 20 GB of NUL bytes are the file's last line, with no line end.
  EXPECT_EQ(run.ExitCode, 1) << report.dump(2);
  EXPECT_EQ(report["errors"], 0) << report.dump(2);
  const nlohmann::json* lineEnds = FindingOf(report, "line-ends", "macska.be1");
  ASSERT_NE(lineEnds, nullptr) << report.dump(2);
  EXPECT_EQ((*lineEnds)["line"], 7);

  const RunResult plain = RunChild(GRADKIT_PROGRAM, box.Root(), RunLimit,
                                   [] {
                                     const rlimit limit{AddressSpace, AddressSpace};
                                     ::setrlimit(RLIMIT_AS, &limit);
                                   },
                                   {"check", box.Data().string(), "--task", "macska"});
  EXPECT_NE(plain.Console.find("test 1 (macska.be1): N = 4, M = 4, the mouse escapes: 2 3 4: 0 "
                               "errors, 1 warning"),
            std::string::npos)
      << plain.Console;
}

TEST(CheckBounds, AFileOfTooMuchDataIsOneFindingAndTheRestIsChecked) {
  if (AddressSanitizer) GTEST_SKIP() << "an address-space limit does not hold under ASan";
  TempTree box;
  WriteBase(box);
  std::string huge = CrLf({"2 3 4"});
  huge.append((std::size_t{64} << 20) + 1 - huge.size(), ' ');  // one byte more than is read
  box.Write("data/macska.ki1", huge);
  std::string line(std::size_t{70} << 20, '7');  // one long line
  box.Write("data/macska.be2", line + "\r\n");
  line.clear();
  line.shrink_to_fit();
  huge.clear();
  huge.shrink_to_fit();

  const RunResult run = CheckLimited(box, box.Data());
  ASSERT_FALSE(run.TimedOut);
  const nlohmann::json report = nlohmann::json::parse(run.Console, nullptr, false);
  ASSERT_TRUE(report.is_object()) << run.ExitCode << run.Console;
  EXPECT_EQ(run.ExitCode, 2);
  for (const std::string file : {"macska.ki1", "macska.be2"}) {
    const nlohmann::json* tooLarge = FindingOf(report, "too-large", file);
    ASSERT_NE(tooLarge, nullptr) << file << report.dump(2);
    EXPECT_EQ((*tooLarge)["severity"], "error");
    EXPECT_TRUE((*tooLarge)["line"].is_null());
  }
  EXPECT_EQ(report["errors"], 2) << report.dump(2);  // nothing else is wrong
  // The test input beside the large expected output is still checked.
  EXPECT_NE(FindingOf(report, "contest-file", "verseny.dat"), nullptr);
}

TEST(CheckBounds, TheSummaryShowsTheNumbersTheGraderRead) {
  TempTree box;
  WriteBase(box);
  box.Write("data/macska.be1", CrLf({"2000000000 4", "1 2", "1 3 4 4"}));
  box.Write("data/macska.be2", CrLf({"3 70000", "1 2", "2 3 1 5", "1 3 1 1"}));
  const RunResult run = Gradkit({"check", box.Data().string(), "--task", "macska"}, box.Root());
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_NE(run.Console.find("\ntest 1 (macska.be1): N = 2000000000, M = 4, the grader stops with "
                             "201 reading it, not judged: "),
            std::string::npos)
      << run.Console;
  EXPECT_NE(run.Console.find("\ntest 2 (macska.be2): N = 3, M = 70000, the grader stops with 201 "
                             "reading it, not judged: "),
            std::string::npos)
      << run.Console;
}

// The data of two tasks with LF line ends, and entries that are no plain
// files or directories.
void WriteTwoTasksWithOddEntries(const TempTree& box) {
  box.Write("data/verseny.dat", "2\nmacska\n1\n1\n1\n5\nsziget\n1\n1\n1\n5\n");
  box.Write("data/macska.be1", "3 2\n1 2\n2 3 1 5\n1 3 1 1\n");
  box.Write("data/macska.ki1", "0\n");
  box.Write("data/SZIGET.BE1", "1 0\n1 1\n");
  box.Write("data/sziget.ki1", "0\n");
  box.Write("data/notes.txt", "kept\nas it is\n");
  box.Write("data/sub/inner.txt", "inner\n");
  box.Write("outside/shared.txt", "shared\n");
  fs::create_symlink("no-such-file", box.Data() / "dangling");
  fs::create_directory_symlink("sub", box.Data() / "linked-dir");
  fs::create_symlink(box.Root() / "outside" / "shared.txt", box.Data() / "linked-out");
  ASSERT_EQ(::mkfifo((box.Data() / "pipe").c_str(), 0600), 0);
}

TEST(CheckBounds, FixLineEndsCopiesWhatItCanAndNamesTheRest) {
  TempTree box;
  WriteTwoTasksWithOddEntries(box);
  const fs::path out = box.Root() / "fixed";
  const RunResult run = Gradkit(
      {"check", box.Data().string(), "--task", "macska", "--fix-line-ends", out.string(), "--json"},
      box.Root());
  const nlohmann::json report = nlohmann::json::parse(run.Console, nullptr, false);
  ASSERT_TRUE(report.is_object()) << run.ExitCode << run.Console << run.Errors;
  EXPECT_EQ(run.ExitCode, 1) << report.dump(2);  // the entries left out are warnings

  // Every task's files are converted, the contest file too.
  EXPECT_EQ(FileBytes(out / "verseny.dat"),
            CrLf({"2", "macska", "1", "1", "1", "5", "sziget", "1", "1", "1", "5"}));
  EXPECT_EQ(FileBytes(out / "macska.be1"), CrLf({"3 2", "1 2", "2 3 1 5", "1 3 1 1"}));
  EXPECT_EQ(FileBytes(out / "SZIGET.BE1"), CrLf({"1 0", "1 1"}));
  EXPECT_EQ(FileBytes(out / "sziget.ki1"), CrLf({"0"}));
  EXPECT_EQ(FileBytes(out / "notes.txt"), "kept\nas it is\n");
  EXPECT_EQ(FileBytes(out / "sub" / "inner.txt"), "inner\n");

  // A link within the data stays within the copy; one outside still leads there.
  ASSERT_TRUE(fs::is_symlink(out / "linked-dir"));
  EXPECT_EQ(fs::read_symlink(out / "linked-dir"), "sub");
  ASSERT_TRUE(fs::is_symlink(out / "linked-out"));
  EXPECT_EQ(fs::canonical(out / "linked-out"), fs::canonical(box.Root() / "outside/shared.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "dangling")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "pipe")));

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"dangling", "warning"}, {"linked-dir", "note"}, {"linked-out", "note"}, {"pipe", "warning"}};
  for (const auto& [file, severity] : expected) {
    const nlohmann::json* finding = FindingOf(report, "not-copied", file);
    ASSERT_NE(finding, nullptr) << file << report.dump(2);
    EXPECT_EQ((*finding)["severity"], severity) << file;
  }
  // Nothing is left beside the copy.
  EXPECT_EQ(Entries(box.Root()), (std::set<std::string>{"data", "fixed", "outside", "work"}));
}

TEST(CheckBounds, AFailedFixLeavesNothingAndARerunWorks) {
  TempTree box;
  WriteTwoTasksWithOddEntries(box);
  box.Write("data/big.bin", std::string(std::size_t{2} << 20, 'x'));
  const fs::path out = box.Root() / "fixed";
  fs::create_directory(out);  // an empty directory is taken
  // Writing more than 1 MiB fails: the copy cannot be whole.
  const RunResult failed =
      RunChild(GRADKIT_PROGRAM, box.Root(), RunLimit,
               [] {
                 std::signal(SIGXFSZ, SIG_IGN);
                 const rlimit limit{rlim_t{1} << 20, rlim_t{1} << 20};
                 ::setrlimit(RLIMIT_FSIZE, &limit);
               },
               {"check", box.Data().string(), "--task", "macska", "--fix-line-ends", out.string()});
  EXPECT_EQ(failed.ExitCode, 3);
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_EQ(Entries(box.Root()), (std::set<std::string>{"data", "fixed", "outside", "work"}));

  const RunResult again =
      Gradkit({"check", box.Data().string(), "--task", "macska", "--fix-line-ends", out.string()},
              box.Root());
  EXPECT_EQ(again.ExitCode, 1) << again.Console << again.Errors;
  EXPECT_TRUE(FileBytes(out / "big.bin") == std::string(std::size_t{2} << 20, 'x'));
}

}  // namespace
}  // namespace grader::testing
