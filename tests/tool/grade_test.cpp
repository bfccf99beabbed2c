// gradkit grade on real contest trees: the example contest against its
// expected report, failed runs of every kind, untrusted contestant names,
// re-running, and the job list spread by GNU parallel or by shards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"
#include "tool/records/sha256.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets a contest of its own, because SetUp copies the example anew into the fixture's
// TempTree. gradkit is started with the tree's root as its directory, so the bare argument
// "contest" in the tests and the path from Contest() mean the same place. Keep the two in step if
// the directory is renamed.
class ExampleContest : public ::testing::Test {
 protected:
  void SetUp() override { CopyExampleContest(Contest()); }
  fs::path Contest() const { return tree_.Root() / "contest"; }
  fs::path Results() const { return Contest() / "results"; }
  TempTree tree_;
};

// The whole path through grade is held against the stored report: the console table, the two CSV
// files, each contestant's grade file and the notes for tasks without a grader. Any change to the
// wording or the layout of these outputs has to be made here or in examples/expected too.
TEST_F(ExampleContest, GivesTheExpectedScoresAndTests) {
  // The snapshot has to be taken before grade runs, since it is compared again at the end to show
  // that no file under data/ was added, removed or rewritten.
  const auto dataBefore = TreeBytes(Contest() / "data");
  const RunResult run = Gradkit({"grade", "contest", "--jobs", "2"}, tree_.Root());
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  // No progress line without a terminal; a note for each task of the contest
  // file that has no grader placed.
  EXPECT_EQ(run.Errors,
            "gradkit grade: note: task LABIRINT of verseny.dat is not graded: no grader is placed "
            "as LABIRINT.exe and no run of it is recorded\n"
            "gradkit grade: note: task SZIGET of verseny.dat is not graded: no grader is placed as "
            "SZIGET.exe and no run of it is recorded\n");
  // The note given on the error stream has to reach the page too, so that a reader of the report
  // alone learns why SZIGET has no column.
  EXPECT_NE(FileBytes(Results() / "report" / "index.html")
                .find("<p class=\"not-graded\">task SZIGET of verseny.dat is not graded: no "
                      "grader is placed as SZIGET.exe and no run of it is recorded</p>"),
            std::string::npos);
  EXPECT_EQ(run.Console,
            "Rank  Contestant  MACSKA  Total\n"
            "   1  anna           100    100\n"
            "   2  bence           40     40\n"
            "   3  csaba            0      0\n");
  const fs::path expected = SourceDirectory() / "examples" / "expected";
  EXPECT_EQ(FileBytes(Results() / "report" / "scores.csv"),
            FileBytes(expected / "results" / "scores.csv"));
  EXPECT_EQ(FileBytes(Results() / "report" / "tests.csv"),
            FileBytes(expected / "results" / "tests.csv"));
  // The CSV files could agree while the graders wrote something else, so the grade files
  // themselves are compared byte for byte as well.
  for (const std::string name : {"anna", "bence", "csaba"}) {
    EXPECT_EQ(FileBytes(Contest() / "contestants" / name / "MACSKA.grd"),
              FileBytes(expected / name / "MACSKA.grd"))
        << name;
  }
  EXPECT_EQ(TreeBytes(Contest() / "data"), dataBefore);  // the data directory is only read
  EXPECT_TRUE(fs::exists(Results() / "runs" / "MACSKA" / "bence.json"));
  EXPECT_TRUE(fs::exists(Results() / "report" / "index.html"));
  EXPECT_TRUE(fs::exists(Results() / "report" / "results.json"));
}

// Grading again gives the same report/ and run records byte for byte; the
// first report is kept as previous/, its page marked as older than the runs.
TEST_F(ExampleContest, GradingTwiceGivesTheSameReport) {
  // The first run takes the default number of jobs and the second takes one, so the comparison
  // also shows that the order in which runs finish leaves no trace in the results. TreeBytes is
  // taken over the whole contest, which brings the data and the grade files into it.
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0);
  const auto first = TreeBytes(Contest());
  ASSERT_EQ(Gradkit({"grade", "contest", "--jobs", "1"}, tree_.Root()).ExitCode, 0);
  // This map is not const, because it is indexed with [] and later has entries erased. Indexing a
  // file that is absent adds an empty entry instead of failing. The checks below still notice
  // that, as an empty string differs from the first report's bytes.
  auto second = TreeBytes(Contest());
  for (const std::string file : {"scores.csv", "tests.csv", "results.json"}) {
    EXPECT_EQ(second["results/previous/" + file], first.at("results/report/" + file)) << file;
  }
  EXPECT_NE(second["results/previous/index.html"].find("older than some run records"),
            std::string::npos);
  // An absent index.html would pass this line as an empty string; the comparison of the two whole
  // maps further down is what catches that case.
  EXPECT_EQ(second["results/report/index.html"].find("older than some run records"),
            std::string::npos);
  // The first snapshot was taken when there was no previous/ yet, so these entries must go before
  // the maps can be equal. rfind with position 0 matches only at the start of the key, which makes
  // it a prefix test.
  std::erase_if(second,
                [](const auto& entry) { return entry.first.rfind("results/previous/", 0) == 0; });
  EXPECT_EQ(second, first);

  // Given the contest alone, diff needs no file names. Exit code 0 together with an empty console
  // is its answer for reports that agree.
  const RunResult diff = Gradkit({"diff", "contest"}, tree_.Root());
  EXPECT_EQ(diff.ExitCode, 0) << diff.Errors;
  EXPECT_EQ(diff.Console, "");
}

// Listing must leave no trace on disk, and grading one job must leave only that job's run record
// and grade file. The steps build on each other: Results() is checked to be absent before --one
// creates it.
TEST_F(ExampleContest, ListsTheJobsAndGradesOne) {
  const RunResult list = Gradkit({"grade", "contest", "--list"}, tree_.Root());
  EXPECT_EQ(list.ExitCode, 0);
  EXPECT_EQ(list.Console, "anna\tMACSKA\nbence\tMACSKA\ncsaba\tMACSKA\n");
  EXPECT_FALSE(fs::exists(Results()));

  // The task is given in lower case on purpose: the record still has to land under runs/MACSKA, in
  // the spelling of the contest file.
  const RunResult one = Gradkit({"grade", "contest", "--one", "bence", "macska"}, tree_.Root());
  EXPECT_EQ(one.ExitCode, 0) << one.Errors;
  EXPECT_EQ(one.Console, "");  // no report
  EXPECT_EQ(Entries(Results()), (std::set<std::string>{"runs"}));
  EXPECT_EQ(Entries(Results() / "runs" / "MACSKA"), (std::set<std::string>{"bence.json"}));
  EXPECT_FALSE(fs::exists(Contest() / "contestants" / "anna" / "MACSKA.grd"));

  // A name is accepted only if it is one of the contestants, so a path that would lead to another
  // directory ends with exit code 2 and is not followed.
  const RunResult unknown =
      Gradkit({"grade", "contest", "--one", "../anna", "MACSKA"}, tree_.Root());
  EXPECT_EQ(unknown.ExitCode, 2);
}

// The same report from the job list spread by GNU parallel, and from shards.
TEST_F(ExampleContest, ParallelAndShardsGiveTheSameReport) {
  ASSERT_EQ(Gradkit({"grade", "contest"}, tree_.Root()).ExitCode, 0);
  // This is the reference for both ways of spreading the work. It covers report/ and runs/
  // together, so the run records have to come out byte for byte the same as from a whole grade,
  // not just the scores.
  const auto whole = TreeBytes(Results());

  // Records left by the whole grade would hide a shard that skipped a contestant, so the results
  // are cleared before the shards run, and once more before GNU parallel does.
  fs::remove_all(Results());
  // Shards are numbered from 0, so 0/3, 1/3 and 2/3 together cover the list. A shard writes run
  // records but prints no table, which is why the report is made by a separate command afterwards.
  for (const std::string shard : {"0/3", "1/3", "2/3"}) {
    const RunResult part = Gradkit({"grade", "contest", "--shard", shard}, tree_.Root());
    ASSERT_EQ(part.ExitCode, 0) << part.Errors;
    EXPECT_EQ(part.Console, "");
  }
  EXPECT_EQ(Entries(Results() / "runs" / "MACSKA"),
            (std::set<std::string>{"anna.json", "bence.json", "csaba.json"}));
  ASSERT_EQ(Gradkit({"report", "contest"}, tree_.Root()).ExitCode, 0);
  EXPECT_EQ(TreeBytes(Results()), whole);

  // The skip comes after the shard checks, so these have already run on a machine without GNU
  // parallel, though the test as a whole is then shown as skipped.
  if (!fs::exists("/usr/bin/parallel")) GTEST_SKIP() << "GNU parallel is not installed";
  fs::remove_all(Results());
  const std::string gradkit = GRADKIT_PROGRAM;
  // The program's path is handed over as $0, so it needs no quoting inside the script. Without
  // pipefail the pipeline would have parallel's exit status alone, and a failed --list would pass
  // as an empty job list. The tab that --list puts between contestant and task is what --colsep
  // splits into {1} and {2}.
  const RunResult spread = RunCommand(
      {"bash", "-c",
       "set -o pipefail; \"$0\" grade contest --list | parallel --will-cite --colsep '\\t' "
       "\"$0\" grade contest --one {1} {2}",
       gradkit},
      tree_.Root());
  ASSERT_EQ(spread.ExitCode, 0) << spread.Errors;
  ASSERT_EQ(Gradkit({"report", "contest"}, tree_.Root()).ExitCode, 0);
  EXPECT_EQ(TreeBytes(Results()), whole);
}

// A full-marks grade file of LABIRINT (10 tests, 2 rows) that a contestant
// could leave in a directory.
std::string PlantedLabirint() {
  // The file is built in the order a grader writes it: one line of results for each score row,
  // then the verdict lines by test and within it by row, then the times line. Test numbers are
  // padded to two places, giving " 1.1 HELYES" up to "10.2 HELYES", and the times line keeps the
  // space after its last number, without which the file would be malformed.
  std::string bytes;
  for (int row = 0; row < 2; ++row) {
    for (int test = 0; test < 10; ++test) bytes += "  1";
    bytes += "\r\n";
  }
  for (int test = 1; test <= 10; ++test) {
    for (int row = 1; row <= 2; ++row) {
      bytes +=
          (test < 10 ? " " : "") + std::to_string(test) + "." + std::to_string(row) + " HELYES\r\n";
    }
  }
  for (int test = 0; test < 10; ++test) bytes += "1 ";
  return bytes + "\r\n";
}

// Only this tool's runs, or the organiser's word, make a grade file count:
// a file that a contestant left joins no report.
TEST_F(ExampleContest, APlantedGradeFileOfATaskNotGradedCountsForNothing) {
  // csaba earns 0 in MACSKA, so either planted file would show at once if it counted: LABIRINT.grd
  // as a new column, the copy of anna's MACSKA.grd as 100 points.
  WriteBytes(Contest() / "contestants" / "csaba" / "LABIRINT.grd", PlantedLabirint());
  WriteBytes(Contest() / "contestants" / "csaba" / "MACSKA.grd",
             FileBytes(SourceDirectory() / "examples" / "expected" / "anna" / "MACSKA.grd"));
  const RunResult run = Gradkit({"grade", "contest"}, tree_.Root());
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(run.Console,
            "Rank  Contestant  MACSKA  Total\n"
            "   1  anna           100    100\n"
            "   2  bence           40     40\n"
            "   3  csaba            0      0\n");
  EXPECT_EQ(FileBytes(Results() / "report" / "scores.csv"),
            FileBytes(SourceDirectory() / "examples" / "expected" / "results" / "scores.csv"));

  // report alone: no run record, no score.
  fs::remove_all(Results() / "runs");
  const RunResult alone = Gradkit({"report", "contest"}, tree_.Root());
  EXPECT_EQ(alone.ExitCode, 1);
  // A task without a run record leaves its cell empty instead of 0, while the total is still
  // written as 0. With three equal totals everyone shares rank 1.
  EXPECT_EQ(FileBytes(Results() / "report" / "scores.csv"),
            "rank,contestant,MACSKA,total,problems,notes\r\n"
            "1,anna,,0,MACSKA: not graded,\r\n"
            "1,bence,,0,MACSKA: not graded,\r\n"
            "1,csaba,,0,MACSKA: not graded,\r\n");

  // The organiser's word takes the files, marked so.
  const RunResult elsewhere =
      Gradkit({"report", "contest", "--graded-elsewhere", "labirint"}, tree_.Root());
  // The exit code stays 1, because the option vouches for LABIRINT only: MACSKA still has no run
  // records and remains a problem for everyone.
  EXPECT_EQ(elsewhere.ExitCode, 1);
  // The columns follow the contest file, so csaba's row reads LABIRINT 100, MACSKA empty, total
  // 100. In tests.csv such a result carries "graded elsewhere" where a run of this tool would say
  // "graded".
  const std::string scores = FileBytes(Results() / "report" / "scores.csv");
  EXPECT_NE(scores.find("1,csaba,100,,100,"), std::string::npos) << scores;
  EXPECT_NE(FileBytes(Results() / "report" / "tests.csv")
                .find("csaba,LABIRINT,10,2,1,7,HELYES,1,0.05,graded elsewhere,\r\n"),
            std::string::npos);
  EXPECT_EQ(Gradkit({"report", "contest", "--graded-elsewhere", "NINCS"}, tree_.Root()).ExitCode,
            2);
}

// A grade file changed after its run is not scored, whoever changed it.
TEST_F(ExampleContest, AGradeFileChangedAfterItsRunIsNotScored) {
  for (const std::string name : {"anna", "bence", "csaba"}) {
    ASSERT_EQ(Gradkit({"grade", "contest", "--one", name, "MACSKA"}, tree_.Root()).ExitCode, 0);
  }
  const fs::path people = Contest() / "contestants";
  const std::string record = FileBytes(Results() / "runs" / "MACSKA" / "anna.json");
  const std::string anna = FileBytes(people / "anna" / "MACSKA.grd");
  // The record ties a run to its grade file by size and SHA-256 digest. The report compares both
  // with the file it finds, which is what the rest of this test relies on.
  EXPECT_NE(record.find("\"size\": " + std::to_string(anna.size())), std::string::npos) << record;
  EXPECT_NE(record.find("\"sha256\": \"" + tool::Sha256Hex(anna) + "\""), std::string::npos);

  // Two kinds of change are tried: bence's file is replaced by a well-formed one worth 100 points,
  // and csaba's is removed. Both must read "changed after grading" and leave the score empty,
  // while anna's untouched file keeps its 100.
  fs::copy_file(people / "anna" / "MACSKA.grd", people / "bence" / "MACSKA.grd",
                fs::copy_options::overwrite_existing);
  fs::remove(people / "csaba" / "MACSKA.grd");
  const RunResult run = Gradkit({"report", "contest"}, tree_.Root());
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(FileBytes(Results() / "report" / "scores.csv"),
            "rank,contestant,MACSKA,total,problems,notes\r\n"
            "1,anna,100,100,,\r\n"
            "2,bence,,0,MACSKA: MACSKA.grd changed after grading,\r\n"
            "2,csaba,,0,MACSKA: MACSKA.grd changed after grading,\r\n");
  EXPECT_NE(FileBytes(Results() / "report" / "tests.csv")
                .find("bence,MACSKA,1,1,,5,,,,changed after grading,\r\n"),
            std::string::npos);
}

// Long names: the grade file is reached through the contestant's directory,
// never by a name cut at 255 bytes.
TEST(LongNames, ReachTheGradeFileTheGraderWrote) {
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  WriteBytes(contest / "data" / "verseny.dat", "1\r\nTWO\r\n1\r\n1\r\n1\r\n5\r\n");
  WriteScriptGrader(contest / "data" / "two.exe", "cat answer.txt > TWO.grd");
  const std::string full = "  1\r\n 1.1 HELYES\r\n1 \r\n";
  const std::string none = "  0\r\n 1.1 \r\n1 \r\n";

  // A name just long enough for the cut name to end in "\TWO": a file of
  // that name holds full marks, the grader's own file none.
  const fs::path people = fs::absolute(contest / "contestants");
  // The length is chosen so that the contestants' path, a separator, the name and "\TWO" make
  // exactly 255 bytes. With a contestants' path of 60 bytes that is 255 - 60 - 1 - 4 = 190.
  const std::size_t length = 255 - people.string().size() - 1 - std::string("\\TWO").size();
  // The subtraction is unsigned, so a temporary directory with too long a path would wrap round to
  // a huge length. This stops the test there, and it also keeps the name short enough for an
  // ordinary "<name>.json" record.
  ASSERT_LT(length, 250u);
  const std::string cheat(length, 'c');
  WriteBytes(people / cheat / "answer.txt", none);
  WriteBytes(people / cheat / "TWO", full);
  const RunResult run = Gradkit({"grade", "contest"}, tree.Root());
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  // The score of 0 comes from TWO.grd, which the grader wrote. A 5 here would mean that the file
  // TWO had been read in its place.
  EXPECT_EQ(FileBytes(contest / "results" / "report" / "scores.csv"),
            "rank,contestant,TWO,total,problems,notes\r\n1," + cheat + ",0,0,,\r\n");

  // Names too long for "<name>.json": each record takes an escaped and
  // hashed name of its own, and the report reads it back.
  fs::remove_all(people / cheat);
  // With ".json" added this name has 257 bytes, two more than a file name may have on Linux. The
  // next one is 255 bytes by itself and starts with a byte that is not valid UTF-8 and a space, so
  // it needs escaping as well as shortening.
  const std::string longest(252, 'l');
  const std::string odd = "\xff " + std::string(253, 'l');
  const std::string fits(250, 'f');  // "<name>.json" is 255 bytes: still the name itself
  for (const std::string& name : {longest, odd, fits}) {
    WriteBytes(people / name / "answer.txt", full);
  }
  const RunResult recorded = Gradkit({"grade", "contest"}, tree.Root());
  EXPECT_EQ(recorded.ExitCode, 0) << recorded.Errors;
  const std::string scores = "rank,contestant,TWO,total,problems,notes\r\n1," + fits +
                             ",5,5,,\r\n1," + longest + ",5,5,,\r\n1,\\xFF " +
                             std::string(253, 'l') + ",5,5,,\r\n";
  EXPECT_EQ(FileBytes(contest / "results" / "report" / "scores.csv"), scores);
  // A shortened record name is the escaped name cut to 94 characters, "~", 64 hexadecimal digits
  // and ".json.long". In the odd name the first two bytes become "%FF%20", six characters, which
  // leaves room for 88 of the letters. The first grading's record stays in the directory although
  // its contestant is gone, and the scores above show that it adds no row.
  EXPECT_EQ(Entries(contest / "results" / "runs" / "TWO"),
            (std::set<std::string>{
                cheat + ".json",  // the first grading's
                fits + ".json",
                std::string(94, 'l') + "~" +
                    "fbcb5c50c6ffab86b7f5485aaa5751084fb2c02734bfb030435c14112b0fc2f7.json.long",
                "%FF%20" + std::string(88, 'l') + "~" +
                    "343bcf32c86e98eda676ef974ed2a3201bdf55eabd28940cfd054d538cf75287.json.long"}));
  const RunResult report = Gradkit({"report", "contest"}, tree.Root());
  EXPECT_EQ(report.ExitCode, 0) << report.Errors;
  EXPECT_EQ(FileBytes(contest / "results" / "report" / "scores.csv"), scores);
  for (const std::string& name : {longest, odd, fits}) fs::remove_all(people / name);

  // Contestants at a path of 254 bytes score what they earned.
  fs::path deep = tree.Root();
  while (deep.string().size() < 254 - 101) deep /= std::string(100, 'd');
  // The loop adds 101 bytes a turn, a separator and 100 letters, until fewer than 102 are lacking;
  // this last part fills the rest. From a root of 30 bytes the path grows to 131 and 232, then 254
  // - 232 - 1 = 21 letters bring it to 254. No single part exceeds 100 bytes, so only the whole
  // path is long.
  deep /= std::string(254 - deep.string().size() - 1, 'e');
  ASSERT_EQ(fs::absolute(deep).string().size(), 254u);
  WriteBytes(deep / "anna" / "answer.txt", full);
  const RunResult honest =
      Gradkit({"grade", "contest", "--contestants", deep.string()}, tree.Root());
  EXPECT_EQ(honest.ExitCode, 0) << honest.Errors;
  EXPECT_EQ(FileBytes(contest / "results" / "report" / "scores.csv"),
            "rank,contestant,TWO,total,problems,notes\r\n1,anna,5,5,,\r\n");
}

// Every command in the table must fail with its code and say why in exactly one line on the error
// stream. An error that grows to two lines, or a stray note beside it, breaks the count of
// newlines below.
TEST(GradeArguments, ExitCodes) {
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  CopyExampleContest(contest);
  fs::create_directories(tree.Root() / "empty" / "data");
  WriteBytes(tree.Root() / "stops" / "data" / "verseny.dat", "1\r\nMACSKA\r\n1,5\r\n");
  fs::create_symlink(GraderProgram(), tree.Root() / "stops" / "data" / "macska.exe");
  struct Case {
    std::vector<std::string> Arguments;
    int ExitCode;
  };
  // For grade, 3 stands for a command line that is wrong in itself, such as shard 3/3 where the
  // last of three is 2/3, and 2 for a contest that lacks what the arguments name. The --out cases
  // would put results among the organiser's data or the contestants, and are refused as wrong
  // arguments. diff gives 3 here because the contest holds no reports yet.
  const Case cases[] = {
      {{"grade"}, 3},
      {{"grade", "contest", "--jobs", "0"}, 3},
      {{"grade", "contest", "--timeout", "-1"}, 3},
      {{"grade", "contest", "--timeout", "nan"}, 3},
      {{"grade", "contest", "--timeout", "-nan"}, 3},
      {{"grade", "contest", "--timeout", "inf"}, 3},
      {{"grade", "contest", "--timeout", "1e300"}, 3},
      {{"grade", "contest", "--timeout", "0"}, 3},
      {{"grade", "contest", "--shard", "3/3"}, 3},
      {{"grade", "contest", "--shard", "1"}, 3},
      {{"grade", "contest", "--list", "--one", "anna", "MACSKA"}, 3},
      {{"grade", "contest", "--out", "contest/data/results"}, 3},
      {{"grade", "contest", "--out", "contest/contestants/results"}, 3},
      {{"grade", "contest", "--no-such-option"}, 3},
      {{"grade", "empty"}, 2},                          // no contest file
      {{"grade", "contest", "--task", "LABIRINT"}, 2},  // listed, but no grader placed
      {{"grade", "contest", "--task", "NINCS"}, 2},     // not in the contest file
      {{"grade", "contest", "--data", "nowhere"}, 2},
      {{"report", "empty"}, 2},
      {{"diff", "contest"}, 3},
  };
  for (const Case& test : cases) {
    const RunResult run = Gradkit(test.Arguments, tree.Root());
    std::string shown;
    for (const std::string& argument : test.Arguments) shown += argument + " ";
    EXPECT_EQ(run.ExitCode, test.ExitCode) << shown << "\n" << run.Errors;
    EXPECT_NE(run.Errors, "") << shown;
    EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << shown << run.Errors;
  }
  // A refused command must also leave nothing behind: neither the results directory that --out
  // named nor the default one may have been created by any of the cases.
  EXPECT_FALSE(fs::exists(contest / "data" / "results"));
  EXPECT_FALSE(fs::exists(contest / "results"));
}

// What stop 201 means, as the problems name it.
constexpr std::string_view OutOfRange =
    "a number out of range in the organiser's data (verseny.dat or a test input); gradkit check "
    "shows where";

// A contest of small script graders, each ending its run in its own way.
class FailedRuns : public ::testing::Test {
 protected:
  // Each of the six tasks has two tests and one score row worth 3 and 4 points, so a run that
  // counts gives 7. BAD and GOOD write the same grade file but for the space after the last time,
  // and that alone makes BAD's malformed. The tasks' order here is the order of the columns and of
  // the problems in the expected texts.
  void SetUp() override {
    const fs::path data = Contest() / "data";
    std::string contestFile = "6\r\n";
    for (const std::string task : {"STOP", "SLOW", "NOGRD", "BAD", "SIG", "GOOD"}) {
      contestFile += task + "\r\n1\r\n2\r\n1\r\n3 4\r\n";
    }
    WriteBytes(data / "verseny.dat", contestFile);
    WriteScriptGrader(data / "stop.exe",
                      "printf 'Runtime error 201 at 0002:002A.\\r\\n'\nexit 201");
    // exec turns the shell into sleep, so the process gradkit started is the one that sleeps and
    // no child is involved.
    WriteScriptGrader(data / "slow.exe", "exec sleep 30");
    WriteScriptGrader(data / "nogrd.exe", "exit 0");
    WriteScriptGrader(data / "bad.exe",
                      "printf '  1  1\\r\\n 1.1 HELYES\\r\\n 2.1 HELYES\\r\\n3 4\\r\\n' > BAD.grd");
    WriteScriptGrader(data / "sig.exe", "kill -SEGV $$");
    WriteScriptGrader(
        data / "good.exe",
        "printf '  1  1\\r\\n 1.1 HELYES\\r\\n 2.1 HELYES\\r\\n3 4 \\r\\n' > GOOD.grd");
    fs::create_directories(Contest() / "contestants" / "dora");
  }
  fs::path Contest() const { return tree_.Root() / "contest"; }
  TempTree tree_;
};

// Five of dora's six runs fail, and each failure must be told in the same words on the error
// stream, in scores.csv and by the report command. A failed task has an empty cell, and the total
// of 7 is GOOD's 3 + 4 alone.
TEST_F(FailedRuns, AreRecordedAndReportedNeverScoredSilently) {
  // The limit of one second is for SLOW, whose grader would otherwise sleep for 30; it also
  // appears in the expected text "timed out after 1 s".
  const RunResult run = Gradkit({"grade", "contest", "--timeout", "1"}, tree_.Root());
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(
      run.Errors,
      "gradkit grade: runs that failed:\n"
      "  dora\tSTOP: stopped 201 (Runtime error 201 at 0002:002A.): " +
          std::string(OutOfRange) +
          "\n"
          "  dora\tSLOW: timed out after 1 s\n"
          "  dora\tNOGRD: no grade file\n"
          "  dora\tBAD: malformed grade file, line 4: the times line does not end with a space\n"
          "  dora\tSIG: signal 11\n");
  const fs::path results = Contest() / "results";
  EXPECT_EQ(
      FileBytes(results / "report" / "scores.csv"),
      "rank,contestant,STOP,SLOW,NOGRD,BAD,SIG,GOOD,total,problems,notes\r\n"
      "1,dora,,,,,,7,7,\"STOP: stopped 201 (Runtime error 201 at 0002:002A.): " +
          std::string(OutOfRange) +
          "; SLOW: timed out "
          "after 1 s; NOGRD: no grade file; BAD: malformed grade file, line 4: the times line "
          "does not end with a space; SIG: signal 11\",\r\n");
  // Every test of a failed run keeps its row and its points, with result, verdict and times empty
  // and the reason in the run column. GOOD's row shows the times too: 4 ticks are given as 0.22
  // seconds.
  const std::string tests = FileBytes(results / "report" / "tests.csv");
  for (const std::string row :
       {"dora,STOP,1,1,,3,,,,stopped 201,\r\n", "dora,SLOW,2,1,,4,,,,timed out,\r\n",
        "dora,NOGRD,1,1,,3,,,,no grade file,\r\n", "dora,BAD,1,1,,3,,,,malformed grade file,\r\n",
        "dora,SIG,1,1,,3,,,,signal 11,\r\n", "dora,GOOD,2,1,1,4,HELYES,4,0.22,graded,\r\n"}) {
    EXPECT_NE(tests.find(row), std::string::npos) << row;
  }
  const std::string page = FileBytes(results / "report" / "index.html");
  EXPECT_NE(page.find("stopped 201: a number out of range"), std::string::npos) << page;
  // The run records keep how the grader ended as separate members, so the exit code, the stop
  // number and the message can be read without taking apart the text of the problem.
  const std::string record = FileBytes(results / "runs" / "STOP" / "dora.json");
  EXPECT_NE(record.find("\"exit_code\": 201"), std::string::npos) << record;
  EXPECT_NE(record.find("\"stop\": 201"), std::string::npos) << record;
  EXPECT_NE(record.find("\"Runtime error 201 at 0002:002A.\""), std::string::npos) << record;
  const std::string slow = FileBytes(results / "runs" / "SLOW" / "dora.json");
  EXPECT_NE(slow.find("\"timed_out\": true"), std::string::npos) << slow;
  const std::string signal = FileBytes(results / "runs" / "SIG" / "dora.json");
  EXPECT_NE(signal.find("\"signal\": 11"), std::string::npos) << signal;

  // report alone says the same, and exits 1 for the problems
  const RunResult report = Gradkit({"report", "contest"}, tree_.Root());
  EXPECT_EQ(report.ExitCode, 1);
  EXPECT_NE(report.Console.find("Problems:\n  dora: STOP: stopped 201"), std::string::npos)
      << report.Console;
}

// A grade file left by a run that stopped does not count: only the record's
// exit code 0 lets a grade file in.
TEST_F(FailedRuns, AnOldGradeFileOfAStoppedRunDoesNotCount) {
  // The planted file is well formed and worth 7 points, and stop.exe never writes one of its own,
  // so it is still in place when the report is made. Only the way the run ended can keep it out.
  WriteBytes(Contest() / "contestants" / "dora" / "STOP.grd",
             "  1  1\r\n 1.1 HELYES\r\n 2.1 HELYES\r\n3 4 \r\n");
  ASSERT_EQ(Gradkit({"grade", "contest", "--task", "stop"}, tree_.Root()).ExitCode, 1);
  const std::string scores = FileBytes(Contest() / "results" / "report" / "scores.csv");
  EXPECT_NE(scores.find("1,dora,,,,,,,0,STOP: stopped 201"), std::string::npos) << scores;
}

// On a terminal grade shows a progress line, with its failures in colour
// unless NO_COLOR is set; on a pipe it shows none (see above).
TEST_F(FailedRuns, ShowProgressOnATerminalOnly) {
  // script(1) supplies the terminal: it runs the command on a new one and passes on what appears
  // there, so the progress line arrives in Console. Through a plain pipe gradkit would show none.
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is not installed";
  const std::string gradkit = GRADKIT_PROGRAM;
  // script runs the command line by a shell on a new terminal
  const RunResult coloured = RunCommand(
      {"script", "-qec", "'" + gradkit + "' grade contest --task STOP --task GOOD", "/dev/null"},
      tree_.Root(), {"NO_COLOR="});
  // An empty NO_COLOR has to count as not set, since this run is given "NO_COLOR=" and must still
  // be coloured. The leading \r is how the line is rewritten in place.
  EXPECT_NE(coloured.Console.find("\rgraded 2 of 2, \x1b[31m1 failed\x1b[0m"), std::string::npos)
      << coloured.Console;
  const RunResult plain = RunCommand(
      {"script", "-qec", "'" + gradkit + "' grade contest --task STOP --task GOOD", "/dev/null"},
      tree_.Root(), {"NO_COLOR=1"});
  EXPECT_NE(plain.Console.find("\rgraded 2 of 2, 1 failed"), std::string::npos) << plain.Console;
  // No escape sequence of any kind may be left with NO_COLOR=1, not only the red of the failure
  // count.
  EXPECT_EQ(plain.Console.find("\x1b["), std::string::npos) << plain.Console;
}

// Ending gradkit (here by SIGTERM) ends the graders it runs too, though each
// runs in a process group of its own, and gradkit ends by that signal.
TEST_F(FailedRuns, EndingGradeEndsItsGraders) {
  // The grader writes its process ID before exec, and exec keeps the ID, so the file names the
  // sleeping process itself.
  const fs::path pidFile = tree_.Root() / "slow.pid";
  WriteScriptGrader(Contest() / "data" / "slow.exe",
                    "echo $$ > '" + pidFile.string() + "'\nexec sleep 30");
  const std::string gradkit = GRADKIT_PROGRAM;
  // The signal is sent only once the pid file has content, so gradkit is certain to have a grader
  // running when it arrives. wait then reports 128 + 15 = 143 for an end by SIGTERM, which a
  // normal exit after catching the signal would not show as such to a parent. kill -0 sends
  // nothing and only asks whether the grader still exists.
  const RunResult run =
      RunCommand({"sh", "-c",
                  "'" + gradkit +
                      "' grade contest --task SLOW & tool=$!\n"
                      "while [ ! -s slow.pid ]; do sleep 0.05; done\n"
                      "kill -TERM $tool; wait $tool; echo \"gradkit: $?\"\n"
                      "if kill -0 \"$(cat slow.pid)\" 2>/dev/null; then echo 'grader: running'; "
                      "else echo 'grader: gone'; fi"},
                 tree_.Root());
  EXPECT_EQ(run.Console, "gradkit: 143\ngrader: gone\n") << run.Errors;
}

// Nothing a grader starts outlives its run: neither a child left in its
// group when it exits nor one that made a session of its own (setsid),
// whether the grader exits or is killed for its time.
TEST_F(FailedRuns, NothingAGraderStartsOutlivesIt) {
  if (!fs::exists("/usr/bin/setsid")) GTEST_SKIP() << "setsid(1) is not installed";
  const std::string pidFile = (tree_.Root() / "left.pid").string();
  struct Case {
    std::string Task;
    std::string Script;
    int ExitCode;
  };
  // The two GOOD cases write a proper grade file first, so their runs succeed and gradkit exits 0.
  // The leftover child alone must not turn a good run into a failed one.
  const std::string grade =
      "printf '  1  1\\r\\n 1.1 HELYES\\r\\n 2.1 HELYES\\r\\n3 4 \\r\\n' > GOOD.grd\n";
  const Case cases[] = {
      {"GOOD", grade + "sleep 30 & echo $! > '" + pidFile + "'", 0},
      {"GOOD", grade + "setsid sleep 30 & echo $! > '" + pidFile + "'", 0},
      {"SLOW", "setsid sleep 30 & echo $! > '" + pidFile + "'\nexec sleep 30", 1},
  };
  for (const Case& test : cases) {
    // A pid file from the case before would point the check at a process that is already gone, and
    // a leftover of this case would go unnoticed.
    fs::remove(pidFile);
    WriteScriptGrader(Contest() / "data" / (test.Task == "GOOD" ? "good.exe" : "slow.exe"),
                      test.Script);
    // Looked at as soon as gradkit has ended, and a process left over is
    // then killed, so that the test never waits for it.
    const std::string gradkit = GRADKIT_PROGRAM;
    // The state is the letter after the last ")" in /proc/PID/stat; the greedy pattern is needed
    // because the command name in the brackets may itself hold spaces or brackets. No entry, Z (a
    // zombie) and X (dead) all count as gone, since a zombie no longer runs and merely waits to be
    // reaped.
    const RunResult run =
        RunCommand({"sh", "-c",
                    "\"$0\" grade contest --task \"$1\" --timeout 1 >/dev/null 2>&1; code=$?\n"
                    "pid=$(cat \"$2\")\n"
                    "state=$(sed 's/.*) \\(.\\).*/\\1/' \"/proc/$pid/stat\" 2>/dev/null)\n"
                    "case \"$state\" in ''|Z|X) echo \"$code gone\" ;; *) echo \"$code left\"; "
                    "kill -9 \"$pid\" ;; "
                    "esac",
                    gradkit, test.Task, pidFile},
                   tree_.Root());
    EXPECT_EQ(run.Console, std::to_string(test.ExitCode) + " gone\n") << test.Script << run.Errors;
  }
}

// A grader gets descriptors 0, 1 and 2 only, whatever gradkit was given.
TEST_F(FailedRuns, AGraderGetsTheStandardDescriptorsOnly) {
  // The grader itself notes which of the descriptors 3 to 9 are open, one number a line, so an
  // empty fds.txt means that none was passed on.
  WriteScriptGrader(
      Contest() / "data" / "good.exe",
      "for n in 3 4 5 6 7 8 9; do if [ -e /proc/self/fd/$n ]; then echo $n; fi; done > fds.txt\n"
      "printf '  1  1\\r\\n 1.1 HELYES\\r\\n 2.1 HELYES\\r\\n3 4 \\r\\n' > GOOD.grd");
  const std::string gradkit = GRADKIT_PROGRAM;
  // The shell opens 3 and 4 and then becomes gradkit by exec, which hands both on to it. Without
  // them the test could pass merely because there was nothing to inherit.
  const RunResult run = RunCommand(
      {"sh", "-c", "exec 3</dev/null 4>/dev/null; exec \"$0\" grade contest --task GOOD", gradkit},
      tree_.Root());
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(FileBytes(Contest() / "contestants" / "dora" / "fds.txt"), "");
}

// More jobs at once than the descriptors allow: the runs wait for a slot,
// and every one is graded.
TEST(ManyJobs, WaitForDescriptorsInsteadOfFailing) {
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  WriteBytes(contest / "data" / "verseny.dat", "1\r\nONE\r\n1\r\n1\r\n1\r\n5\r\n");
  WriteScriptGrader(contest / "data" / "one.exe",
                    "printf '  1\\r\\n 1.1 HELYES\\r\\n1 \\r\\n' > ONE.grd");
  // Eighty runs cannot each hold even one descriptor under the limit of 64 set below, so 1000 jobs
  // at once have to be held back somewhere.
  for (int i = 0; i < 80; ++i)
    fs::create_directories(contest / "contestants" / ("c" + std::to_string(i)));
  const std::string gradkit = GRADKIT_PROGRAM;
  const RunResult run = RunCommand(
      {"sh", "-c", "ulimit -n 64 && exec \"$0\" grade contest --jobs 1000", gradkit}, tree.Root());
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(run.Errors, "");
  // The table has its heading and one line for each of the 80 contestants. A Problems section, or
  // a contestant left out, would change the count of 81.
  EXPECT_EQ(std::count(run.Console.begin(), run.Console.end(), '\n'), 81);
}

TEST_F(FailedRuns, AGraderThatCannotStartIsReported) {
  // This replaces all the permissions, so no execute bit is left and starting the file fails even
  // for root. The run must then be told as "not started" with the system's reason, not as an exit
  // code of a grader that never ran.
  fs::permissions(Contest() / "data" / "good.exe", fs::perms::owner_read);
  const RunResult run = Gradkit({"grade", "contest", "--task", "GOOD"}, tree_.Root());
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Errors,
            "gradkit grade: runs that failed:\n"
            "  dora\tGOOD: not started: Permission denied\n");
}

// Names that look like options, shell syntax, HTML, CSV or escapes are taken through a whole
// grade, and each output must show them in its own quoting while the directories and run records
// keep the raw bytes.
TEST(ContestantNames, AreDataNeverPathsOrOptions) {
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  WriteBytes(contest / "data" / "verseny.dat", "1\r\nTWO\r\n1\r\n1\r\n1\r\n5\r\n");
  // The grader notes where it ran and with which arguments, then copies the
  // contestant's prepared grade file.
  WriteScriptGrader(contest / "data" / "two.exe",
                    "echo \"$#\" > args.txt\ncat answer.txt > TWO.grd");
  // The literal with \xFF is split in two because the "b" that follows is a hexadecimal digit and
  // would be read as part of the escape.
  const std::vector<std::string> names = {"-rf",
                                          "--one",
                                          "with space",
                                          "quote\"d",
                                          "it's",
                                          "<i>x&amp;",
                                          "\xC3\xA1rv\xC3\xADz",
                                          "odd\xFF"
                                          "byte",
                                          "semi;colon,comma",
                                          "back\\slash",
                                          "tab\there",
                                          "new\nline"};
  for (const std::string& name : names) {
    WriteBytes(contest / "contestants" / name / "answer.txt", "  1\r\n 1.1 HELYES\r\n1 \r\n");
  }
  // The link leads to an empty directory outside the contestants. It must still be empty after
  // grading, which shows that no grader ran through the link.
  fs::create_directories(tree.Root() / "elsewhere");
  fs::create_directory_symlink(tree.Root() / "elsewhere", contest / "contestants" / "linked");
  WriteBytes(contest / "contestants" / "plain-file", "x");

  const RunResult run = Gradkit({"grade", "contest"}, tree.Root());
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(run.Errors,
            "gradkit grade: note: linked: a symbolic link, skipped\n"
            "gradkit grade: note: plain-file: not a directory, skipped\n");
  for (const std::string& name : names) {
    // The grader writes its number of arguments, so "0" shows that the name was not passed to it
    // on a command line, where "-rf" could act as an option.
    EXPECT_EQ(FileBytes(contest / "contestants" / name / "args.txt"), "0\n") << name;
    EXPECT_TRUE(fs::exists(contest / "results" / "runs" / "TWO" / (name + ".json"))) << name;
  }
  EXPECT_TRUE(fs::is_empty(tree.Root() / "elsewhere"));

  const std::string scores = FileBytes(contest / "results" / "report" / "scores.csv");
  // In the CSV a name that starts with "-" gets an apostrophe before it, so that a spreadsheet
  // does not take it for a formula. Quotes are doubled, and invalid bytes, control characters and
  // the backslash become \xNN. Escaping the backslash too keeps a name that contains "\x0A" as
  // text apart from one with a real newline.
  for (const std::string row :
       {"1,'--one,5,5,,\r\n", "1,'-rf,5,5,,\r\n", "1,\"quote\"\"d\",5,5,,\r\n",
        "1,<i>x&amp;,5,5,,\r\n", "1,odd\\xFFbyte,5,5,,\r\n", "1,\"semi;colon,comma\",5,5,,\r\n",
        "1,back\\x5Cslash,5,5,,\r\n", "1,tab\\x09here,5,5,,\r\n", "1,new\\x0Aline,5,5,,\r\n",
        "1,\xC3\xA1rv\xC3\xADz,5,5,,\r\n"}) {
    EXPECT_NE(scores.find(row), std::string::npos) << row << "\n" << scores;
  }
  const std::string page = FileBytes(contest / "results" / "report" / "index.html");
  // The name already contains "&amp;", and its ampersand must be escaped again, so that the page
  // shows the name as it is and not as "&".
  EXPECT_NE(page.find("&lt;i&gt;x&amp;amp;"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);

  // The job list keeps one name to a field and no name reads as an option.
  const RunResult list = Gradkit({"grade", "contest", "--list"}, tree.Root());
  EXPECT_NE(list.Console.find("\\x2D-one\tTWO\n"), std::string::npos) << list.Console;
  EXPECT_NE(list.Console.find("\\x2Drf\tTWO\n"), std::string::npos);
  EXPECT_NE(list.Console.find("new\\x0Aline\tTWO\n"), std::string::npos);
  EXPECT_NE(list.Console.find("back\\x5Cslash\tTWO\n"), std::string::npos);
  EXPECT_EQ(std::count(list.Console.begin(), list.Console.end(), '\n'),
            static_cast<long>(names.size()));
  // The grade file of the first run is removed, so finding it again proves that --one turned the
  // escaped name from the list back into the real one and ran the grader there.
  fs::remove(contest / "contestants" / "new\nline" / "TWO.grd");
  const RunResult one = Gradkit({"grade", "contest", "--one", "new\\x0Aline", "TWO"}, tree.Root());
  EXPECT_EQ(one.ExitCode, 0) << one.Errors;
  EXPECT_TRUE(fs::exists(contest / "contestants" / "new\nline" / "TWO.grd"));
}

// Two tasks, one of them with two score rows, and equal totals sharing a rank.
TEST(TwoTasks, ScoreEveryRowAndShareRanks) {
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  CopyExampleContest(contest);
  // A second task of three tests and two score rows, listed first.
  std::string contestFile = FileBytes(contest / "data" / "verseny.dat");
  // The first three bytes are the count line "3\r\n". They are replaced by a count of 4 and the
  // whole entry of KETTO, which puts it ahead of the three tasks of the example.
  contestFile.replace(0, 3, "4\r\nKETTO\r\n1\r\n3\r\n2\r\n1 2 3\r\n10 20 30\r\n");
  WriteBytes(contest / "data" / "verseny.dat", contestFile);
  WriteScriptGrader(contest / "data" / "ketto.exe", "cat answer.txt > KETTO.grd");
  const fs::path people = contest / "contestants";
  // KETTO: anna 1 + 2 + 30 = 33, bence 3, csaba 10 + 3 + 30 = 43; with
  // MACSKA's 100, 40 and 0 bence and csaba both have 43.
  WriteBytes(people / "anna" / "answer.txt",
             "  1  1  0\r\n  0  0  1\r\n 1.1 HELYES\r\n 1.2 \r\n 2.1 HELYES\r\n 2.2 \r\n"
             " 3.1 HIBA: van megold\xA0s\r\n 3.2 \r\n1 2 3 \r\n");
  // The times -1 are kept as ticks in tests.csv, but their seconds are left empty, as the check on
  // bence's row at the end shows.
  WriteBytes(people / "bence" / "answer.txt",
             "  0  0  1\r\n  0  0  0\r\n 1.1 \r\n 1.2 \r\n 2.1 \r\n 2.2 \r\n 3.1 HELYES\r\n"
             " 3.2 \r\n-1 -1 7 \r\n");
  WriteBytes(people / "csaba" / "answer.txt",
             "  0  0  1\r\n  1  0  1\r\n 1.1 \r\n 1.2 \r\n 2.1 \r\n 2.2 \r\n 3.1 \r\n 3.2 \r\n"
             "0 0 0 \r\n");
  fs::create_directories(people / "dani");  // hands in nothing at all

  const RunResult run = Gradkit({"grade", "contest"}, tree.Root());
  EXPECT_EQ(run.ExitCode, 1) << run.Errors;
  // bence and csaba share rank 2, and dani comes at 4, not 3, because a shared rank uses up the
  // places of all who hold it. dani's KETTO is "-" since that run failed, while MACSKA's grader
  // ran without an answer and gave a real 0.
  EXPECT_EQ(run.Console,
            "Rank  Contestant  KETTO  MACSKA  Total\n"
            "   1  anna           33     100    133\n"
            "   2  bence           3      40     43\n"
            "   2  csaba          43       0     43\n"
            "   4  dani            -       0      0\n"
            "Problems:\n"
            "  dani: KETTO: exit 1 (cat: answer.txt: No such file or directory)\n");
  EXPECT_EQ(FileBytes(contest / "results" / "report" / "scores.csv"),
            "rank,contestant,KETTO,MACSKA,total,problems,notes\r\n"
            "1,anna,33,100,133,,\r\n"
            "2,bence,3,40,43,,\r\n"
            "2,csaba,43,0,43,,\r\n"
            "4,dani,,0,0,KETTO: exit 1 (cat: answer.txt: No such file or directory),\r\n");
  const std::string tests = FileBytes(contest / "results" / "report" / "tests.csv");
  // Cutting at anna's first MACSKA row leaves the heading and the six KETTO rows. Each test
  // appears once for each score row, with that row's points. The byte \xA0 of the DOS text has
  // become the UTF-8 form of the same letter.
  EXPECT_EQ(tests.substr(0, tests.find("anna,MACSKA")),
            "contestant,task,test,row,result,points,verdict,ticks,seconds,run,run_end\r\n"
            "anna,KETTO,1,1,1,1,HELYES,1,0.05,graded,\r\n"
            "anna,KETTO,1,2,0,10,,1,0.05,graded,\r\n"
            "anna,KETTO,2,1,1,2,HELYES,2,0.11,graded,\r\n"
            "anna,KETTO,2,2,0,20,,2,0.11,graded,\r\n"
            "anna,KETTO,3,1,0,3,HIBA: van megold\xC3\xA1s,3,0.16,graded,\r\n"
            "anna,KETTO,3,2,1,30,,3,0.16,graded,\r\n");
  EXPECT_NE(tests.find("bence,KETTO,1,1,0,1,,-1,,graded,\r\n"), std::string::npos);
  EXPECT_NE(tests.find("dani,KETTO,3,2,,30,,,,exit 1,\r\n"), std::string::npos);
}

// grade checks the data of the tasks whose grader is this one before it
// grades (a short score row, a wrong answer flag), says what it finds and
// grades all the same; the page shows it above the ranking. report does the
// same on its own.
TEST(DataCheck, IsSaidBeforeGradingAndHeadsThePage) {
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  WriteTwoTestContest(contest, "1");
  WriteBytes(contest / "data" / "verseny.dat", CrLf({"1", "macska", "1", "2", "1", "1"}));
  WriteBytes(contest / "data" / "macska.be2",
             CrLf({"3 3", "1 2", "2 3 1 5", "1 3 1 1", "3 1 1 1"}));
  WriteBytes(contest / "data" / "macska.ki2", CrLf({"1"}));  // no hole: no way out
  WriteTwoTestAnswers(contest / "contestants" / "anna", TimeRecord(3), TimeRecord(4));
  const std::vector<std::string> found = {
      "verseny.dat:6: error: [contest-file] entry 1 \"macska\", score row 1: its line holds 1 of "
      "the T = 2 points; the grader reads 0 for test 2 (the file ends)",
      "macska.ki2:1: error: [answer-flag] the first number 1 says there is a solution, but no "
      "accepted mouse path exists"};
  const std::string counts =
      "the check of contest/data finds 2 errors and 0 warnings (gradkit check contest/data tells "
      "more)\n";

  // grade comes first because report needs its run records. Both must exit 0: errors found in the
  // data are said and shown but do not make the command fail.
  for (const std::string command : {"grade", "report"}) {
    SCOPED_TRACE(command);
    const RunResult run = Gradkit({command, "contest"}, tree.Root());
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    std::string said;
    for (const std::string& line : found) said += "gradkit " + command + ": " + line + "\n";
    EXPECT_EQ(run.Errors, said + "gradkit " + command + ": " + counts);
    EXPECT_NE(run.Console.find("anna"), std::string::npos) << run.Console;  // graded all the same
    const std::string index = FileBytes(contest / "results" / "report" / "index.html");
    const std::size_t section = index.find("<section id=\"data-check\">");
    const std::size_t ranking = index.find("<section id=\"ranking\">");
    ASSERT_NE(section, std::string::npos) << index;
    EXPECT_LT(section, ranking);
    std::string items;
    for (const std::string& line : found) {
      std::string escaped;
      // The findings quote the task's name, and the page writes those quotes as &quot;, so the
      // expected lines are escaped the same way before the search.
      for (const char c : line) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
      items += "<li class=\"data-error\">" + escaped + "</li>\n";
    }
    // All the items are joined into one string, so they must follow one another on the page in the
    // order in which they were said, starting after the section's heading.
    EXPECT_NE(index.find(items, section), std::string::npos) << index;
  }
}

// Where the check cannot run, grading says so instead of leaving it out in
// silence.
TEST(DataCheck, ThatCannotRunIsSaid) {
  TempTree tree;
  const fs::path contest = tree.Root() / "contest";
  WriteTwoTestContest(contest, "1");
  WriteTwoTestAnswers(contest / "contestants" / "anna", TimeRecord(3), TimeRecord(4));
  // TMPDIR names a directory that does not exist, so the check finds no place to work in. The run
  // still grades and exits 0, and the check that could not be made is counted as the one warning.
  const RunResult run =
      Gradkit({"grade", "contest"}, tree.Root(), {"TMPDIR=" + (tree.Root() / "none").string()});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(run.Errors,
            "gradkit grade: the data is not checked: no temporary directory can be made for it\n"
            "gradkit grade: the check of contest/data finds 0 errors and 1 warning (gradkit check "
            "contest/data tells more)\n");
}

}  // namespace
}  // namespace grader::testing
