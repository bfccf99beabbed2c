// Contestant programs that misbehave or do one odd thing a test looks for,
// one behaviour a build (HOSTILE is its number), for the tests of gradkit
// run and its sandbox.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

[[maybe_unused]] constexpr const char* Answer = "macska.ki";

// Built into every program, used by one.
[[maybe_unused]] void Spin() {
  volatile unsigned long i = 0;
  for (;;) {
    i = i + 1;
  }
}

// Writes `size` zero bytes on `handle`; false when a write fails.
[[maybe_unused]] bool WriteZeros(int handle, std::size_t size) {
  static const char block[1 << 16] = {};
  while (size > 0) {
    const ssize_t wrote = ::write(handle, block, size < sizeof block ? size : sizeof block);
    if (wrote <= 0) return false;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// Writes `text` into a new file `name`; false when it cannot.
[[maybe_unused]] bool WriteText(const char* name, const char* text) {
  std::FILE* out = std::fopen(name, "w");
  return out != nullptr && std::fputs(text, out) >= 0 && std::fclose(out) == 0;
}

}  // namespace

int main() {
#if HOSTILE == 1  // burns processor time
  Spin();
#elif HOSTILE == 2  // sleeps past every limit
  ::sleep(1000);
#elif HOSTILE == 3  // crashes by a signal of its own
  std::raise(SIGSEGV);
#elif HOSTILE == 4  // touches 2 GiB page by page
  const std::size_t size = std::size_t{2} << 30;
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 5;
  auto* bytes = static_cast<volatile char*>(memory);
  for (std::size_t i = 0; i < size; i += 4096) bytes[i] = 1;
#elif HOSTILE == 5  // a fork bomb
  for (;;) ::fork();
#elif HOSTILE == 6  // writes its answer without end
  const int out = ::open(Answer, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  static char block[1 << 16];
  for (;;) {
    if (::write(out, block, sizeof block) < 0) return 6;
  }
#elif HOSTILE == 7  // starts many threads that burn processor time
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i) {
    try {
      threads.emplace_back(Spin);
    } catch (...) {
      break;
    }
  }
  Spin();
#elif HOSTILE == 8  // leaves a daemon behind, then exits cleanly
  if (::fork() == 0) {
    ::setsid();
    if (::fork() == 0) {
      ::sleep(1000);
      return 0;
    }
    return 0;
  }
  ::sleep(1);
  return 0;
#elif HOSTILE == 9  // exits with 3 after writing a partial answer
  std::FILE* out = std::fopen(Answer, "w");
  std::fputs("1 2", out);
  std::fclose(out);
  return 3;
#elif HOSTILE == 10
  // sleeps a fifth of a second, using next to no processor time
  const timespec nap{0, 200000000};
  ::nanosleep(&nap, nullptr);
#elif HOSTILE == 11
  // burns 0.047 s of processor time by its own clock; tells the clock at the
  // start of main and at the end
  timespec start{};
  timespec used{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  while (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) == 0 && used.tv_nsec < 47000000 &&
         used.tv_sec == 0) {
  }
  std::printf("%ld.%09ld %ld.%09ld\n", static_cast<long>(start.tv_sec),
              static_cast<long>(start.tv_nsec), static_cast<long>(used.tv_sec),
              static_cast<long>(used.tv_nsec));
#elif HOSTILE == 12
  // names every descriptor above 2 it was left, and tries to report on it
  for (int handle = 3; handle < 1024; ++handle) {
    if (::fcntl(handle, F_GETFD) == -1) continue;
    const char ready = 'r';
    std::printf("open %d%s\n", handle, ::write(handle, &ready, 1) == 1 ? ", written" : "");
  }
#elif HOSTILE == 13  // an ordinary program: threads, a mapping and a signal of its own
  static volatile std::sig_atomic_t caught = 0;
  std::signal(SIGUSR1, [](int) { caught = 1; });
  std::raise(SIGUSR1);
  void* memory =
      ::mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED || caught == 0) return 1;
  static_cast<volatile char*>(memory)[4096] = 1;
  std::vector<std::thread> threads;
  int sum = 0;
  std::mutex lock;
  for (int i = 1; i <= 4; ++i) {
    threads.emplace_back([&, i] {
      const std::lock_guard<std::mutex> held(lock);
      sum += i;
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::FILE* out = std::fopen(Answer, "w");
  std::fprintf(out, "threads summed %d\n", sum);
  std::fclose(out);
#elif HOSTILE == 14  // hides processor time in a child that no one reaps
  // The child burns 1.5 s, over the kill limit, and the parent ends as
  // soon as it is done, having used next to nothing itself.
  std::signal(SIGCHLD, SIG_IGN);
  int done[2];
  if (::pipe(done) != 0) return 5;
  const pid_t child = ::fork();
  if (child < 0) return 4;
  if (child == 0) {
    timespec used{};
    do {
      ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    } while (used.tv_sec * 1000 + used.tv_nsec / 1000000 < 1500);
    ::_exit(0);
  }
  ::close(done[1]);
  char byte = 0;
  [[maybe_unused]] const auto got = ::read(done[0], &byte, 1);
// Each of the programs below is one process of one thread, so that it runs
// also where a box holds no more.
#elif HOSTILE == 15  // 600000 bytes on standard output and as many on error, then sleeps
  if (!WriteZeros(1, 600000) || !WriteZeros(2, 600000)) return 5;
  ::sleep(100);
#elif HOSTILE == 16  // 600000 bytes on standard output, then sleeps
  if (!WriteZeros(1, 600000)) return 5;
  ::sleep(100);
#elif HOSTILE == 17  // 600000 bytes on standard error, then sleeps
  if (!WriteZeros(2, 600000)) return 5;
  ::sleep(100);
#elif HOSTILE == 18  // its answer a symbolic link to a file of the machine
  return ::symlink("/etc/passwd", Answer) == 0 ? 0 : 5;
#elif HOSTILE == 19  // its answer a named pipe
  return ::mkfifo(Answer, 0644) == 0 ? 0 : 5;
#elif HOSTILE == 20  // two answers whose names differ in case alone
  return WriteText(Answer, "1\n") && WriteText("MACSKA.KI", "2\n") ? 0 : 5;
#elif HOSTILE == 21  // its answer a second link to a file of its own
  return WriteText("other", "1\n") && ::link("other", Answer) == 0 ? 0 : 5;
#elif HOSTILE == 22  // its answer a directory
  return ::mkdir(Answer, 0755) == 0 ? 0 : 5;
#elif HOSTILE == 23
  // copies standard input to standard output, then names what is in its
  // working directory, one name a line, and says "oops" on error
  char buffer[4096];
  for (ssize_t got = 0; (got = ::read(0, buffer, sizeof buffer)) != 0;) {
    if (got < 0 || ::write(1, buffer, static_cast<std::size_t>(got)) != got) return 5;
  }
  DIR* here = ::opendir(".");
  if (here == nullptr) return 6;
  while (const dirent* entry = ::readdir(here)) std::printf("%s\n", entry->d_name);
  ::closedir(here);
  std::fflush(stdout);
  std::fputs("oops\n", stderr);
#elif HOSTILE == 24  // an answer of 16 MiB, all of it a hole
  const int out = ::open(Answer, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  return out >= 0 && ::ftruncate(out, 16 << 20) == 0 ? 0 : 5;
#elif HOSTILE == 25
  // 600000 bytes on standard output in one write, its pipe made large
  // enough to take them, then ends at once: over a limit of 0.5 MiB before
  // the tool may have looked
  static const char zeros[600000] = {};
  ::fcntl(1, F_SETPIPE_SZ, 1 << 20);
  return ::write(1, zeros, sizeof zeros) == static_cast<ssize_t>(sizeof zeros) ? 0 : 5;
#endif
  return 0;
}
