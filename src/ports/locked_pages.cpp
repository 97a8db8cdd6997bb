#include "ports/locked_pages.h"

#include <sys/mman.h>

void LockCurrentPagesBestEffort() {
  // Only the pages there now: with MCL_FUTURE a low lock limit would make later allocations fail.
  (void)mlockall(MCL_CURRENT);
}
