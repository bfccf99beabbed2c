// The report's files: scores.csv, tests.csv, results.json and index.html, and
// the short ranking table for the console.
#pragma once

#include <filesystem>
#include <string>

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

// Writes the four files into `out`. False with `error` set when one cannot
// be written.
bool WriteReportFiles(const Report& report, const std::filesystem::path& out, CsvStyle style,
                      std::string& error);

}  // namespace grader::tool
