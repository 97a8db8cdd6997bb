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
  // the port (errno, refusal::kOnlyOneProcessor, refusal::kProcessorsTaken,
  // refusal::kRefusedDespiteTheRight or the missing step, refusal::kJoinGroup … kLogInAgain; detail:
  // RealtimeKit's refusal, the D-Bus error's name, or empty where it was not asked), and with it the
  // process's memory locked in RAM.
  GrantRealtime,
  LockMemory,
  // Opening the window: refusal::kNoDisplayNamed, refusal::kDisplayNotAnswering (subject: the
  // display named, detail: a second one), refusal::kWindowSystemRefused (detail: its own reason).
  OpenWindow,
  // Reading the command line: refusal::kWrongCommandLine, detail: what is wrong, in German
  // ("--samples ist zweimal angegeben"). Nothing was opened or started yet.
  ReadCommandLine,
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
constexpr int kWrongCommandLine = -12;      // the command line asks for what cannot be
// Real-time priority not granted (EPERM) to a user, by the step of the set-up that is missing:
constexpr int kJoinGroup = -13;          // not in the group lp (the limits file is there)
constexpr int kJoinGroupAndLimit = -14;  // not in the group lp, and no limits file gives it rtprio
constexpr int kWriteLimits = -15;        // in the group lp, but no limits file gives it rtprio
constexpr int kLogInAgain = -16;         // both, but the session has RLIMIT_RTPRIO 0: begun before
constexpr int kProcessorsTaken = -17;  // another analyser samples in real time on the same two processors
constexpr int kNotAPortBase = -18;       // io: where no parallel port has its registers
constexpr int kPortAddressNotHex = -19;  // io: an address written without its 0x
constexpr int kNoNewFilesHere = -20;     // an output in a directory that makes no files (/proc, /sys)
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

// A value, or the failure that kept it from being made: ok() (and true, and *it) when there is the
// value. Result<void> is the outcome of an operation that makes none: ok() when it succeeded. Every
// result reads the same way round, and one whose failure nobody reads does not compile: each is
// told, kept or handed on (LPT_TRY below).
template <class T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  explicit operator bool() const { return state_.index() == 0; }
  bool ok() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  // Only where there is no value.
  const Failure& WhatFailed() const { return std::get<1>(state_); }
  Failure& WhatFailed() { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;  // succeeded
  Result(Failure failure) : failure_(std::move(failure)) {}

  // No operator bool: `if (done.ok())` reads one way only.
  bool ok() const { return !failure_; }
  // Only where it failed.
  const Failure& WhatFailed() const { return *failure_; }
  Failure& WhatFailed() { return *failure_; }

  friend bool operator==(const Result& a, const Result& b) = default;
  friend bool operator==(const Result& a, const Failure& b) { return a.failure_ == b; }

 private:
  std::optional<Failure> failure_;
};

// A command line that is wrong, and what is wrong with it (German, UTF-8).
inline Failure UsageFailure(std::string whatIsWrong) {
  return Failure{Operation::ReadCommandLine, refusal::kWrongCommandLine, {}, std::move(whatIsWrong)};
}

// The failure of a system call that has just set errno, in the words of this system's failures.
Failure ErrnoFailure(Operation operation, std::string subject, std::string detail = {});

// Hands the failure of `expression` (a Result of any kind) on to the caller, whose own Result it
// becomes; the value, where there is one, is dropped. A second argument, a callable taking the
// Failure&, adds the caller's context first (its subject, a detail):
//   LPT_TRY(temporary.Write(data));
//   LPT_TRY(ReadFilePrefix(path, n, bytes), [&](Failure& f) { f.subject = shownName; });
// The callable is one macro argument: a capture list with a comma in it needs parentheses around
// the lambda.
#define LPT_TRY(...) LPT_TRY_PICK(__VA_ARGS__, LPT_TRY_WITH, LPT_TRY_PLAIN, )(__VA_ARGS__)
#define LPT_TRY_PICK(a, b, chosen, ...) chosen
#define LPT_TRY_PLAIN(expression)                         \
  do {                                                    \
    if (auto lpt_result_ = (expression); !lpt_result_.ok())    \
      return std::move(lpt_result_.WhatFailed());         \
  } while (false)
#define LPT_TRY_WITH(expression, context)                 \
  do {                                                    \
    if (auto lpt_result_ = (expression); !lpt_result_.ok()) {  \
      Failure lpt_failure_ = std::move(lpt_result_.WhatFailed()); \
      (context)(lpt_failure_);                            \
      return lpt_failure_;                                \
    }                                                     \
  } while (false)

// `declaration = *expression` where `expression` holds a value; else its failure handed on as
// LPT_TRY does, with the caller's context where a third argument gives it:
//   LPT_ASSIGN_OR_RETURN(OutputTarget target, OutputTarget::Open(name, input));
#define LPT_ASSIGN_OR_RETURN(...) \
  LPT_TRY_PICK3(__VA_ARGS__, LPT_ASSIGN_WITH, LPT_ASSIGN_PLAIN, )(__VA_ARGS__)
#define LPT_TRY_PICK3(a, b, c, chosen, ...) chosen
#define LPT_ASSIGN_PLAIN(declaration, expression) LPT_ASSIGN_WITH(declaration, expression, [](Failure&) {})
#define LPT_ASSIGN_WITH(declaration, expression, context) \
  LPT_ASSIGN_AT(declaration, expression, context, LPT_TRY_JOIN(lpt_value_, __LINE__))
#define LPT_TRY_JOIN(a, b) LPT_TRY_JOIN_(a, b)
#define LPT_TRY_JOIN_(a, b) a##b
#define LPT_ASSIGN_AT(declaration, expression, context, name) \
  auto name = (expression);                                   \
  if (!name.ok()) {                                           \
    Failure lpt_failure_ = std::move(name.WhatFailed());      \
    (context)(lpt_failure_);                                  \
    return lpt_failure_;                                      \
  }                                                           \
  declaration = std::move(*name)
