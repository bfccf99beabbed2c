/*
 * Lays out a size-bounded tmpfs for bubblewrap to mount, and later opens its working directory
 * from outside. HoldNamespaces must run while the box's process still exists; the descriptors it
 * keeps then let OpenInnerWork reach the directory after that process has gone. A forked helper
 * enters the namespaces, so the caller never changes its own, and passes the opened directory back
 * over a socket pair. ReleaseNamespaces comes last, since the held mount namespace keeps the tmpfs
 * alive.
 */
#include "tool/sandbox/box_scratch.h"

#include <fcntl.h>
#include <linux/nsfs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace grader::tool {
namespace {

// Sends `handle` over `socket`; only system calls, as between fork and exit.
void SendHandle(int socket, int handle) {
  // A stream socket passes a descriptor only along with ordinary data, so one dummy byte is sent
  // too.
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &handle, sizeof(int));
  [[maybe_unused]] const auto sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
}

int ReceiveHandle(int socket) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  ssize_t got = 0;
  do {
    // Close-on-exec is not carried over with a passed descriptor, so it is asked for anew here.
    got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  const cmsghdr* header = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
  if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
    return -1;
  }
  int handle = -1;
  std::memcpy(&handle, CMSG_DATA(header), sizeof(int));
  return handle;
}

}  // namespace

// Bubblewrap applies --size and --perms to the next operation that takes them, so their order
// matters: the size and 0755 go to the tmpfs, 0700 to each directory.
std::vector<std::string> InnerScratchArguments(std::uint64_t spaceBytes, const std::string& work) {
  const std::string scratch = InnerScratch;
  return {"--size",
          std::to_string(spaceBytes),
          "--perms",
          "0755",
          "--tmpfs",
          scratch,
          "--perms",
          "0700",
          "--dir",
          scratch + "/box",
          "--perms",
          "0700",
          "--dir",
          scratch + "/tmp",
          "--symlink",
          scratch + "/box",
          work,
          "--symlink",
          scratch + "/tmp",
          "/tmp"};
}

std::string InnerWorkDirectory() {
  return std::string(InnerScratch) + "/box";
}

// A false return can leave Mount open, so ReleaseNamespaces is due on failure as well.
bool HoldNamespaces(pid_t pid, HeldNamespaces& held) {
  const std::string mount = "/proc/" + std::to_string(pid) + "/ns/mnt";
  held.Mount = ::open(mount.c_str(), O_RDONLY | O_CLOEXEC);
  // The user namespace that owns the mounts, not the process's own: it may
  // have entered a nested one already (--disable-userns), which cannot
  // enter them.
  held.User = held.Mount >= 0 ? ::ioctl(held.Mount, NS_GET_USERNS) : -1;
  if (held.User >= 0) ::fcntl(held.User, F_SETFD, FD_CLOEXEC);
  return held.User >= 0 && held.Mount >= 0;
}

int OpenInnerWork(const HeldNamespaces& held, const std::function<pid_t()>& fork, pid_t& helper) {
  helper = -1;
  if (held.User < 0 || held.Mount < 0) return -1;
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) return -1;
  const std::string work = InnerWorkDirectory();  // made before the fork: no allocation after
  helper = fork();
  if (helper == 0) {
    // The box's user namespace first, whose owner may then enter its mounts.
    if (::setns(held.User, CLONE_NEWUSER) == 0 && ::setns(held.Mount, CLONE_NEWNS) == 0) {
      const int handle = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (handle >= 0) SendHandle(ends[1], handle);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  // The tool's copy of the sending end is closed by now, so a helper that exits without sending
  // gives end of stream and -1 instead of an endless wait.
  const int handle = helper > 0 ? ReceiveHandle(ends[0]) : -1;
  ::close(ends[0]);
  if (helper > 0) {
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return handle;
}

// Each handle becomes -1, so a second call closes nothing.
void ReleaseNamespaces(HeldNamespaces& held) {
  for (int* handle : {&held.User, &held.Mount}) {
    if (*handle >= 0) ::close(*handle);
    *handle = -1;
  }
}

}  // namespace grader::tool
