// The box's first process: box-start FD PROGRAM [ARGUMENT...]. It reports on
// FD, waits for the tool's answer, closes FD and execs PROGRAM with PROGRAM
// and the arguments as its argv. It makes no other system call before the
// exec, so that a system-call filter on the box lets it through, and it ends
// with 1 (as the box does when a program cannot be started) when it fails.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool/sandbox/box_start.h"

namespace {

void Say(const char* text) {
  const std::size_t size = std::strlen(text);
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, size);
}

[[noreturn]] void Fail(const char* what, const char* detail) {
  Say("box-start: ");
  Say(what);
  Say(detail);
  Say("\n");
  ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: box-start FD PROGRAM [ARGUMENT...]", "");
  int descriptor = 0;
  for (const char* digit = argv[1]; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9' || descriptor > 1000) Fail("no descriptor: ", argv[1]);
    descriptor = descriptor * 10 + (*digit - '0');
  }
  if (::write(descriptor, &grader::tool::LauncherReady, 1) != 1) {
    Fail("the report cannot be sent: ", std::strerror(errno));
  }
  char answer = 0;
  ssize_t got = 0;
  while ((got = ::read(descriptor, &answer, 1)) < 0 && errno == EINTR) {
  }
  if (got != 1 || answer != grader::tool::LauncherGo) Fail("not let go", "");
  ::close(descriptor);
  ::execv(argv[2], argv + 2);
  const int error = errno;
  Say("box-start: execv ");
  Say(argv[2]);
  Say(": ");
  Say(std::strerror(error));
  Say("\n");
  ::_exit(1);
}
