/*
 * Connects the place subcommand to PlaceGrader. AddPlaceCommand only registers the options and a
 * callback; RunPlace does the work once the command line is parsed, checking the directory and
 * finding the grader before any link is made.
 */
#include "tool/place/command.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tool/contest/grader_location.h"
#include "tool/contest/usage.h"
#include "tool/place/place.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

struct PlaceOptions {
  std::string DataDir;
  std::vector<std::string> Tasks;
};

int RunPlace(const PlaceOptions& options) {
  std::error_code error;
  // The error-code form does not throw, so a path that cannot be examined gets the same message as
  // one that is no directory.
  if (!std::filesystem::is_directory(options.DataDir, error)) {
    std::cerr << "gradkit place: " << ShownText(options.DataDir) << " is not a directory\n";
    return ExitUsage;
  }
  const auto grader = GraderBesideGradkit();
  if (!grader) {
    std::cerr << "gradkit place: no grader beside gradkit (lib/gradkit/grader of its prefix, or "
                 "checker/grader of its build)\n";
    return ExitUsage;
  }
  return PlaceGrader(options.DataDir, options.Tasks, *grader, std::cout, std::cerr);
}

}  // namespace

void AddPlaceCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<PlaceOptions>();
  CLI::App* place = app.add_subcommand(
      "place", "link the grader into the data directory as <task>.exe for each task");
  place->add_option("DATA_DIR", options->DataDir, "the directory with verseny.dat and the tests")
      ->required();
  place
      ->add_option("--task", options->Tasks,
                   "a cat-and-mouse task of verseny.dat to place the grader for (repeatable)")
      ->required();
  // Runs after this function has returned: the shared pointer keeps the options alive until then,
  // while `exitCode` is held by reference and must outlive the parse.
  place->callback([options, &exitCode] { exitCode = RunPlace(*options); });
}

}  // namespace grader::tool
