// Files that the grader refuses in a contestant's directory: the grader's
// verdicts and scores stay as they are, and grade names the files in the
// notes of scores.csv, of the page and of the ranking it prints.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

TEST(RefusedFiles, AreNamedInTheNotesWhileTheVerdictsStay) {
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  const fs::path data = contest / "data";
  WriteTwoTestContest(contest, "5");
  const fs::path people = contest / "contestants";
  const auto solve = [&](const std::string& who) {
    WriteTwoTestAnswers(people / who, TimeRecord(10), TimeRecord(10));
  };
  solve("anna");  // nothing refused
  solve("bea");   // read-only time records, as copied from a read-only medium
  fs::rename(people / "bea" / "macska.st2", people / "bea" / "MACSKA.st2");  // found all the same
  fs::permissions(people / "bea" / "macska.st1", fs::perms::owner_read);
  fs::permissions(people / "bea" / "MACSKA.st2", fs::perms::owner_read);
  solve("cili");  // a read-only program, a link and a second name of an output
  fs::permissions(people / "cili" / "macska.exe", fs::perms::owner_read);
  fs::remove(people / "cili" / "macska.ki1");
  fs::create_symlink(data / "macska.ki1", people / "cili" / "macska.ki1");
  fs::create_hard_link(people / "cili" / "macska.ki2", tree.Root() / "elsewhere.ki2");
  solve("dora");  // a FIFO where a time record should be
  fs::remove(people / "dora" / "macska.st2");
  ASSERT_EQ(::mkfifo((people / "dora" / "macska.st2").c_str(), 0644), 0);

  const RunResult run = Gradkit({"grade", "contest"}, tree.Root());
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(FileBytes(contest / "results" / "report" / "scores.csv"),
            "rank,contestant,macska,total,problems,notes\r\n"
            "1,anna,2,2,,\r\n"
            "2,dora,1,1,,not a regular file (the grader opens only those): macska.st2\r\n"
            "3,bea,0,0,,\"read-only (the grader needs write access): macska.st1, MACSKA.st2\"\r\n"
            "3,cili,0,0,,\"symbolic link (the grader never follows one): macska.ki1; hard link (a "
            "file of more than one name, which the grader refuses): macska.ki2; read-only (the "
            "grader needs write access): macska.exe\"\r\n");
  EXPECT_NE(run.Console.find("Notes:\n  dora: not a regular file (the grader opens only those): "
                             "macska.st2\n"),
            std::string::npos)
      << run.Console;
  const std::string page = FileBytes(contest / "results" / "report" / "index.html");
  EXPECT_NE(page.find("<td class=\"notes\"><span class=\"note\">read-only (the grader needs write "
                      "access): macska.st1, MACSKA.st2</span></td>"),
            std::string::npos);
  // The grader's own verdicts are as it wrote them.
  EXPECT_NE(FileBytes(people / "bea" / "macska.grd").find("TEST ERROR: Time file not found"),
            std::string::npos);
}

}  // namespace
}  // namespace grader::testing
