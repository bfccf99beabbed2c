/*
 * Gathers what identifies the making of a record, turns it into JSON and reads it back.
 * RunProvenance joins a host part read once per process with the digest of the task's grader.
 * ProvenanceJson writes these members without the limits, which ReadProvenance instead draws from
 * the record's own "limits" object.
 */
#include "tool/records/provenance.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "tool/records/sha256.h"
#include "tool/system/directory_files.h"

namespace grader::tool {

extern const char* const GradkitBuildId;

namespace {

using nlohmann::ordered_json;

std::string CpuModelHere() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // A search from the end limited to position 0 matches only at the line's start. The first
    // processor with a model name stands for the machine.
    if (line.rfind("model name", 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return "unknown";
}

Provenance HostPart() {
  Provenance host;
  utsname names{};
  if (::uname(&names) == 0) {
    host.Host = names.nodename;
    host.Kernel = std::string(names.release) + " " + names.version;
  }
  host.Version = GradkitVersion();
  host.Build = GradkitBuild();
  host.CpuModel = CpuModelHere();
  return host;
}

// Digests are kept by path for the life of the process, so a grader changed later keeps its first
// digest. A file that cannot be read is remembered as empty too. The mutex is held while hashing,
// so threads asking for one grader hash it once.
std::string GraderDigest(const std::filesystem::path& grader) {
  static std::mutex mutex;
  static std::map<std::string, std::string> digests;
  const std::lock_guard<std::mutex> lock(mutex);
  const auto known = digests.find(grader.string());
  if (known != digests.end()) return known->second;
  std::string digest;
  const DirectoryHandle file(::open(grader.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Open()) digest = Sha256OfHandle(file.Get()).value_or("");
  digests.emplace(grader.string(), digest);
  return digest;
}

// Gives empty for a missing member, a null or another type, so the null that OrNull writes reads
// back as empty.
std::string Member(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
}

ordered_json OrNull(const std::string& text) {
  return text.empty() ? ordered_json(nullptr) : ordered_json(text);
}

}  // namespace

const char* GradkitVersion() {
  return GRADKIT_VERSION;
}

const char* GradkitBuild() {
  return GradkitBuildId;
}

Provenance RunProvenance(const std::filesystem::path& grader) {
  static const Provenance host = HostPart();
  // Copied, so that one task's grader digest does not reach the shared host part.
  Provenance provenance = host;
  if (!grader.empty()) provenance.GraderSha256 = GraderDigest(grader);
  return provenance;
}

ordered_json ProvenanceJson(const Provenance& provenance) {
  return {{"host", provenance.Host},     {"gradkit", provenance.Version},
          {"build", provenance.Build},   {"grader_sha256", OrNull(provenance.GraderSha256)},
          {"kernel", provenance.Kernel}, {"cpu_model", provenance.CpuModel}};
}

Provenance ReadProvenance(const ordered_json& record) {
  Provenance provenance;
  const auto limits = record.find("limits");
  if (limits != record.end() && limits->is_object()) {
    // In the order of their names, so that the same limits read the same.
    std::map<std::string, std::string> sorted;
    // Limits of {"wall": 10, "cpu": 5} become "cpu 5, wall 10"; the resize below drops the last
    // comma and space.
    for (const auto& [key, value] : limits->items()) sorted[key] = value.dump();
    for (const auto& [key, value] : sorted) provenance.Limits += key + " " + value + ", ";
    if (!provenance.Limits.empty()) provenance.Limits.resize(provenance.Limits.size() - 2);
  }
  const auto found = record.find("provenance");
  // A record without provenance still returns the limits read above.
  if (found == record.end() || !found->is_object()) return provenance;
  provenance.Host = Member(*found, "host");
  provenance.Version = Member(*found, "gradkit");
  provenance.Build = Member(*found, "build");
  provenance.GraderSha256 = Member(*found, "grader_sha256");
  provenance.Kernel = Member(*found, "kernel");
  provenance.CpuModel = Member(*found, "cpu_model");
  return provenance;
}

}  // namespace grader::tool
