#include "tool/compile/languages.h"

#include <algorithm>

#include "tool/sandbox/sandbox.h"
#include "tool/system/process.h"

namespace grader::tool {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Replaced(std::string word, std::string_view key, const std::string& value) {
  for (std::size_t at = word.find(key); at != std::string::npos;
       at = word.find(key, at + value.size())) {
    word.replace(at, key.size(), value);
  }
  return word;
}

}  // namespace

std::vector<Language> BuiltInLanguages() {
  // Statically linked, so that a program needs nothing of the machine's
  // libraries in the box it runs in.
  return {
      {"C",
       {"c"},
       {"/usr/bin/gcc", "-O2", "-std=gnu11", "-static", "-o", "{program}", "{source}", "-lm"},
       {},
       {"/usr/bin/gcc", "--version"},
       {}},
      {"C++",
       {"cpp", "cc", "cxx"},
       {"/usr/bin/g++", "-O2", "-std=gnu++17", "-static", "-o", "{program}", "{source}", "-lm"},
       {},
       {"/usr/bin/g++", "--version"},
       {}},
      // Turbo Pascal's dialect, which the contest's Pascal programs are written in.
      {"Pascal",
       {"pas"},
       {"/usr/bin/fpc", "-Mtp", "-O2", "-XS", "-o{program}", "{source}"},
       {},
       {"/usr/bin/fpc", "-iV"},
       {"/etc/fpc.cfg", "/etc/alternatives/fpc", "/etc/alternatives/ppcx64",
        "/etc/alternatives/fpc.cfg"}},
      // Only its syntax is checked; the byte code goes to the box's /tmp.
      {"Python 3",
       {"py"},
       {"/usr/bin/python3", "-c",
        "import py_compile, sys; py_compile.compile(sys.argv[1], cfile='/tmp/checked.pyc', "
        "doraise=True)",
        "{source}"},
       "/usr/bin/python3",
       {"/usr/bin/python3", "--version"},
       {}},
  };
}

const Language* LanguageOf(const std::vector<Language>& languages, std::string_view extension) {
  const std::string lower = Lower(extension);
  for (const Language& language : languages) {
    if (std::find(language.Extensions.begin(), language.Extensions.end(), lower) !=
        language.Extensions.end()) {
      return &language;
    }
  }
  return nullptr;
}

std::vector<std::string> CompileCommand(const Language& language, const std::string& source,
                                        const std::string& program) {
  std::vector<std::string> command;
  for (const std::string& word : language.Command) {
    command.push_back(Replaced(Replaced(word, "{source}", source), "{program}", program));
  }
  return command;
}

std::string CompilerVersion(const Language& language) {
  if (language.Version.empty()) return "unknown";
  ProcessLaunch launch;
  launch.Argv = language.Version;
  launch.Directory = "/";
  launch.Environment = BoxEnvironment();
  const ProcessOutcome outcome = RunProcess(launch);
  if (!outcome.Started) return "not found: " + outcome.StartError;
  const std::string line = outcome.Output.substr(0, outcome.Output.find('\n'));
  if (outcome.ExitCode != 0 || line.empty()) return "not found";
  return line;
}

}  // namespace grader::tool
