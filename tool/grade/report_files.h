// The report's files: scores.csv, tests.csv, results.json and index.html, and
// the short ranking table for the console.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tool/grade/report.h"

namespace grader::tool {

struct CsvStyle {
  bool Excel = false;  // ";" between fields, a byte-order mark, decimal commas
};

std::string ScoresCsv(const Report& report, CsvStyle style);
std::string TestsCsv(const Report& report, CsvStyle style);
std::string ResultsJson(const Report& report);

// The ranking: rank, contestant, each task's score, total, then the problems.
std::string RankingTable(const Report& report);

// The report's files by name, in the order they are written.
std::vector<std::pair<std::string, std::string>> ReportFiles(const Report& report, CsvStyle style);

}  // namespace grader::tool
