// Where the kernel has no pidfds (before Linux 5.3), the runner refuses to
// start, since it ends a box's processes through them. The lack is made by a
// system-call filter that answers pidfd_open with ENOSYS, as such a kernel
// does.
#include <gtest/gtest.h>
#include <seccomp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace {

TEST(KernelWithoutPidfds, TheRunnerRefusesToStart) {
  std::array<int, 2> errors{};
  ASSERT_EQ(::pipe(errors.data()), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(errors[1], 2);
    ::close(errors[0]);
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr ||
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(pidfd_open), 0) != 0 ||
        seccomp_load(filter) != 0) {
      ::_exit(125);
    }
    ::execl(GRADKIT_PROGRAM, "gradkit", "run", "--check-sandbox", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  ::close(errors[1]);
  std::string said;
  std::array<char, 4096> buffer{};
  for (ssize_t got = 0; (got = ::read(errors[0], buffer.data(), buffer.size())) > 0;) {
    said.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(errors[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << said;
  EXPECT_EQ(said,
            "gradkit run: this kernel has no pidfds (Linux 5.3 or later is needed), through which "
            "the runner ends a box's processes\n");
}

}  // namespace
