// gradkit run --check-sandbox: hostile probes run in the sandbox as it is set
// up on this machine, each saying what it got and whether the sandbox held.
// The probes are the tool's own program started in the box with a probe's
// name, so that nothing but gradkit itself is needed.
#pragma once

#include <ostream>
#include <string>

#include "tool/sandbox/sandbox.h"

namespace grader::tool {

// 0 when every probe was held, 1 when one was not, 2 when the sandbox
// cannot be set up. `dataDir` is a directory whose verseny.dat the path
// probe tries to read; one is made when it is empty.
int CheckSandbox(const SandboxOptions& options, const std::string& dataDir, std::ostream& out,
                 std::ostream& err);

// The probe `name` itself, as it runs inside the box: it tries its
// misdeed and prints what it got. Returns its exit code.
int RunProbe(const std::string& name, const std::string& argument);

}  // namespace grader::tool
