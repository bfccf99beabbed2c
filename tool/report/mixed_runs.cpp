/*
 * Groups the runs of one task by the text each aspect gives for them, and wherever an aspect has
 * two or more texts, adds a part to the shared note and a problem to each run outside the largest
 * group. The table of aspects drives it all, so a further aspect takes one function and one row.
 * Runs without a provenance are passed over throughout.
 */
#include "tool/report/mixed_runs.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>

#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

struct Aspect {
  const char* Many;  // its name in the note, for several of it
  const char* One;   // and in a problem
  std::string (*Of)(const Provenance&);
};

// An empty field counts as a value of its own, so a run that lacks it differs from the runs that
// have it.
std::string Known(const std::string& text) {
  return text.empty() ? std::string("not recorded") : text;
}

std::string BuildOf(const Provenance& origin) {
  return fmt::format("gradkit {} build {}, grader {}", Known(origin.Version), Known(origin.Build),
                     Known(origin.GraderSha256));
}

std::string CpuOf(const Provenance& origin) {
  return Known(origin.CpuModel);
}

std::string KernelOf(const Provenance& origin) {
  return Known(origin.Kernel);
}

std::string LimitsOf(const Provenance& origin) {
  return Known(origin.Limits);
}

constexpr Aspect Aspects[] = {
    {"builds", "build", BuildOf},
    {"CPU models", "CPU model", CpuOf},
    {"kernels", "kernel", KernelOf},
    {"limits", "limits", LimitsOf},
};

}  // namespace

MixedRuns CheckMixedRuns(const std::string& task,
                         const std::vector<std::optional<Provenance>>& origins) {
  MixedRuns mixed;
  mixed.Problems.resize(origins.size());
  std::vector<std::string> parts;
  for (const Aspect& aspect : Aspects) {
    std::map<std::string, std::size_t> counts;
    for (const auto& origin : origins) {
      if (origin) ++counts[aspect.Of(*origin)];
    }
    // One text means that the runs agree; none means that no run has a provenance.
    if (counts.size() < 2) continue;
    // The value most runs have, the first in order among equals.
    auto most = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
      // Strictly greater, so a tie keeps the earlier text: with A 2 and B 2, the runs of B get the
      // problem.
      if (it->second > most->second) most = it;
    }
    std::vector<std::string> values;
    for (const auto& [value, count] : counts) {
      values.push_back(fmt::format("{} ({} runs)", ShownText(value), count));
    }
    parts.push_back(fmt::format("{} {}: {}", counts.size(), aspect.Many, fmt::join(values, "; ")));
    for (std::size_t i = 0; i < origins.size(); ++i) {
      if (!origins[i]) continue;
      const std::string value = aspect.Of(*origins[i]);
      if (value == most->first) continue;
      std::string& problem = mixed.Problems[i];
      // The first differing aspect opens the sentence with the host; later ones follow it after a
      // comma.
      problem += problem.empty() ? fmt::format("run on host {} with another ",
                                               ShownText(Known(origins[i]->Host)))
                                 : std::string(", another ");
      problem += fmt::format("{} than most runs of the task ({})", aspect.One, ShownText(value));
    }
  }
  if (!parts.empty()) {
    mixed.Note = fmt::format("the runs of task {} do not compare: {}", ShownText(task),
                             fmt::join(parts, ", "));
  }
  return mixed;
}

}  // namespace grader::tool
