// The languages a contestant's source may be written in: the extensions that
// tell each, the command that compiles it in the box, and for a language run
// by an interpreter the #! line its program gets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grader::tool {

struct Language {
  std::string Name;
  std::vector<std::string> Extensions;  // without the dot, lower case
  // The compiler's command in the box, its first word an absolute path;
  // {source} and {program} stand for the names of the source and the
  // program in the box's working directory.
  std::vector<std::string> Command;
  // The interpreter the program is started by: the program is then the
  // source after "#!" Run, and the command only checks it. Empty: the
  // command writes {program}.
  std::string Run;
  std::vector<std::string> Version;  // the command that prints the compiler's version
  std::vector<std::string> Paths;    // what of the machine the compiler reads beyond /usr and /lib
};

std::vector<Language> BuiltInLanguages();

// The languages of a file of the organiser's (JSON, read strictly): its
// "languages" added to `table`, one of a built-in language's name replacing
// it, or with "replace": true replacing the whole table. False with `error`
// naming the first fault (and the table as it was).
bool ReadLanguages(const std::string& path, std::vector<Language>& table, std::string& error);

// The language of the extension `extension` (any case), or nullptr.
const Language* LanguageOf(const std::vector<Language>& languages, std::string_view extension);

// The command with {source} and {program} put in.
std::vector<std::string> CompileCommand(const Language& language, const std::string& source,
                                        const std::string& program);

// The first line the version command prints, or why there is none.
std::string CompilerVersion(const Language& language);

}  // namespace grader::tool
