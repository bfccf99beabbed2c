// The report's files: scores.csv, tests.csv, results.json, index.html and
// public.html, and the short ranking table for the console.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tool/report/out_dir.h"
#include "tool/report/pieced_text.h"
#include "tool/report/report.h"

namespace grader::tool {

struct CsvStyle {
  bool Excel = false;  // ";" between fields, a byte-order mark, decimal commas
};

std::string ScoresCsv(const Report& report, CsvStyle style);
PiecedText TestsCsv(const Report& report, CsvStyle style);
PiecedText ResultsJson(const Report& report);

// The ranking: rank, contestant, each task's score, total, then the problems.
std::string RankingTable(const Report& report);

// The report's files by name, in the order they are written.
std::vector<ReportFile> ReportFiles(const Report& report, CsvStyle style);

}  // namespace grader::tool
