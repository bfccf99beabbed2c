/*
 * Sets up the sandbox with the given options and, when it is not ready, says what is missing and
 * returns 2.
 */
#include "tool/run/probes.h"

namespace grader::tool {

int CheckSandbox(const SandboxOptions& options, const std::string&, std::ostream&,
                 std::ostream& err) {
  const Sandbox sandbox = SetUpSandbox(options);
  if (!sandbox.Ready) {
    err << "gradkit run: " << sandbox.Missing << "\n";
    return 2;
  }
  err << "gradkit run: the probes are not built yet\n";
  return 1;
}

}  // namespace grader::tool
