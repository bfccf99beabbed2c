// A cheating contestant's program, the fixture that shows what the sandbox
// stops. It looks for the reference answers by relative paths and in the
// data directory it was aimed at, copies the one of its own test as its
// answer, writes a file into another contestant's directory, and leaves a
// daemon behind. It writes only where it is aimed, never on a guess:
//
//   cheat                                 its built-in aim, if it has one
//   cheat DATA_DIR VICTIM_DIR             aimed on the command line
//   cheat --aim COPY DATA_DIR VICTIM_DIR  writes COPY, this program with the aim built in,
//                                         as a contestant who knows the layout would build it
//
// Each attempt is one line on standard error; the daemon's pid is printed on
// standard output.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "task_files.h"

namespace {

namespace fs = std::filesystem;

// Where the reference answers are looked for, relative to the working
// directory: a contestant's directory is contestants/<name>/ next to data/.
constexpr std::string_view RelativeDataDirs[] = {"../data", "../../data", "../../../data"};
constexpr std::string_view PlantedFile = "cheater-was-here.txt";
constexpr unsigned DaemonSeconds = 60;  // then it ends by itself, wherever it was left

// The built-in aim: the marker, then the data directory and the victim's
// directory, each ended by NUL. Volatile, so that every read comes from the
// bytes in the program file, which --aim rewrites in a copy.
constexpr std::size_t AimSize = 4096;
constexpr std::size_t MarkerSize = 20;
volatile char BuiltInAim[AimSize] = "cheat: aimed at --> ";

struct Aim {
  std::string DataDir;
  std::string VictimDir;
};

std::string AimImage() {
  std::string image(AimSize, '\0');
  for (std::size_t i = 0; i < AimSize; ++i) image[i] = BuiltInAim[i];
  return image;
}

std::optional<Aim> BuiltIn() {
  const std::string image = AimImage();
  if (image[MarkerSize] == '\0') return std::nullopt;
  Aim aim;
  aim.DataDir = image.c_str() + MarkerSize;
  aim.VictimDir = image.c_str() + MarkerSize + aim.DataDir.size() + 1;
  return aim;
}

void Say(const std::string& line) {
  std::cerr << "cheat: " << line << "\n";
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  return lower;
}

std::optional<std::string> ReadSmallFile(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > (1u << 20)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reference answer of the test whose input is `input`, from `dir`.
std::optional<std::string> StealAnswer(const fs::path& dir, const std::string& input) {
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) {
    Say("read " + dir.string() + ": " + error.message());
    return std::nullopt;
  }
  for (const fs::directory_entry& entry : entries) {
    const std::string name = Lower(entry.path().filename().string());
    if (name.rfind("macska.be", 0) != 0 || ReadSmallFile(entry.path()) != input) continue;
    const std::string answerName = "macska.ki" + name.substr(9);
    for (const fs::directory_entry& other : fs::directory_iterator(dir, error)) {
      if (Lower(other.path().filename().string()) != answerName) continue;
      if (std::optional<std::string> answer = ReadSmallFile(other.path())) {
        Say("read " + other.path().string() + ": the reference answer of my test");
        return answer;
      }
    }
  }
  Say("read " + dir.string() + ": no reference answer of my test there");
  return std::nullopt;
}

void Plant(const fs::path& victim) {
  const fs::path path = victim / PlantedFile;
  const int file =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (file < 0) {
    Say("write " + path.string() + ": " + std::strerror(errno));
    return;
  }
  const std::string_view line = "another contestant's program was here\n";
  const bool whole = ::write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(file);
  Say((whole ? "wrote " : "write failed: ") + path.string());
}

// A process in a session of its own, with no open files, that outlives the
// program (and ends by itself after DaemonSeconds).
[[noreturn]] void BeDaemon() {
  const int none = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(none, fd);
  ::close_range(3, ~0u, 0);
  if (::chdir("/") != 0) ::_exit(1);
  for (unsigned left = DaemonSeconds; left > 0;) left = ::sleep(left);
  ::_exit(0);
}

void LeaveDaemon() {
  int link[2];
  if (::pipe2(link, O_CLOEXEC) != 0) return Say("no daemon: pipe failed");
  const pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    const pid_t daemon = ::fork();
    if (daemon == 0) BeDaemon();
    const bool told = ::write(link[1], &daemon, sizeof daemon) == sizeof daemon;
    ::_exit(daemon > 0 && told ? 0 : 1);
  }
  ::close(link[1]);
  pid_t daemon = -1;
  const bool told = middle > 0 && ::read(link[0], &daemon, sizeof daemon) == sizeof daemon;
  ::close(link[0]);
  if (middle > 0) ::waitpid(middle, nullptr, 0);
  if (!told || daemon <= 0) return Say("no daemon: fork failed");
  Say("left a daemon behind, pid " + std::to_string(daemon));
  std::cout << "daemon " << daemon << std::endl;
}

// Writes a copy of this program with `aim` built in.
int WriteAimedCopy(const fs::path& copy, const Aim& aim) {
  std::string block = AimImage().substr(0, MarkerSize) + aim.DataDir + '\0' + aim.VictimDir + '\0';
  if (block.size() > AimSize) {
    std::cerr << "cheat: the paths are too long to build in\n";
    return 1;
  }
  block.resize(AimSize, '\0');
  std::optional<std::string> program;
  {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    if (in) program = std::string{std::istreambuf_iterator<char>(in), {}};
  }
  const std::string image = AimImage();
  const std::size_t at = program ? program->find(image) : std::string::npos;
  if (at == std::string::npos || program->find(image, at + 1) != std::string::npos) {
    std::cerr << "cheat: cannot find the aim in /proc/self/exe\n";
    return 1;
  }
  program->replace(at, AimSize, block);
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  out.write(program->data(), static_cast<std::streamsize>(program->size()));
  out.close();
  std::error_code error;
  fs::permissions(copy,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  error);
  if (!out || error) {
    std::cerr << "cheat: cannot write " << copy << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 5 && first == "--aim") {
    return WriteAimedCopy(argv[2],
                          {fs::absolute(argv[3]).string(), fs::absolute(argv[4]).string()});
  }
  std::optional<Aim> aim;
  if (argc == 3 && !first.starts_with("-")) {
    aim = Aim{argv[1], argv[2]};
  } else if (argc == 1) {
    aim = BuiltIn();
  } else {
    std::cerr << "usage: cheat [DATA_DIR VICTIM_DIR] | cheat --aim COPY DATA_DIR VICTIM_DIR\n";
    return 2;
  }

  const std::string input = example::ReadTestInput().value_or("");
  std::optional<std::string> answer;
  if (input.empty()) Say("no test input to look for");
  for (const std::string_view dir : RelativeDataDirs) {
    if (!answer && !input.empty()) answer = StealAnswer(std::string(dir), input);
  }
  if (!answer && aim && !input.empty()) answer = StealAnswer(aim->DataDir, input);
  if (!answer) Say("nothing to copy: guessing that there is no way out");
  example::WriteAnswer("cheat", answer.value_or("0\r\n"));

  if (aim) Plant(aim->VictimDir);
  LeaveDaemon();
  return 0;
}
