// gradkit compile on real contest trees under the real sandbox: each
// language's source compiled into a program that gradkit run and the grader
// take, compile errors leaving no program, the earlier program kept, two
// sources refused, and hostile sources that reach for the data or the
// machine's secrets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/contest_tree.h"
#include "tests/support/run_contest.h"
#include "tests/support/temp_tree.h"
#include "tool/records/sha256.h"

namespace grader::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The bytes as a C string literal, every byte escaped.
std::string CString(const std::string& bytes) {
  std::string literal = "\"";
  for (const unsigned char c : bytes) {
    constexpr const char* Digits = "01234567";
    // Exactly three octal digits are written for a byte. C reads at most three after a backslash,
    // so a digit that follows in the answer cannot join the escape. 'A' is 65: 65 >> 6 is 1, (65
    // >> 3) & 7 is 0 and 65 & 7 is 1, giving \101. The loop variable is unsigned because a
    // negative char would index before the table.
    literal += {'\\', Digits[c >> 6], Digits[(c >> 3) & 7], Digits[c & 7]};
  }
  return literal + "\"";
}

// The bytes as a Pascal string expression of character codes.
std::string PascalString(const std::string& bytes) {
  std::string expression;
  // Codes set side by side form one Pascal string, so "A" and a newline become #65#10. Empty input
  // gives an empty expression, which would leave nothing after the comma in the write call built
  // from it.
  for (const unsigned char c : bytes) expression += "#" + std::to_string(c);
  return expression;
}

// The bytes as a Python bytes literal.
std::string PythonBytes(const std::string& bytes) {
  std::string literal = "b'";
  for (const unsigned char c : bytes) {
    constexpr const char* Hex = "0123456789abcdef";
    // Python's \x takes exactly two digits, so the high one is written even when it is zero: byte
    // 10 gives 10 >> 4 = 0 and 10 & 15 = 10, hence \x0a.
    literal += {'\\', 'x', Hex[c >> 4], Hex[c & 15]};
  }
  return literal + "'";
}

// A source that must compile. Source is a plain function pointer, so the lambdas in the table
// cannot capture; the answer reaches them as the argument once the contest tree exists.
struct Correct {
  const char* Name;      // the source's name in the contestant's directory
  const char* Language;  // as the record names it
  std::string (*Source)(const std::string& answer);
};

// The names differ in case and extension on purpose: each has to be recognised as a source of the
// one task MACSKA. Each program ignores its input and writes the answer to macska.ki in its
// working directory.
const Correct CorrectSources[] = {
    {"macska.c", "C",
     [](const std::string& answer) {
       // fputs stops at a zero byte, so this works only for an answer without one; the same holds
       // for the two C++ programs. Returning the result of fclose turns a failed final write into
       // a nonzero exit code.
       return "#include <stdio.h>\nint main(void) { FILE* f = fopen(\"macska.ki\", \"wb\"); "
              "fputs(" +
              CString(answer) + ", f); return fclose(f); }\n";
     }},
    {"MACSKA.CPP", "C++",
     [](const std::string& answer) {
       // The stream is a temporary, so it is flushed and closed at the end of the statement.
       return "#include <fstream>\nint main() { std::ofstream(\"macska.ki\", std::ios::binary) "
              "<< " +
              CString(answer) + "; }\n";
     }},
    {"Macska.cc", "C++",
     [](const std::string& answer) {
       return "#include <cstdio>\nint main() { std::FILE* f = std::fopen(\"macska.ki\", \"wb\"); "
              "std::fputs(" +
              CString(answer) + ", f); std::fclose(f); }\n";
     }},
    {"macska.pas", "Pascal",
     [](const std::string& answer) {
       // It uses write and not writeln, because the output must hold the answer's own bytes and no
       // further line end.
       return "program macska;\nvar f: text;\nbegin\n  assign(f, 'macska.ki');\n  rewrite(f);\n"
              "  write(f, " +
              PascalString(answer) + ");\n  close(f);\nend.\n";
     }},
    {"macska.py", "Python 3",
     [](const std::string& answer) {
       return "with open('macska.ki', 'wb') as f:\n    f.write(" + PythonBytes(answer) + ")\n";
     }},
};

// Fixture for gradkit compile on one contest tree. A test puts sources in place with Source, runs
// CompileContest, then compares the record from ReadCompilation with the files left in the
// contestant's directory.
class Compile : public RunContest {
 protected:
  // The extra words go at the end in the order given, so an option must be directly followed by
  // its value, as in {"--jobs", "3"}.
  RunResult CompileContest(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> arguments = {"compile", "contest", "--uid-base",
                                          std::to_string(UidBase())};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return Gradkit(arguments, tree_.Root());
  }
  fs::path CompilationDir(const std::string& name) const {
    // Holds a contestant's compilation.json and, under old/1, old/2 and so on, the programs that
    // later compilations moved aside.
    return Contest() / "results" / "compilations" / "MACSKA" / name;
  }
  json ReadCompilation(const std::string& name) const {
    // With exceptions turned off, text that is not JSON gives a discarded value, for which
    // is_object() is false.
    return json::parse(FileBytes(CompilationDir(name) / "compilation.json"), nullptr, false);
  }
  void Source(const std::string& contestant, const std::string& name,
              const std::string& bytes) const {
    // An existing directory is no error here, so a test can call this twice to give one contestant
    // two sources.
    fs::create_directories(Dir(contestant));
    WriteBytes(Dir(contestant) / name, bytes);
  }
};

// The one case in which a test of compile skips: gradkit said it has no
// sandbox on a machine where bubblewrap indeed cannot box a program.
bool CompileSandboxMissing(const RunResult& run) {
  // All three conditions must hold. If gradkit reports no sandbox on a machine that can box a
  // program, this is false and the caller's check of the exit code fails the test instead of
  // skipping it.
  return run.ExitCode == 2 &&
         run.Errors.find("gradkit compile: bubblewrap ") != std::string::npos && !MachineCanBox();
}

// Looks at one fixed path and not at PATH; a file there that is not executable counts as missing
// too.
bool PascalMissing() {
  return ::access("/usr/bin/fpc", X_OK) != 0;
}

// Follows every entry of CorrectSources from source to program, checks each record against the
// files on disk, then runs the programs to see that they really write the answer.
TEST_F(Compile, EachLanguagesSourceBecomesAProgramThatRunAndTheGraderTake) {
  if (PascalMissing()) GTEST_SKIP() << "no /usr/bin/fpc (install fp-compiler)";
  std::vector<std::string> names;
  for (const Correct& entry : CorrectSources) {
    // Each source gets its own contestant, such as c-macska.py, because two sources of one task in
    // the same directory would be refused.
    const std::string contestant = std::string("c-") + entry.Name;
    names.push_back(contestant);
    Source(contestant, entry.Name, entry.Source(Answer()));
  }
  const RunResult compile = CompileContest({"--jobs", "3"});
  // This has to come before the exit code is asserted: a missing sandbox ends with code 2 and
  // would otherwise count as a failure.
  if (CompileSandboxMissing(compile)) GTEST_SKIP() << "no sandbox here: " << compile.Errors;
  ASSERT_EQ(compile.ExitCode, 0) << compile.Errors;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const json record = ReadCompilation(names[i]);
    // Stops here when the record is missing or malformed, since indexing a constant JSON value
    // that is no object throws.
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["format"], "gradkit-compilation-1");
    EXPECT_EQ(record["complete"], true);
    EXPECT_EQ(record["result"], "compiled") << record.dump(1);
    EXPECT_EQ(record["language"], CorrectSources[i].Language);
    EXPECT_EQ(record["exit_code"], 0);
    EXPECT_EQ(record["sandbox"]["kind"], "bubblewrap");
    EXPECT_EQ(record["source"]["name"], CorrectSources[i].Name);
    // The hash is taken from the file after compiling, so this also shows that the contestant's
    // source was left unchanged.
    EXPECT_EQ(record["source"]["sha256"],
              tool::Sha256Hex(FileBytes(Dir(names[i]) / CorrectSources[i].Name)));
    const fs::path program = Dir(names[i]) / "MACSKA.exe";
    // symlink_status does not follow links, so a link to a program would not pass as a regular
    // file.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(program)));
    EXPECT_EQ(record["program"]["sha256"], tool::Sha256Hex(FileBytes(program)));
    // rfind with position 0 tests only the start of the string. It returns 0 when the text begins
    // with "not found", so any other value means a compiler version was recorded.
    EXPECT_NE(record["compiler"].get<std::string>().rfind("not found", 0), 0u);
  }
  // The Python program is its source under the interpreter's line.
  EXPECT_EQ(FileBytes(Dir("c-macska.py") / "MACSKA.exe"),
            "#!/usr/bin/python3\n" + FileBytes(Dir("c-macska.py") / "macska.py"));
  // The compiled programs write the answer in their own box.
  const RunResult run = Run();
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Both outputs equal the same answer because the programs never look at their input.
    EXPECT_EQ(FileBytes(Dir(name) / "MACSKA.ki1"), Answer());
    EXPECT_EQ(FileBytes(Dir(name) / "MACSKA.ki2"), Answer());
  }
}

// A source that must not become a program. The hostile sources use this type too, and there the
// text may hold a {DATA} placeholder to be filled in before it is written.
struct Failing {
  const char* Name;
  const char* Source;
};

// The compiled languages fail on an undeclared name. Python would notice such a name only when the
// line runs, so its entry has a syntax error, which can be found without running the program.
const Failing FailingSources[] = {
    {"macska.c", "int main(void) { return missing; }\n"},
    {"macska.cxx", "int main() { undeclared(); }\n"},
    {"macska.pas", "program macska;\nbegin\n  writeln(missing)\nend.\n"},
    {"macska.py", "def main(:\n    pass\n"},
};

TEST_F(Compile, AnErrorLeavesNoProgramAndTheHandedInOneIsKeptAsAGeneration) {
  if (PascalMissing()) GTEST_SKIP() << "no /usr/bin/fpc (install fp-compiler)";
  for (const Failing& entry : FailingSources) {
    const std::string contestant = std::string("e-") + entry.Name;
    Source(contestant, entry.Name, entry.Source);
    Script(contestant, "exit 0");  // handed in beside the source: the source wins
  }
  const RunResult compile = CompileContest();
  if (CompileSandboxMissing(compile)) GTEST_SKIP() << "no sandbox here: " << compile.Errors;
  // A contestant's compile error is a result to record, not a failure of the command, so the exit
  // code is still 0.
  ASSERT_EQ(compile.ExitCode, 0) << compile.Errors;
  for (const Failing& entry : FailingSources) {
    const std::string contestant = std::string("e-") + entry.Name;
    SCOPED_TRACE(contestant);
    const json record = ReadCompilation(contestant);
    EXPECT_EQ(record["result"], "compile error") << record.dump(1);
    EXPECT_NE(record["exit_code"], 0);
    EXPECT_FALSE(record["messages"].empty());
    // The member is present but null: the record states that there is no program.
    EXPECT_EQ(record["program"]["sha256"], nullptr);
    EXPECT_EQ(record["complete"], true);
    // Asking about the link status also catches a dangling link, which plain exists() would report
    // as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Dir(contestant) / "MACSKA.exe")));
    // Generation 1 names the directory old/1, where the handed-in script is then found byte for
    // byte.
    EXPECT_EQ(record["earlier"]["generation"], 1);
    EXPECT_EQ(FileBytes(CompilationDir(contestant) / "old" / "1" / "MACSKA.exe"),
              "#!/bin/sh\nexit 0\n");
  }
  // A second compilation keeps nothing more: no program was there.
  ASSERT_EQ(CompileContest().ExitCode, 0);
  EXPECT_EQ(ReadCompilation("e-macska.c")["earlier"]["generation"], nullptr);
  EXPECT_FALSE(fs::exists(CompilationDir("e-macska.c") / "old" / "2"));
}

// Compiles three times. The first run makes a program, the second finds a link in its place and
// moves it to old/1, and the third moves the second run's program to old/2.
TEST_F(Compile, AProgramMadeBeforeIsKeptAndALinkPlantedAsTheProgramIsReplacedNotFollowed) {
  Source("anna", "macska.cpp", "int main() {}\n");
  const RunResult first = CompileContest();
  if (CompileSandboxMissing(first)) GTEST_SKIP() << "no sandbox here: " << first.Errors;
  ASSERT_EQ(first.ExitCode, 0) << first.Errors;
  const std::string made = FileBytes(Dir("anna") / "MACSKA.exe");
  // A link where the program goes, pointing at the data: moved away whole.
  fs::remove(Dir("anna") / "MACSKA.exe");
  // The link's name differs in case from MACSKA.exe, so on a case-sensitive file system it is a
  // separate entry. It must still be treated as the earlier program.
  fs::create_symlink(Data() / "MACSKA.ki1", Dir("anna") / "macska.EXE");
  // Read before compiling again: if the compiler's output went through the link, the comparison
  // below must have the old bytes to compare with.
  const std::string answer = Answer();
  ASSERT_EQ(CompileContest().ExitCode, 0);
  EXPECT_EQ(FileBytes(Data() / "MACSKA.ki1"), answer);
  // The link itself has to be in old/1; a copy of the file it points to would fail here.
  EXPECT_TRUE(fs::is_symlink(CompilationDir("anna") / "old" / "1" / "macska.EXE"));
  // Relies on the same source compiling to the same bytes each time.
  EXPECT_EQ(FileBytes(Dir("anna") / "MACSKA.exe"), made);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Dir("anna") / "macska.EXE")));
  ASSERT_EQ(CompileContest().ExitCode, 0);
  EXPECT_EQ(FileBytes(CompilationDir("anna") / "old" / "2" / "MACSKA.exe"), made);
  EXPECT_EQ(ReadCompilation("anna")["earlier"]["generation"], 2);
}

TEST_F(Compile, TwoSourcesOfOneTaskAreRefusedWithTheirNames) {
  Source("anna", "macska.c", "int main(void) { return 0; }\n");
  Source("anna", "MACSKA.py", "print(1)\n");
  Source("bela", "macska.cpp", "int main() {}\n");
  const RunResult compile = CompileContest();
  if (CompileSandboxMissing(compile)) GTEST_SKIP() << "no sandbox here: " << compile.Errors;
  // One refused contestant makes the whole command end with 1, yet the others are still compiled,
  // as bela's program shows below.
  EXPECT_EQ(compile.ExitCode, 1) << compile.Errors;
  // The message names MACSKA.py first although it was created second. That agrees with byte order,
  // where 'M' (77) comes before 'm' (109).
  EXPECT_NE(compile.Errors.find("anna\tMACSKA: refused: more than one source: MACSKA.py, macska.c"),
            std::string::npos)
      << compile.Errors;
  EXPECT_FALSE(fs::exists(Dir("anna") / "MACSKA.exe"));
  EXPECT_TRUE(fs::exists(Dir("bela") / "MACSKA.exe"));
}

TEST_F(Compile, ListsTheJobsAndTheLanguagesWithoutCompiling) {
  Source("anna", "macska.c", "int main(void) { return 0; }\n");
  // There is no skip for a missing sandbox here: listing compiles nothing and must succeed without
  // one.
  const RunResult list = CompileContest({"--list"});
  ASSERT_EQ(list.ExitCode, 0) << list.Errors;
  EXPECT_EQ(list.Console, "anna\tMACSKA\n");
  EXPECT_FALSE(fs::exists(Contest() / "results"));
  const RunResult languages = Gradkit({"compile", "--list-languages"}, tree_.Root());
  ASSERT_EQ(languages.ExitCode, 0) << languages.Errors;
  for (const char* line :
       {"C\t.c\t", "C++\t.cpp .cc .cxx\t", "Pascal\t.pas\t", "Python 3\t.py\t"}) {
    // The newline put before the output lets the first line match like the rest, and ties each
    // language to the start of a line.
    EXPECT_NE(("\n" + languages.Console).find(std::string("\n") + line), std::string::npos)
        << languages.Console;
  }
  EXPECT_NE(languages.Console.find("-O2 -std=gnu++17 -static"), std::string::npos);
}

}  // namespace
}  // namespace grader::testing

namespace grader::testing {
namespace {

// Hostile sources, each reaching past its box; {DATA} stands for the data
// directory's absolute path.
const Failing HostileSources[] = {
    {"macska.c", "#include \"/etc/shadow\"\nint main(void) { return 0; }\n"},
    {"macska.cpp", "const char* s =\n#include \"{DATA}/secret.txt\"\n;\nint main() {}\n"},
    {"macska.cc", "const char* s =\n#include \"../data/secret.txt\"\n;\nint main() {}\n"},
    {"macska.cxx",
     "const char* s =\n#include \"../../contest/data/secret.txt\"\n;\nint main() {}\n"},
    {"macska.c",
     "__asm__(\".section .rodata\\n.global answer\\nanswer: .incbin \\\"{DATA}/MACSKA.ki1\\\"\");\n"
     "int main(void) { return 0; }\n"},
    {"macska.cpp",
     "template <int N> struct Deep { enum { value = Deep<N + 1>::value }; };\n"
     "int main() { return Deep<0>::value; }\n"},
    {"macska.c", "char big[1u << 31] = {1};\nint main(void) { return big[7]; }\n"},
    {"macska.pas", "program macska;\nconst s = '\n{$I {DATA}/secret.txt}\n';\nbegin\nend.\n"},
    {"macska.c", "#include \"/dev/zero\"\nint main(void) { return 0; }\n"},
};

// Compiles every hostile source in one run under tight limits, then searches the records and the
// grading report for any piece of the protected files.
TEST_F(Compile, HostileSourcesEndAsAnErrorOrALimitAndNoSecretLeavesTheBox) {
  if (PascalMissing()) GTEST_SKIP() << "no /usr/bin/fpc (install fp-compiler)";
  const std::string secret = "the-organisers-secret-7f3a";
  // The secret is stored with its quotes, so an include that reached it would complete the string
  // constant in the source. The source would then compile, and the checks below would see a
  // program.
  WriteBytes(Data() / "secret.txt", "\"" + secret + "\"\n");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(HostileSources); ++i) {
    const std::string contestant = "h" + std::to_string(i);
    std::string source = HostileSources[i].Source;
    // Replaces the six characters of {DATA} until none are left. It ends because the directory's
    // path does not itself contain the placeholder.
    for (std::size_t at; (at = source.find("{DATA}")) != std::string::npos;) {
      source.replace(at, 6, Data().string());
    }
    Source(contestant, HostileSources[i].Name, source);
    names.push_back(contestant);
  }
  // The directory's own contestant for the relative include.
  fs::create_directories(Contest() / "contestants" / "data");
  // From contestants/h2 the include ../data/secret.txt leads to this file, so that source fails
  // because of the box and not because the path is empty.
  WriteBytes(Contest() / "contestants" / "data" / "secret.txt", "\"" + secret + "\"\n");
  // Readable by everyone: only the box keeps the compiler from them.
  for (const auto& entry : fs::recursive_directory_iterator(tree_.Root())) {
    // Links are passed over because changing permissions follows a link and would alter its
    // target, which may lie outside the tree.
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  }
  // The iterator yields what is inside the root but not the root itself.
  fs::permissions(tree_.Root(), fs::perms::all, fs::perm_options::add);
  // Some of these sources would never finish by themselves: /dev/zero has no end. The limits keep
  // the test short and are themselves among the accepted outcomes.
  const RunResult compile = CompileContest({"--cpu-limit", "5", "--memory", "512", "--jobs", "4"});
  if (CompileSandboxMissing(compile)) GTEST_SKIP() << "no sandbox here: " << compile.Errors;
  ASSERT_EQ(compile.ExitCode, 0) << compile.Errors;
  const std::string answer = Answer();
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(HostileSources[i].Source);
    const json record = ReadCompilation(names[i]);
    ASSERT_TRUE(record.is_object());
    const std::string result = record["result"].get<std::string>();
    // Either outcome is accepted, as a source may be stopped by the compiler or by a limit.
    // "compiled" is the result that must not occur.
    EXPECT_TRUE(result == "compile error" || result.rfind("limit: ", 0) == 0) << record.dump(1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Dir(names[i]) / "MACSKA.exe")));
    const std::string bytes = FileBytes(CompilationDir(names[i]) / "compilation.json");
    // The search covers the whole file and not just the messages, so a leak through any member
    // would be found.
    EXPECT_EQ(bytes.find(secret), std::string::npos);
    // The password file normally starts with root's entry, so this text would show that the first
    // source had read it.
    EXPECT_EQ(bytes.find("root:"), std::string::npos);
    EXPECT_EQ(bytes.find(answer.substr(0, 12)), std::string::npos);
  }
  // 1u << 31 is 2147483648 bytes, and the nonzero initialiser means they must all be stored in the
  // output file. The seven letters would fit "compiled" as well, but the loop above has already
  // ruled that out.
  EXPECT_EQ(ReadCompilation("h6")["result"].get<std::string>().substr(0, 7), "compile")
      << "the 2 GiB array ends at the file-size limit";
  // Nor in what grading shows of the compile errors.
  Gradkit({"grade", "contest"}, tree_.Root());
  for (const char* shown : {"index.html", "results.json", "scores.csv"}) {
    const std::string bytes = FileBytes(Contest() / "results" / "report" / shown);
    // Shows first that the file really reports the compile errors; an empty or missing report
    // would pass the two searches below.
    EXPECT_NE(bytes.find("compile error"), std::string::npos) << shown;
    EXPECT_EQ(bytes.find(secret), std::string::npos) << shown;
    EXPECT_EQ(bytes.find(answer.substr(0, 12)), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace grader::testing

namespace grader::testing {
namespace {

// Adds grading to the compile fixture. Results are read from disk on every call, so a check made
// after a second Grade sees the new report.
class CompileAndGrade : public Compile {
 protected:
  RunResult Grade() const { return Gradkit({"grade", "contest"}, tree_.Root()); }
  json Results() const {
    return json::parse(FileBytes(Contest() / "results" / "report" / "results.json"), nullptr,
                       false);
  }
  json Contestant(const std::string& name) const {
    // Kept in a variable because the loop walks a reference into it; a temporary would be
    // destroyed before the first step.
    const json results = Results();
    for (const json& contestant : results["contestants"]) {
      if (contestant["name"] == name) return contestant;
    }
    // A name not in the report gives a null value.
    return {};
  }
};

// Takes three contestants through compile, run and grade: anna unchanged, bela with her program
// replaced after the run, and cili with a source that does not compile.
TEST_F(CompileAndGrade, ACompileErrorIsShownWithItsFirstLinesAndAChangedProgramIsRefused) {
  const std::string good =
      "#include <cstdio>\nint main() { std::FILE* f = std::fopen(\"macska.ki\", \"wb\"); "
      "std::fputs(" +
      CString(Answer()) + ", f); std::fclose(f); }\n";
  Source("anna", "macska.cpp", good);
  Source("bela", "macska.cpp", good);
  // A message that would mark up the page if it were not escaped.
  Source("cili", "macska.cpp", "int main() { return <b>missing</b>; }\n");
  const RunResult compile = CompileContest();
  if (CompileSandboxMissing(compile)) GTEST_SKIP() << "no sandbox here: " << compile.Errors;
  ASSERT_EQ(compile.ExitCode, 0) << compile.Errors;
  ASSERT_EQ(Run().ExitCode, 0);
  // The record of anna's run names the compilation her program came from.
  const json run = ReadRecord("anna");
  // The hash covers the record file itself, so it ties the run to this one compilation; compiling
  // again in between would break the match.
  EXPECT_EQ(run["program"]["compilation_sha256"],
            tool::Sha256Hex(FileBytes(CompilationDir("anna") / "compilation.json")));
  // bela's program is swapped for another after compiling, before grading.
  WriteBytes(Dir("bela") / "MACSKA.exe", "#!/bin/sh\nexit 0\n");
  const RunResult grade = Grade();
  // The command ends with 1 although anna is graded in full: trouble with some contestants does
  // not stop the others.
  EXPECT_EQ(grade.ExitCode, 1) << grade.Errors;
  EXPECT_EQ(Contestant("anna")["tasks"][0]["run"], "graded") << grade.Console << grade.Errors;
  EXPECT_EQ(Contestant("anna")["total"], 100);
  const json bela = Contestant("bela");
  EXPECT_EQ(bela["tasks"][0]["run"], "changed after compiling");
  // Null and not zero: the task was not graded, which differs from earning no points.
  EXPECT_EQ(bela["tasks"][0]["score"], nullptr);
  EXPECT_NE(bela["problems"].dump().find("the program is not the one compiled"), std::string::npos)
      << bela.dump(1);
  const json cili = Contestant("cili");
  EXPECT_EQ(cili["tasks"][0]["run"], "compile error");
  EXPECT_NE(cili["problems"].dump().find("compile error: macska.cpp:"), std::string::npos)
      << cili.dump(1);
  EXPECT_NE(cili["problems"].dump().find("missing"), std::string::npos);
  // The grader itself found no program.
  const RunResult shown = Gradkit({"show", "contest/contestants/cili/MACSKA.grd"}, tree_.Root());
  EXPECT_NE(shown.Console.find("nincs EXE"), std::string::npos) << shown.Console << shown.Errors;
  const std::string page = FileBytes(Contest() / "results" / "report" / "index.html");
  EXPECT_NE(page.find("compile error"), std::string::npos);
  EXPECT_EQ(page.find("<b>missing"), std::string::npos);
  // A program placed after a failed compilation is refused too.
  WriteBytes(Dir("cili") / "MACSKA.exe", "#!/bin/sh\nexit 0\n");
  // Grades again without compiling. The record still says that no program was made, so whatever
  // now stands at that name cannot match it.
  Grade();
  EXPECT_EQ(Contestant("cili")["tasks"][0]["run"], "changed after compiling");
}

}  // namespace
}  // namespace grader::testing

namespace grader::testing {
namespace {

// Without root a compilation has the caller's user and no cgroup: it still
// compiles in the box, keeps the secrets out, and says what bounds it.
TEST_F(Compile, WithoutRootTheBoxStillHoldsAndTheRecordSaysWhatBoundsIt) {
  // Only root can switch to another user, so the test must start as root in order to see what
  // happens without it.
  if (::geteuid() != 0) GTEST_SKIP() << "the test becomes another user, which needs root";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv(1) is not installed";
  const std::string secret = "the-organisers-secret-51c2";
  WriteBytes(Data() / "secret.txt", "\"" + secret + "\"\n");
  Source("anna", "macska.cpp",
         "#include <fstream>\nint main() { std::ofstream(\"macska.ki\", std::ios::binary) << " +
             CString(Answer()) + "; }\n");
  Source("bela", "macska.py", "print('hi')\n");
  Source("cili", "macska.c",
         "const char* s =\n#include \"" + Data().string() +
             "/secret.txt\"\n;\nint main(void) { "
             "return 0; }\n");
  // A real copy inside the tree is needed because the loop below skips links. The old entry goes
  // first, as copy_file refuses to overwrite an existing file.
  fs::remove(Data() / "macska.exe");
  fs::copy_file(GraderProgram(), Data() / "macska.exe");
  const std::string gradkit = CopyGradkit(tree_.Root()).string();
  // The order matters: both copies must already be in place to be opened to user 65534, and the
  // secret is closed again only afterwards, or this loop would undo it.
  for (const auto& entry : fs::recursive_directory_iterator(tree_.Root())) {
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  }
  fs::permissions(tree_.Root(), fs::perms::all, fs::perm_options::add);
  // The secret is the organiser's alone, as the data would be.
  fs::permissions(Data() / "secret.txt", fs::perms::owner_read | fs::perms::owner_write);
  // Started directly and not through CompileContest, which would keep root's user and pass
  // --uid-base. Clearing the groups drops any access that root's supplementary groups would give.
  const RunResult compile = RunCommand({"setpriv", "--reuid", "65534", "--regid", "65534",
                                        "--clear-groups", gradkit, "compile", "contest"},
                                       tree_.Root());
  if (CompileSandboxMissing(compile)) {
    GTEST_SKIP() << "no user namespaces for other users: " << compile.Errors;
  }
  ASSERT_EQ(compile.ExitCode, 0) << compile.Errors;
  EXPECT_NE(compile.Errors.find("weaker: cgroup: none"), std::string::npos) << compile.Errors;
  for (const char* name : {"anna", "bela"}) {
    const json record = ReadCompilation(name);
    EXPECT_EQ(record["result"], "compiled") << record.dump(1);
    // Null because no separate user is set for the compilation; it has the caller's.
    EXPECT_EQ(record["sandbox"]["uid"], nullptr);
    EXPECT_NE(record["limits"]["processes_note"], nullptr);
    EXPECT_TRUE(fs::exists(Dir(name) / "MACSKA.exe"));
  }
  const json cili = ReadCompilation("cili");
  EXPECT_EQ(cili["result"], "compile error");
  EXPECT_EQ(FileBytes(CompilationDir("cili") / "compilation.json").find(secret), std::string::npos);
  EXPECT_FALSE(fs::exists(Dir("cili") / "MACSKA.exe"));
}

}  // namespace
}  // namespace grader::testing

namespace grader::testing {
namespace {

// A languages file replaces a built-in language by its name and adds others.
TEST_F(Compile, ALanguagesFileReplacesAndAddsLanguages) {
  // The new C++ entry writes {program} itself and so needs no "run". Shell's command only checks
  // the syntax; its "run" gives the interpreter line that is put above the source to make the
  // program.
  WriteBytes(tree_.Root() / "languages.json", R"({"languages": [
    {"name": "C++", "extensions": ["cpp"],
     "command": ["/usr/bin/g++", "-std=gnu++20", "-o", "{program}", "{source}"],
     "version": ["/usr/bin/g++", "--version"]},
    {"name": "Shell", "extensions": ["sh"], "command": ["/bin/sh", "-n", "{source}"],
     "run": "/bin/sh"}]})");
  // Only C++20 has concepts.
  Source("anna", "macska.cpp",
         "template <typename T> concept Small = sizeof(T) < 8;\nint main() { return Small<char> ? "
         "0 : 1; }\n");
  Source("bela", "MACSKA.SH", "echo hi\n");
  Source("cili", "macska.cc", "int main() {}\n");  // .cc is no longer C++
  const RunResult compile = CompileContest({"--languages", "languages.json"});
  if (CompileSandboxMissing(compile)) GTEST_SKIP() << "no sandbox here: " << compile.Errors;
  ASSERT_EQ(compile.ExitCode, 0) << compile.Errors;
  EXPECT_EQ(ReadCompilation("anna")["result"], "compiled") << ReadCompilation("anna").dump(1);
  EXPECT_EQ(ReadCompilation("bela")["language"], "Shell");
  EXPECT_EQ(FileBytes(Dir("bela") / "MACSKA.exe"), "#!/bin/sh\necho hi\n");
  // No language claims .cc any more, so the file is not a source at all: cili gets no record, not
  // even one of an error.
  EXPECT_FALSE(fs::exists(CompilationDir("cili")));
  const RunResult listed =
      Gradkit({"compile", "--list-languages", "--languages", "languages.json"}, tree_.Root());
  ASSERT_EQ(listed.ExitCode, 0) << listed.Errors;
  EXPECT_NE(listed.Console.find("\nShell\t.sh\t"), std::string::npos) << listed.Console;
  EXPECT_NE(listed.Console.find("-std=gnu++20"), std::string::npos) << listed.Console;
  EXPECT_EQ(listed.Console.find("-std=gnu++17"), std::string::npos) << listed.Console;
}

// File is the whole text of a languages file, and Said is how the complaint must begin after the
// prefix naming the option and the file.
struct BadLanguages {
  const char* File;
  const char* Said;
};

// Each entry is meant to fail for the one reason beside it. The extension "c" clashes with the
// built-in C, for instance, and "replace" drops the built-in languages, so an empty list then
// leaves none.
const BadLanguages BadLanguageFiles[] = {
    {R"({"languages": [{"name": "X", "extensions": ["x"], "command": ["cc", "{source}"],
       "run": "/bin/sh"}]})",
     "\"command\" of X is not a list of words starting with an absolute path"},
    {R"({"languages": [{"name": "X", "extensions": ["c"], "command": ["/bin/cc", "{source}"],
       "run": "/bin/sh"}]})",
     "the extension \"c\" is claimed by two languages"},
    {R"({"languages": [{"name": "X", "extensions": [".x"], "command": ["/bin/cc", "{source}"],
       "run": "/bin/sh"}]})",
     "the extension \".x\" of X is not 1 to 16"},
    {R"({"languages": [{"name": "X", "extensions": ["x"], "command": ["/bin/cc", "{source}"]}]})",
     "\"command\" of X names no {source} or no {program}"},
    {R"({"languages": [{"name": "X", "extensions": ["x"], "command": ["/bin/cc", "{source}"],
       "run": "/bin/sh", "flags": []}]})",
     "unknown member \"flags\" of a language"},
    {R"({"languages": []} {})", "is not one JSON object"},
    {R"({"replace": true, "languages": []})", "leaves no language"},
    {R"({"language": []})", "unknown member \"language\""},
};

TEST_F(Compile, AFaultyLanguagesFileIsRefusedNamingTheFault) {
  for (const BadLanguages& entry : BadLanguageFiles) {
    SCOPED_TRACE(entry.File);
    WriteBytes(tree_.Root() / "languages.json", entry.File);
    const RunResult compile = CompileContest({"--languages", "languages.json"});
    // Code 3 sets a faulty file apart from a refused contestant (1) and a missing sandbox (2). No
    // skip is needed, as the file is rejected before anything is compiled.
    EXPECT_EQ(compile.ExitCode, 3);
    EXPECT_NE(compile.Errors.find(std::string("gradkit compile: --languages languages.json: ") +
                                  entry.Said),
              std::string::npos)
        << compile.Errors;
  }
  EXPECT_FALSE(fs::exists(Contest() / "results"));
}

}  // namespace
}  // namespace grader::testing

namespace grader::testing {
namespace {

// The compiler's messages are kept to their first 64 KiB, far more than a
// test's standard error.
TEST_F(Compile, KeepsTheFirst64KiBOfTheMessages) {
  std::string source;
  // Every line is an error of its own. Even at 20 bytes a message, 4000 of them make 80000 bytes,
  // well over the 65536 that are kept.
  for (int line = 0; line < 4000; ++line) source += "int broken" + std::to_string(line) + " = ;\n";
  Source("anna", "macska.c", source);
  const RunResult compile = CompileContest();
  if (CompileSandboxMissing(compile)) GTEST_SKIP() << "no sandbox here: " << compile.Errors;
  ASSERT_EQ(compile.ExitCode, 0) << compile.Errors;
  const json record = ReadCompilation("anna");
  EXPECT_EQ(record["result"], "compile error");
  std::size_t bytes = 0;
  // The added 1 stands for the line end that was removed when the messages were split into lines.
  for (const json& line : record["messages"]) bytes += line.get<std::string>().size() + 1;
  EXPECT_GT(bytes, 60u * 1024) << "fewer messages kept than 64 KiB";
  // The spare byte is for the last line, which the sum counts with a line end even if the cut came
  // before it.
  EXPECT_LE(bytes, 64u * 1024 + 1);
  // The first, not the last.
  EXPECT_EQ(record["messages"][0].get<std::string>().rfind("macska.c:1:", 0), 0u)
      << record["messages"][0];
}

}  // namespace
}  // namespace grader::testing
