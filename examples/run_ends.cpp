// Tells how the runs of contestants' programs ended, from the execution
// records that gradkit run wrote: one line for each way a run ended, with
// the tests that ended so, and what a program wrote on standard error on
// its first test. The demo shows it after gradkit run.
//
//   run_ends OUT TASK CONTESTANT...
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// How one test's run ended, in words: what decided it and the limits, never
// the measured times, so that the same ending reads the same on every run.
std::string Ending(const json& test, const json& limits) {
  const json& killed = test["killed_by"];
  std::string ending;
  if (killed.is_string()) {
    const std::string by = killed.get<std::string>();
    if (by == "cpu") {
      ending = "killed for CPU time (limit " + Seconds(limits.value("time_limit_seconds", 0.0)) +
               ", killed at " + Seconds(limits.value("cpu_kill_seconds", 0.0)) + ")";
    } else if (by == "wall") {
      ending = "killed for wall time (at " + Seconds(limits.value("wall_seconds", 0.0)) + ")";
    } else if (by == "memory") {
      const auto mib = std::llround(limits.value("memory_bytes", 0.0) / 1048576.0);
      ending = "killed for memory (limit " + std::to_string(mib) + " MiB)";
    } else {
      ending = "killed for " + by;
    }
  } else if (test["signal"].is_number()) {
    const int signal = test["signal"].get<int>();
    ending = "crashed: signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  } else if (test["exit_code"].is_number()) {
    ending = "exit code " + std::to_string(test["exit_code"].get<int>());
    if (test.value("cpu_seconds", 0.0) > limits.value("time_limit_seconds", 0.0)) {
      ending += ", over the time limit";
    }
  } else {
    ending = "not started";
  }
  const std::string output = test.value("output", "");
  if (output.rfind("refused", 0) == 0) ending += "; its answer " + output;
  return ending;
}

// "every test", "test 3", or "tests 1 to b, e": three or more tests in a
// row as a range.
std::string Which(const std::vector<const json*>& tests, std::size_t all) {
  if (tests.size() == all) return "every test";
  std::string which = tests.size() == 1 ? "test" : "tests";
  for (std::size_t first = 0; first < tests.size();) {
    std::size_t last = first;
    while (last + 1 < tests.size() &&
           (*tests[last + 1]).value("test", 0) == (*tests[last]).value("test", 0) + 1) {
      ++last;
    }
    if (last - first < 2) last = first;
    which += (first == 0 ? " " : ", ") + (*tests[first]).value("id", std::string("?"));
    if (last != first) which += " to " + (*tests[last]).value("id", std::string("?"));
    first = last + 1;
  }
  return which;
}

bool Summarise(const std::string& out, const std::string& task, const std::string& contestant) {
  std::ifstream in(out + "/executions/" + task + "/" + contestant + "/execution.json");
  const json record = json::parse(in, nullptr, false);
  if (record.is_discarded() || !record.contains("tests")) {
    std::cout << contestant << ": no execution record\n";
    return false;
  }
  const json& limits = record["limits"];
  std::vector<std::string> order;
  std::map<std::string, std::vector<const json*>> tests;
  for (const json& test : record["tests"]) {
    const std::string ending = Ending(test, limits);
    if (tests.find(ending) == tests.end()) order.push_back(ending);
    tests[ending].push_back(&test);
  }
  for (const std::string& ending : order) {
    std::cout << contestant << ", " << Which(tests[ending], record["tests"].size()) << ": "
              << ending << "\n";
  }
  const std::string errors = record["tests"].empty() ? "" : record["tests"][0].value("stderr", "");
  if (!errors.empty()) {
    std::cout << contestant << "'s program on standard error, test "
              << record["tests"][0].value("id", "?") << ":\n";
    // The record shows a line end as \x0A.
    std::string line;
    for (std::size_t at = 0; at <= errors.size(); ++at) {
      if (at == errors.size() || errors.compare(at, 4, "\\x0A") == 0) {
        if (!line.empty()) std::cout << "  | " << line << "\n";
        line.clear();
        if (at < errors.size()) at += 3;
      } else {
        line += errors[at];
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: run_ends OUT TASK CONTESTANT...\n";
    return 2;
  }
  bool all = true;
  for (int i = 3; i < argc; ++i) all = Summarise(argv[1], argv[2], argv[i]) && all;
  return all ? 0 : 1;
}
