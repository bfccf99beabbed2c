// Where and by what an execution record was made: the host, the gradkit
// version and build, the task's grader, the kernel and the CPU model. Run
// times decide verdicts, so records of one task from different builds,
// processors, kernels or limits are told of by the report.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace grader::tool {

struct Provenance {
  std::string Host;          // the node name
  std::string Version;       // gradkit's
  std::string Build;         // the commit gradkit was built from, or "unknown"
  std::string GraderSha256;  // the task's placed grader; empty when none is placed
  std::string Kernel;        // release and version
  std::string CpuModel;
  std::string Limits;  // read back only: the record's limits, as one text to compare
};

// The version and build of this gradkit.
const char* GradkitVersion();
const char* GradkitBuild();

// This host's provenance for a task whose grader is `grader` (empty: none
// placed). The host's part is read once; each grader is hashed once.
Provenance RunProvenance(const std::filesystem::path& grader);

// The record's "provenance" member.
nlohmann::ordered_json ProvenanceJson(const Provenance& provenance);

// The provenance of a parsed execution record, and its limits; empty
// members where a record (of the first format, say) has none.
Provenance ReadProvenance(const nlohmann::ordered_json& record);

}  // namespace grader::tool
