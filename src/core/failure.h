#pragma once
// A failed operation as a value: what was being done, to what, and the system's reason (errno).
// It travels from the sources and the sampling threads (ports/), the file layer (files/) and the
// window (host/) up to where it is told; the German text for it is made in one place,
// core/failure_text.h.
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
  StartSampling,  // starting a thread that reads the port
  // Not granted, and the sampling runs without it: real-time priority for the threads that read
  // the port (errno, refusal::kOnlyOneProcessor or refusal::kRefusedDespiteTheRight), and with it
  // the process's memory locked in RAM.
  GrantRealtime,
  LockMemory,
  // Opening the window: refusal::kNoDisplayNamed, refusal::kDisplayNotAnswering (subject: the
  // display named, detail: a second one), refusal::kWindowSystemRefused (detail: its own reason).
  OpenWindow,
};

// Reasons that are no errno: the program refuses, before any system call fails.
namespace refusal {
constexpr int kNotARegularFile = -1;  // an input that is a FIFO, a device or a socket
constexpr int kSameAsInput = -2;      // the output is the command's own input
constexpr int kBlockDevice = -3;      // an output that is a block device
constexpr int kSocket = -4;           // an output that is a socket
constexpr int kNothingToExport = -5;  // F12 before any capture was taken or loaded
constexpr int kNotAPortAddress = -6;  // io: at base + 2 or base + 3 of a port, neither its base nor its status
constexpr int kOnlyOneProcessor = -7;       // real-time priority on one processor would stop all else
constexpr int kRefusedDespiteTheRight = -8; // EPERM with CAP_SYS_NICE: a cgroup without real-time time
constexpr int kNoDisplayNamed = -9;         // neither DISPLAY nor WAYLAND_DISPLAY is set
constexpr int kDisplayNotAnswering = -10;   // the display server named does not answer
constexpr int kWindowSystemRefused = -11;   // the window system's own reason, in its own words
constexpr int kNotAPortBase = -12;          // io: where no parallel port has its registers
constexpr int kPortAddressNotHex = -13;     // io: an address written without its 0x
constexpr int kNoNewFilesHere = -14;        // an output in a directory that makes no files (/proc, /sys)
}  // namespace refusal

struct Failure {
  Operation operation = Operation::WriteOutput;
  int error = 0;        // errno, or one of the refusals above
  std::string subject;  // the device ("Druckerport /dev/parport0") or file name, UTF-8; "-" the standard output
  // What else is told about it beside the reason, or empty; its meaning is the operation's:
  // WaitForPort: who holds the port, as the kernel names it ("ppdev0", "lp"). OpenPort refused: the
  // command that gives the user the device's group ("usermod -aG lp anna"). OpenWindow: the second
  // display that does not answer either (kDisplayNotAnswering), or the window system's own words
  // (kWindowSystemRefused).
  std::string detail = {};

  bool operator==(const Failure&) const = default;
};

// No failure, or the one that ended the operation: true (and *it) when there is one. A call whose
// failure nobody reads does not compile: each one is told, kept or handed on.
class [[nodiscard]] FailureOrNone : public std::optional<Failure> {
 public:
  using std::optional<Failure>::optional;
  FailureOrNone(std::optional<Failure> failure) : std::optional<Failure>(std::move(failure)) {}
  friend bool operator==(const FailureOrNone& a, const FailureOrNone& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }
  friend bool operator==(const FailureOrNone& a, const Failure& b) { return a && *a == b; }
  friend bool operator==(const FailureOrNone& a, std::nullopt_t) { return !a; }
};

// A value, or the failure that kept it from being made; as little to be dropped unread.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  // Only where there is no value.
  const Failure& WhatFailed() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};
