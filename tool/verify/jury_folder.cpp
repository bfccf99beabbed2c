/*
 * Walks the jury folder and turns each file under a chosen task's verdict folder into a
 * JuryProgram with its bytes loaded. ReadJuryFolder matches folders to tasks and hands each
 * verdict folder to ReadExpectedFolder, which splits the file names, checks them and reads the
 * files. A program that cannot be used stays in the list with its Problem set, while entries that
 * belong to no program become lines in Problems. The programs point to tasks inside the caller's
 * ContestTasks, which must outlive them.
 */
#include "tool/verify/jury_folder.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "files/text.h"
#include "tool/system/directory_files.h"
#include "tool/text/shown_text.h"

namespace grader::tool {
namespace {

namespace fs = std::filesystem;

// The largest program read, 64 MiB or 67108864 bytes; the message for a failed read below repeats
// the figure and must change with it.
constexpr std::size_t ProgramLimit = 64ull << 20;

bool SameTask(std::string_view a, std::string_view b) {
  return UpperCase(Text(a)) == UpperCase(Text(b));
}

// The entries of a directory by name, links and all, never followed.
std::vector<fs::directory_entry> Entries(const fs::path& directory, std::error_code& error) {
  std::vector<fs::directory_entry> entries;
  // The error_code forms make a failed open or step end the loop instead of throwing. The caller
  // has to look at error, since the entries gathered so far are still returned.
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  // A directory is listed in no set order, so sorting keeps programs and messages the same from
  // run to run.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

bool IsDirectory(const fs::directory_entry& entry) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link to a directory does not count as one here.
  return fs::is_directory(fs::symlink_status(entry.path(), error));
}

void ReadExpectedFolder(const fs::path& folder, JuryProgram base, JuryFolder& jury) {
  std::error_code error;
  const std::vector<fs::directory_entry> entries = Entries(folder, error);
  const std::string shownFolder =
      ShownText(base.Folder) + "/" + std::string(ExpectedName(base.Filed));
  if (error) {
    jury.Problems.push_back(fmt::format("{}: cannot be read: {}", shownFolder, error.message()));
    return;
  }
  std::string openError;
  const DirectoryHandle handle = OpenDirectories(folder, {}, false, openError);
  std::vector<JuryProgram> programs;
  for (const fs::directory_entry& entry : entries) {
    JuryProgram program = base;
    program.File = entry.path().filename().string();
    // Only the last dot splits: sol.v2.cpp is sol.v2 with the extension cpp. A dot in front is
    // part of the name, so .cpp stays whole and NameProblem refuses it.
    const std::size_t dot = program.File.rfind('.');
    const bool extended = dot != std::string::npos && dot > 0;
    program.Name = extended ? program.File.substr(0, dot) : program.File;
    program.Extension = extended ? program.File.substr(dot + 1) : "";
    // a.exe, in any case of letters, is treated like a file without an extension.
    if (UpperCase(Text(program.Extension)) == UpperCase(Text("exe"))) program.Extension.clear();
    // The checks go from the name to the content and the first that fails gives the message, so a
    // link or a directory never gets as far as having its bytes read.
    const fs::file_status status = fs::symlink_status(entry.path(), error);
    if (const std::string problem = NameProblem(program.Name); !problem.empty()) {
      program.Problem = problem;
    } else if (fs::is_symlink(status)) {
      program.Problem = "a symbolic link, not a file of the jury's own";
    } else if (!fs::is_regular_file(status)) {
      program.Problem = "not a regular file";
    } else if (const auto bytes = handle.Open()
                                      ? ReadFileAt(handle.Get(), program.File, ProgramLimit)
                                      : std::nullopt;
               !bytes) {
      program.Problem = "cannot be read (or larger than 64 MiB)";
    } else {
      program.Bytes = *bytes;
    }
    programs.push_back(std::move(program));
  }
  // Two files of one name would share the directory their runs go to.
  std::map<std::string, int> names;
  // Files with a problem of their own count too: a.cpp beside an unreadable a.py leaves neither to
  // verify, but a.py keeps its first message.
  for (const JuryProgram& program : programs) ++names[program.Name];
  for (JuryProgram& program : programs) {
    if (program.Problem.empty() && names[program.Name] > 1) {
      program.Problem = fmt::format("another file of {} is named {} too: neither is verified",
                                    shownFolder, ShownText(program.Name));
    }
    jury.Programs.push_back(std::move(program));
  }
}

}  // namespace

bool ProgramAsItIs(const std::string& extension) {
  return extension.empty();
}

std::string NameProblem(const std::string& name) {
  if (name.empty()) return "an empty name names no program";
  if (name.front() == '.') return "a name beginning with \".\" names no program";
  if (name.front() == '-') return "a name beginning with \"-\" would read as an option";
  const bool control = std::any_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
  if (control) return "a control character in its name";
  return {};
}

JuryFolder ReadJuryFolder(const fs::path& jury, const ContestTasks& contest,
                          const std::vector<const ContestTask*>& chosen) {
  JuryFolder folder;
  std::error_code error;
  // The jury folder itself may be a link to a directory, unlike the folders inside it.
  if (!fs::is_directory(fs::symlink_status(jury, error)) && !fs::is_directory(jury, error)) {
    folder.Error = fmt::format("no jury folder {}", ShownText(jury.string()));
    return folder;
  }
  const std::vector<fs::directory_entry> entries = Entries(jury, error);
  if (error) {
    folder.Error = fmt::format("cannot read {}: {}", ShownText(jury.string()), error.message());
    return folder;
  }
  folder.Read = true;
  for (const ContestTask& task : contest.Tasks) {
    const bool wanted = std::find(chosen.begin(), chosen.end(), &task) != chosen.end();
    // The task's folder: the one spelled as the contest file spells the task,
    // else the first; another in another case is named and not read.
    std::string taken;
    std::vector<fs::directory_entry> ordered = entries;
    // Stable, so that folders other than the exact spelling stay in name order: for task sum, the
    // entries SUM, Sum, sum are tried as sum, SUM, Sum.
    std::stable_partition(ordered.begin(), ordered.end(), [&](const fs::directory_entry& entry) {
      return entry.path().filename() == task.Name;
    });
    for (const fs::directory_entry& entry : ordered) {
      const std::string name = entry.path().filename().string();
      if (!SameTask(name, task.Name) || !wanted) continue;
      if (!taken.empty()) {
        folder.Problems.push_back(fmt::format("{}: the folder {} is the task's already",
                                              ShownText(name), ShownText(taken)));
        continue;
      }
      // Taken even when it proves to be no directory: a second spelling is then reported, not read
      // in its place.
      taken = name;
      if (!IsDirectory(entry)) {
        folder.Problems.push_back(fmt::format("{}: not a directory", ShownText(name)));
        continue;
      }
      const std::vector<fs::directory_entry> verdicts = Entries(entry.path(), error);
      for (const std::string_view expected : ExpectedNames) {
        const auto found = std::find_if(verdicts.begin(), verdicts.end(), [&](const auto& e) {
          return e.path().filename() == expected;
        });
        if (found == verdicts.end()) continue;
        if (!IsDirectory(*found)) {
          folder.Problems.push_back(
              fmt::format("{}/{}: not a directory", ShownText(name), expected));
          continue;
        }
        JuryProgram base;
        base.Task = &task;
        base.Folder = name;
        base.Filed = *ExpectedFromName(expected);
        ReadExpectedFolder(found->path(), base, folder);
      }
      for (const fs::directory_entry& verdict : verdicts) {
        const std::string verdictName = verdict.path().filename().string();
        if (!ExpectedFromName(verdictName)) {
          folder.Problems.push_back(
              fmt::format("{}/{}: no verdict of the jury's folders (accepted, wrong_answer, "
                          "time_limit_exceeded, run_time_error)",
                          ShownText(name), ShownText(verdictName)));
        }
      }
    }
  }
  // A folder of no task of the contest file is a mistake the organiser should see.
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    const bool known =
        std::any_of(contest.Tasks.begin(), contest.Tasks.end(),
                    [&](const ContestTask& task) { return SameTask(name, task.Name); });
    if (!known) {
      folder.Problems.push_back(
          fmt::format("{}: no task of that name in the contest file", ShownText(name)));
    }
  }
  return folder;
}

}  // namespace grader::tool
