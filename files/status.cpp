#include "files/status.h"

#include "files/stop.h"

namespace grader {

std::int16_t IoStatus = 0;

std::int16_t TakeIoStatus() {
  const std::int16_t status = IoStatus;
  IoStatus = 0;
  return status;
}

void CheckIoStatus(SourceLocation where) {
  if (IoStatus != 0) RuntimeStop(IoStatus, where);
}

}  // namespace grader
