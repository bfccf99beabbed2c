// Fills a directory with empty files for the benchmark of a crowded working
// directory, until it holds COUNT entries in all. Every name is upper case,
// as an archive from the old system left them, so none of them is spelled
// like a name the grader builds.
//
//   fill_directory DIR COUNT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fill_directory DIR COUNT\n");
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  const long count = std::atol(argv[2]);
  long present = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    (void)entry;
    ++present;
  }
  char name[32];
  for (long made = 0; present < count; ++made) {
    std::snprintf(name, sizeof name, "ENTRY%07ld.DAT", made);
    const std::string path = (directory / name).string();
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (handle < 0 && errno == EEXIST) continue;  // counted among those present
    if (handle < 0) {
      std::perror(path.c_str());
      return 1;
    }
    ::close(handle);
    ++present;
  }
  return 0;
}
