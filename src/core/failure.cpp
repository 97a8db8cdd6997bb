/*
 * Packs errno into a Failure, so call it before errno can change.
 */
#include "core/failure.h"

#include <cerrno>

Failure ErrnoFailure(Operation operation, std::string subject, std::string detail) {
  return Failure{operation, errno, std::move(subject), std::move(detail)};
}
