// gradkit run --check-sandbox: hostile probes run in the sandbox as it is set
// up on this machine, each saying what it got and whether the sandbox held.
#pragma once

#include <ostream>
#include <string>

#include "tool/run/sandbox.h"

namespace grader::tool {

// 0 when every probe was held, 1 when one was not, 2 when the sandbox
// cannot be set up.
int CheckSandbox(const SandboxOptions& options, const std::string& dataDir, std::ostream& out,
                 std::ostream& err);

}  // namespace grader::tool
