/*
 * Builds the table of languages and answers questions about it: which entry an extension belongs
 * to, what command compiles a source, and what version its compiler reports. A table starts from
 * the built-in entries, and a JSON file may then add to it, replace entries by name or replace it
 * whole. The file's entries are checked one by one, merged into a working copy, and the copy is
 * checked for shared extensions before it takes the table's place. That last check is what lets a
 * lookup stop at its first match.
 */
#include "tool/compile/languages.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "tool/records/strict_json.h"
#include "tool/sandbox/sandbox.h"
#include "tool/system/process.h"

namespace grader::tool {
namespace {

// Only the ASCII letters change, whatever the locale: "CPP" gives "cpp", and bytes outside A-Z
// stay as they are.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The search goes on behind the inserted value, so a value that itself holds the key is not
// expanded again and the loop ends. With "a.exe" for {program}, "-o{program}" becomes "-oa.exe":
// the key is found at 2 and the next search starts at 2 + 5 = 7.
std::string Replaced(std::string word, std::string_view key, const std::string& value) {
  for (std::size_t at = word.find(key); at != std::string::npos;
       at = word.find(key, at + value.size())) {
    word.replace(at, key.size(), value);
  }
  return word;
}

// 1048576 bytes; a file of exactly this size is still accepted.
constexpr std::size_t LanguagesFileLimit = 1 << 20;

using nlohmann::json;

// A JSON string can hold a NUL byte, and a path passed on as a C string would end there, so such a
// word is refused.
bool Absolute(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
}

// Appends to `words` and may leave some there when it fails, so callers pass an empty list and
// drop the language on false. An empty array is a success; where a word is required, the caller
// checks for that itself.
bool Words(const json& value, std::vector<std::string>& words) {
  if (!value.is_array()) return false;
  for (const json& word : value) {
    if (!word.is_string()) return false;
    words.push_back(word.get<std::string>());
  }
  return true;
}

// Upper case is refused because LanguageOf lowers the extension it looks up, so an entry "CPP"
// could never match. "c++" passes, ".cpp" fails on its dot.
bool ExtensionWord(const std::string& extension) {
  return !extension.empty() && extension.size() <= 16 &&
         std::all_of(extension.begin(), extension.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '_';
         });
}

// One entry of the file, or why it is not one.
bool ReadLanguage(const json& entry, Language& language, std::string& error) {
  if (!entry.is_object()) {
    error = "a language is not an object";
    return false;
  }
  static const std::set<std::string> Keys = {"name", "extensions", "command",
                                             "run",  "version",    "paths"};
  // An unknown member is an error so that a misspelt optional one, such as "path" for "paths", is
  // reported instead of silently having no effect.
  for (const auto& [key, value] : entry.items()) {
    if (Keys.count(key) == 0) {
      error = "unknown member \"" + key + "\" of a language";
      return false;
    }
  }
  const auto name = entry.find("name");
  if (name == entry.end() || !name->is_string() || name->get<std::string>().empty()) {
    error = "a language without a \"name\"";
    return false;
  }
  language.Name = name->get<std::string>();
  const std::string of = " of " + language.Name;
  const auto extensions = entry.find("extensions");
  if (extensions == entry.end() || !Words(*extensions, language.Extensions) ||
      language.Extensions.empty()) {
    error = "\"extensions\"" + of + " is not a list of words";
    return false;
  }
  for (const std::string& extension : language.Extensions) {
    if (!ExtensionWord(extension)) {
      error = "the extension \"" + extension + "\"" + of +
              " is not 1 to 16 of a-z, 0-9, + and _ (without the dot)";
      return false;
    }
  }
  const auto command = entry.find("command");
  if (command == entry.end() || !Words(*command, language.Command) || language.Command.empty() ||
      !Absolute(language.Command[0])) {
    error = "\"command\"" + of + " is not a list of words starting with an absolute path";
    return false;
  }
  if (const auto run = entry.find("run"); run != entry.end()) {
    // The path goes into a #! line, where a newline would end it early and a space would split it
    // into an interpreter and an argument.
    if (!run->is_string() || !Absolute(run->get<std::string>()) ||
        run->get<std::string>().find_first_of(" \n") != std::string::npos) {
      error = "\"run\"" + of + " is not an absolute path without blanks";
      return false;
    }
    language.Run = run->get<std::string>();
  }
  // Looks inside words, not just at whole ones, since a placeholder may be joined to an option as
  // in "-o{program}".
  const auto uses = [&](std::string_view key) {
    return std::any_of(
        language.Command.begin(), language.Command.end(),
        [&](const std::string& word) { return word.find(key) != std::string::npos; });
  };
  // {source} is needed in either case. {program} may be missing when "run" is given, because the
  // command then only checks the source.
  if (!uses("{source}") || (language.Run.empty() && !uses("{program}"))) {
    error = "\"command\"" + of + " names no {source}" +
            std::string(language.Run.empty() ? " or no {program} (and there is no \"run\")" : "");
    return false;
  }
  if (const auto version = entry.find("version"); version != entry.end()) {
    if (!Words(*version, language.Version) || language.Version.empty() ||
        !Absolute(language.Version[0])) {
      error = "\"version\"" + of + " is not a list of words starting with an absolute path";
      return false;
    }
  }
  if (const auto paths = entry.find("paths"); paths != entry.end()) {
    // An empty list passes here, unlike for "command" and "version": a compiler may need no
    // further paths.
    if (!Words(*paths, language.Paths) ||
        !std::all_of(language.Paths.begin(), language.Paths.end(), Absolute)) {
      error = "\"paths\"" + of + " is not a list of absolute paths";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadLanguages(const std::string& path, std::vector<Language>& table, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A failed open sets the fail bit without the end-of-file bit and is caught here; an empty file
  // goes on to the parser.
  if (!in && !in.eof()) {
    error = "cannot be read";
    return false;
  }
  if (bytes.size() > LanguagesFileLimit) {
    error = "is larger than 1 MiB";
    return false;
  }
  const json document = ParseJsonStrictly(bytes);
  if (!document.is_object()) {
    error = "is not one JSON object";
    return false;
  }
  bool replace = false;
  for (const auto& [key, value] : document.items()) {
    // A "replace" that is not a boolean falls through to the next branch and ends in its error,
    // which is why that message speaks of both cases.
    if (key == "replace" && value.is_boolean()) {
      replace = value.get<bool>();
    } else if (key != "languages") {
      error = "unknown member \"" + key + "\" (or \"replace\" not true or false)";
      return false;
    }
  }
  const auto entries = document.find("languages");
  if (entries == document.end() || !entries->is_array()) {
    error = "has no \"languages\" list";
    return false;
  }
  // The entries are gathered apart first, so a fault in a later one leaves `table` untouched.
  std::vector<Language> read;
  for (const json& entry : *entries) {
    Language language;
    if (!ReadLanguage(entry, language, error)) return false;
    read.push_back(std::move(language));
  }
  // Without "replace" this is a copy of `table`; the checks below may still fail, and the caller's
  // table must then be as it was.
  std::vector<Language> result = replace ? std::vector<Language>() : table;
  for (Language& language : read) {
    // Names are compared exactly, so "c" is added beside "C". An entry replaces its namesake whole
    // and in the same position: a new "C" without "version" does not inherit the old one. Of two
    // entries with one name in the file, the later wins.
    const auto same = std::find_if(result.begin(), result.end(), [&](const Language& known) {
      return known.Name == language.Name;
    });
    if (same != result.end()) {
      *same = std::move(language);
    } else {
      result.push_back(std::move(language));
    }
  }
  // Checked on the merged result, not on the file alone: a new language claiming "cc" clashes with
  // the built-in C++, but not if the file also replaces C++ by an entry without "cc".
  std::set<std::string> seen;
  for (const Language& language : result) {
    for (const std::string& extension : language.Extensions) {
      if (!seen.insert(extension).second) {
        error = "the extension \"" + extension + "\" is claimed by two languages";
        return false;
      }
    }
  }
  // An empty "languages" list gets here with "replace": true, which would leave nothing to compile
  // with.
  if (result.empty()) {
    error = "leaves no language";
    return false;
  }
  table = std::move(result);
  return true;
}

// The first three entries write {program} themselves. Python's has a Run instead: {source} follows
// the -c script and so arrives as sys.argv[1], and doraise=True turns a syntax error into an
// exception, which makes the interpreter exit with a nonzero code.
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

// The pointer leads into `languages` and holds only as long as that vector is neither changed nor
// destroyed. The extension comes without its dot; ".cpp" finds nothing.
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

// Each word of the table stays one argument, so a file name with a space is not split. For the
// source "a.pas" and the program "a.exe", Pascal's last two words become "-oa.exe" and "a.pas".
std::vector<std::string> CompileCommand(const Language& language, const std::string& source,
                                        const std::string& program) {
  std::vector<std::string> command;
  for (const std::string& word : language.Command) {
    command.push_back(Replaced(Replaced(word, "{source}", source), "{program}", program));
  }
  return command;
}

// Runs the version command anew on each call. A failure comes back as text in place of the
// version, so the result suits display but does not tell success from failure by type.
std::string CompilerVersion(const Language& language) {
  if (language.Version.empty()) return "unknown";
  ProcessLaunch launch;
  launch.Argv = language.Version;
  launch.Directory = "/";
  launch.Environment = BoxEnvironment();
  const ProcessOutcome outcome = RunProcess(launch);
  if (!outcome.Started) return "not found: " + outcome.StartError;
  // Without a newline, find gives npos and substr takes the whole output.
  const std::string line = outcome.Output.substr(0, outcome.Output.find('\n'));
  if (outcome.ExitCode != 0 || line.empty()) return "not found";
  return line;
}

}  // namespace grader::tool
