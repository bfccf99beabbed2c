#include "tool/sandbox/syscall_filter.h"

#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace grader::tool {
namespace {

// Calls no contestant's program needs and each a way out of the box or into
// the kernel's less-trodden paths.
constexpr std::array<const char*, 49> Refused = {
    // Other processes' memory and descriptors.
    "ptrace", "process_vm_readv", "process_vm_writev", "pidfd_getfd", "kcmp",
    // New namespaces and mounts.
    "unshare", "setns", "mount", "umount2", "pivot_root", "chroot", "open_tree", "move_mount",
    "fsopen", "fsconfig", "fsmount", "fspick", "mount_setattr",
    // Kernel interfaces with a record of holes, or the machine's own.
    "io_uring_setup", "io_uring_enter", "io_uring_register", "perf_event_open", "userfaultfd",
    "bpf", "keyctl", "add_key", "request_key", "kexec_load", "kexec_file_load", "init_module",
    "finit_module", "delete_module", "reboot", "swapon", "swapoff", "acct", "quotactl",
    "quotactl_fd", "syslog", "iopl", "ioperm", "vhangup", "name_to_handle_at", "open_by_handle_at",
    "lookup_dcookie", "settimeofday", "clock_settime", "clock_adjtime", "adjtimex"};

// The namespace flags of clone (CLONE_NEWTIME is a bit of the exit signal
// there, and unshare is refused whole).
constexpr std::array<unsigned long, 7> NamespaceFlags = {
    CLONE_NEWNS,   CLONE_NEWCGROUP, CLONE_NEWUTS, CLONE_NEWIPC,
    CLONE_NEWUSER, CLONE_NEWPID,    CLONE_NEWNET};

struct FilterRelease {
  void operator()(void* context) const { seccomp_release(context); }
};

// Adds one rule; a call this libseccomp or architecture does not know is no
// error: then there is nothing to refuse.
bool Add(scmp_filter_ctx context, std::uint32_t action, const char* name, unsigned count,
         const scmp_arg_cmp* compare, std::string& error) {
  const int call = seccomp_syscall_resolve_name(name);
  if (call == __NR_SCMP_ERROR) return true;
  const int failed = seccomp_rule_add_array(context, action, call, count, compare);
  if (failed != 0 && failed != -EDOM) {
    error =
        std::string("the system-call filter's rule for ") + name + ": " + std::strerror(-failed);
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> AlwaysRefusedCalls() {
  std::vector<std::string> names;
  for (const char* name : Refused) {
    if (seccomp_syscall_resolve_name(name) != __NR_SCMP_ERROR) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> RefusedByFilter(const FilterRules& rules) {
  std::vector<std::string> refused = {
      "ptrace and other processes' memory", "new namespaces (clone, unshare, setns) and mounts",
      "io_uring, perf_event_open, userfaultfd, bpf, keys, kexec, modules, reboot, swap, clocks"};
  if (rules.FixedAffinity) refused.emplace_back("sched_setaffinity");
  if (rules.OneProcess) {
    refused.emplace_back("new processes (fork, vfork, clone without CLONE_THREAD; clone3 ENOSYS)");
  }
  return refused;
}

bool BuildSyscallFilter(const FilterRules& rules, std::string& program, std::string& error) {
  const std::unique_ptr<void, FilterRelease> owned(seccomp_init(SCMP_ACT_ALLOW));
  scmp_filter_ctx context = owned.get();
  if (context == nullptr) {
    error = "the system-call filter cannot be made";
    return false;
  }
  // A 32-bit program gets the same filter; a call of any other
  // architecture kills the program.
  if (seccomp_arch_native() == SCMP_ARCH_X86_64) {
    const int added = seccomp_arch_add(context, SCMP_ARCH_X86);
    if (added != 0 && added != -EEXIST) {
      error = "the system-call filter's 32-bit architecture: " + std::string(std::strerror(-added));
      return false;
    }
  }
  const std::uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
  for (const char* name : Refused) {
    if (!Add(context, refuse, name, 0, nullptr, error)) return false;
  }
  if (rules.FixedAffinity && !Add(context, refuse, "sched_setaffinity", 0, nullptr, error)) {
    return false;
  }
  // clone3 passes its flags in memory, where no filter can see them: the C
  // library falls back to clone on ENOSYS, whose flags are seen.
  if (!Add(context, SCMP_ACT_ERRNO(ENOSYS), "clone3", 0, nullptr, error)) return false;
  for (const unsigned long flag : NamespaceFlags) {
    const scmp_arg_cmp compare{0, SCMP_CMP_MASKED_EQ, flag, flag};  // the flags: argument 0
    if (!Add(context, refuse, "clone", 1, &compare, error)) return false;
  }
  if (rules.OneProcess) {
    for (const char* name : {"fork", "vfork"}) {
      if (!Add(context, refuse, name, 0, nullptr, error)) return false;
    }
    const scmp_arg_cmp compare{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0};
    if (!Add(context, refuse, "clone", 1, &compare, error)) return false;
  }
  const int memory = ::memfd_create("gradkit-filter", MFD_CLOEXEC);
  if (memory < 0) {
    error = "the system-call filter: " + std::string(std::strerror(errno));
    return false;
  }
  const int exported = seccomp_export_bpf(context, memory);
  program.clear();
  std::array<char, 4096> buffer{};
  for (off_t offset = 0; exported == 0;) {
    const ssize_t got = ::pread(memory, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    program.append(buffer.data(), static_cast<std::size_t>(got));
    offset += got;
  }
  ::close(memory);
  if (exported != 0 || program.empty()) {
    error = "the system-call filter cannot be exported: " + std::string(std::strerror(-exported));
    return false;
  }
  return true;
}

int OpenFilter(const std::string& program) {
  const int memory = ::memfd_create("gradkit-filter", MFD_CLOEXEC);
  if (memory < 0) return -1;
  std::size_t written = 0;
  while (written < program.size()) {
    const ssize_t put = ::write(memory, program.data() + written, program.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ::close(memory);
      return -1;
    }
    written += static_cast<std::size_t>(put);
  }
  if (::lseek(memory, 0, SEEK_SET) != 0) {
    ::close(memory);
    return -1;
  }
  return memory;
}

}  // namespace grader::tool
