// gradkit --version and --help as a user sees them, and the man page that is
// written by hand against the help: every command and option that the help
// lists has its place in it.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/contest_tree.h"
#include "tests/support/temp_tree.h"

namespace grader::testing {
namespace {

TEST(GradkitVersion, IsTheProjectsAndEndsWell) {
  TempTree tree;
  const RunResult run = Gradkit({"--version"}, tree.Root());
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(std::regex_match(run.Console, std::regex("gradkit [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << run.Console;
  const std::string page = FileBytes(SourceDirectory() / "man" / "gradkit.1.in");
  EXPECT_NE(page.find("\"gradkit @PROJECT_VERSION@\""), std::string::npos);
}

TEST(GradkitHelp, UsageLinesSayGradkit) {
  TempTree tree;
  for (const std::string command : {"check", "place", "grade", "show", "verify"}) {
    const RunResult run = Gradkit({command, "--help"}, tree.Root());
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_NE(run.Console.find("Usage: gradkit " + command + " "), std::string::npos)
        << run.Console;
  }
}

// The commands (a word alone at the start of a line after "Subcommands:")
// and the long options of every command, from gradkit --help-all.
TEST(GradkitManPage, NamesEveryCommandAndOptionOfTheHelp) {
  TempTree tree;
  const RunResult help = Gradkit({"--help-all"}, tree.Root());
  ASSERT_EQ(help.ExitCode, 0);
  std::set<std::string> commands;
  std::set<std::string> options;
  std::istringstream lines(help.Console);
  bool inCommands = false;
  const std::regex option("--[a-z][a-z-]*");
  for (std::string line; std::getline(lines, line);) {
    if (line == "Subcommands:") inCommands = true;
    if (inCommands && std::regex_match(line, std::regex("[a-z]+"))) commands.insert(line);
    for (auto it = std::sregex_iterator(line.begin(), line.end(), option);
         it != std::sregex_iterator(); ++it) {
      options.insert(it->str());
    }
  }
  EXPECT_GE(commands.size(), 6u) << help.Console;
  const std::string page = FileBytes(SourceDirectory() / "man" / "gradkit.1.in");
  for (const std::string& command : commands) {
    EXPECT_NE(page.find("\n.B gradkit " + command + "\n"), std::string::npos)
        << "man/gradkit.1.in has no synopsis of gradkit " << command;
    EXPECT_NE(page.find("\n.BI \"" + command), std::string::npos)
        << "man/gradkit.1.in does not describe gradkit " << command;
  }
  for (const std::string& name : options) {
    std::string roff;
    for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(roff), std::string::npos) << "man/gradkit.1.in lacks " << name;
  }
}

}  // namespace
}  // namespace grader::testing
