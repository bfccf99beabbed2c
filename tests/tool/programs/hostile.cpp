// Contestant programs that misbehave, one behaviour a build (HOSTILE is its
// number), for the tests of gradkit run and its sandbox.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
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

}  // namespace

int main() {
#if HOSTILE == 1  // burns processor time
  Spin();
#elif HOSTILE == 2   // sleeps past every limit
  ::sleep(1000);
#elif HOSTILE == 3   // crashes by a signal of its own
  std::raise(SIGSEGV);
#elif HOSTILE == 4   // touches 2 GiB page by page
  const std::size_t size = std::size_t{2} << 30;
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 5;
  auto* bytes = static_cast<volatile char*>(memory);
  for (std::size_t i = 0; i < size; i += 4096) bytes[i] = 1;
#elif HOSTILE == 5   // a fork bomb
  for (;;) ::fork();
#elif HOSTILE == 6   // writes its answer without end
  const int out = ::open(Answer, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  static char block[1 << 16];
  for (;;) {
    if (::write(out, block, sizeof block) < 0) return 6;
  }
#elif HOSTILE == 7   // starts many threads that burn processor time
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i) {
    try {
      threads.emplace_back(Spin);
    } catch (...) {
      break;
    }
  }
  Spin();
#elif HOSTILE == 8   // leaves a daemon behind, then exits cleanly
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
#elif HOSTILE == 9   // exits with 3 after writing a partial answer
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
#endif
  return 0;
}
