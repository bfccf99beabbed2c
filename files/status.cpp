#include "files/status.h"

namespace grader {

std::int16_t IoStatus = 0;

}  // namespace grader
