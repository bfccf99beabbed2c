// The tool's end of the processes left behind: a stray's own children end
// with it, though they are no children of the tool (yet).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

#include "tool/system/process.h"

namespace grader::testing {
namespace {

// A daemon of a group of its own with a child of its own: the child's pid.
pid_t StartDaemonWithChild() {
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) != 0) return -1;
  if (::fork() == 0) {
    ::setsid();
    const pid_t child = ::fork();
    if (child == 0) {
      ::pause();
      ::_exit(0);
    }
    [[maybe_unused]] const ssize_t told = ::write(ends[1], &child, sizeof child);
    ::pause();
    ::_exit(0);
  }
  ::close(ends[1]);
  pid_t child = -1;
  if (::read(ends[0], &child, sizeof child) != sizeof child) child = -1;
  ::close(ends[0]);
  return child;
}

TEST(Strays, AStraysOwnChildrenEndWithIt) {
  tool::BecomeChildSubreaper();
  const pid_t grandchild = StartDaemonWithChild();
  ASSERT_GT(grandchild, 0);
  EXPECT_EQ(tool::KillStrays({}), 1u);  // the daemon, the one child of this process
  // Killed, the grandchild comes to this process to be reaped; one that
  // was not would wait on, so the wait has a bound.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool reaped = false;
  while (!reaped && std::chrono::steady_clock::now() < until) {
    int status = 0;
    reaped = ::waitpid(grandchild, &status, WNOHANG) == grandchild;
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(reaped) << "the daemon's child outlived it";
  if (!reaped) {
    ::kill(grandchild, SIGKILL);
    ::waitpid(grandchild, nullptr, 0);
  }
}

}  // namespace
}  // namespace grader::testing
