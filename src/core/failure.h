#pragma once
// A failed operation as a value: what was being done, to what, and the system's reason (errno).
// It travels from the sources (ports/) and the file layer (files/) up to where it is told; the
// German text for it is made in one place, core/failure_text.h.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

enum class Operation : uint8_t {
  ChoosePort,     // the setting names no source (error EINVAL; subject: the setting)
  OpenPort,       // opening the device, or the rights to its I/O ports
  ClaimPort,      // claiming the port for this program alone (ppdev)
  WaitForPort,    // another device holds the port: EBUSY it kept it (detail: who), EINTR a stop signal came
  ReadPort,       // a register read, or preparing the lines as inputs
  ReadFile,       // opening or reading an input file
  OpenOutput,     // looking at an output's name, opening it, creating its temporary file
  WriteOutput,    // writing, flushing, closing or naming an output
  SyncDirectory,  // the flush of the directory after the rename: the file is there, perhaps not durably
};

// Reasons that are no errno: the program refuses, before any system call fails.
namespace refusal {
constexpr int kNotARegularFile = -1;  // an input that is a FIFO, a device or a socket
constexpr int kSameAsInput = -2;      // the output is the command's own input
constexpr int kBlockDevice = -3;      // an output that is a block device
constexpr int kSocket = -4;           // an output that is a socket
constexpr int kNothingToExport = -5;  // F12 before any capture was taken or loaded
constexpr int kNotAPortAddress = -6;  // io: at base + 2 or base + 3 of a port, neither its base nor its status
}  // namespace refusal

struct Failure {
  Operation operation = Operation::WriteOutput;
  int error = 0;        // errno, or one of the refusals above
  std::string subject;  // the device ("Druckerport /dev/parport0") or file name, UTF-8; "-" the standard output
  // What else the system tells about it, or empty. WaitForPort: who holds the port, as the kernel
  // names it ("ppdev0", "lp"). OpenPort refused: the command that gives the user the device's
  // group ("usermod -aG lp anna").
  std::string detail = {};

  bool operator==(const Failure&) const = default;
};

// No failure, or the one that ended the operation.
using Outcome = std::optional<Failure>;

// A value, or the failure that kept it from being made.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  // Only after a failure.
  const Failure& Why() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};
