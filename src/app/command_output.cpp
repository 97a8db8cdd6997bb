/*
 * Words the outcome of a job and picks the exit status, which depends on the failed operation.
 */
#include "app/command_output.h"

#include <cerrno>

#include "app/exit_status.h"
#include "core/failure_text.h"

int TellFailure(std::ostream& err, const Failure& failure) {
  err << "lptanalyzer: " << FailureText(failure) << "\n";
  if (failure.operation == Operation::ReadCommandLine) {
    err << kHelpHint;
    return kExitUsageError;
  }
  // EINTR counts as a stop signal only for these two waits; from another operation it ends with
  // status 1.
  const bool waitEnded =
      (failure.operation == Operation::OpenOutput || failure.operation == Operation::WaitForPort) && failure.error == EINTR;
  return waitEnded ? InterruptedStatus() : kExitFileError;
}

std::string WrittenText(const std::string& output) {
  return (output == "-" ? "auf " + OutputName(output) : output) + " geschrieben";
}
