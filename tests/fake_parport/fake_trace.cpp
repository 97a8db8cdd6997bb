#include "fake_trace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace fake_parport {
namespace {

// A record in one word: the time since `baseNs` in the upper 48 bits (78 hours), the kind and the
// byte below. A written record is never 0 (its time is at least 1), so a 0 is a slot not yet filled.
constexpr int kTimeShift = 16;
uint64_t Pack(uint64_t sinceBaseNs, TraceKind kind, uint8_t value) {
  return sinceBaseNs << kTimeShift | static_cast<uint64_t>(kind) << 8 | value;
}

int traceFd = -1;
uint64_t* records = nullptr;
uint64_t capacity = 0;
uint64_t baseNs = 0;
std::atomic<uint64_t> next{0};          // the next free slot; may run past the capacity
uint64_t written = 0;                   // slots already in the file
std::atomic<uint64_t> dropped{0};       // records that found the buffer full, since the last flush
std::atomic<uint64_t> firstDroppedNs{0};  // the time of the first of them
std::atomic_flag flushing = ATOMIC_FLAG_INIT;

uint64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

[[noreturn]] void Refuse(const char* why) {
  const char* parts[] = {"fake_parport: FAKE_PARPORT_TRACE: ", why, "\n"};
  for (const char* part : parts) {
    if (::write(STDERR_FILENO, part, std::strlen(part)) < 0) break;
  }
  ::_exit(2);
}

// Text out in large writes; the buffer is static, so writing out allocates nothing either.
class Out {
 public:
  void Text(const char* text) {
    while (*text) Char(*text++);
  }
  void Char(char c) {
    if (length_ == sizeof buffer_) Flush();
    buffer_[length_++] = c;
  }
  void Number(uint64_t value) {
    char digits[24];
    int i = sizeof digits;
    do {
      digits[--i] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (i < static_cast<int>(sizeof digits)) Char(digits[i++]);
  }
  void Hex(uint8_t value) {
    static const char kDigits[] = "0123456789abcdef";
    Char(kDigits[value >> 4]);
    Char(kDigits[value & 15]);
  }
  void Flush() {
    for (size_t done = 0; done < length_;) {
      const ssize_t n = ::write(traceFd, buffer_ + done, length_ - done);
      if (n <= 0) break;  // a trace that cannot be written loses the rest; the port goes on
      done += static_cast<size_t>(n);
    }
    length_ = 0;
  }

 private:
  static char buffer_[1 << 20];
  size_t length_ = 0;
};
char Out::buffer_[1 << 20];

void WriteRecord(Out& out, uint64_t record) {
  out.Number(baseNs + (record >> kTimeShift));
  const auto kind = static_cast<TraceKind>(record >> 8 & 0xFF);
  switch (kind) {
    case TraceKind::kClaim:
      out.Text(" claim\n");
      return;
    case TraceKind::kRelease:
      out.Text(" release\n");
      return;
    default:
      out.Char(' ');
      out.Char(static_cast<char>(kind));
      out.Char(' ');
      out.Hex(static_cast<uint8_t>(record & 0xFF));
      out.Char('\n');
  }
}

}  // namespace

void OpenTrace(const char* path, uint64_t limit, uint64_t readNs, int (*realOpen)(const char*, int, ...)) {
  if (path[0] == '\0') return;
  if (limit == 0) Refuse("FAKE_PARPORT_TRACE_LIMIT is 0");
  traceFd = realOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (traceFd < 0) Refuse("the file cannot be opened");
  // Every page touched now (MAP_POPULATE), so that no read meets a page fault later.
  void* memory = mmap(nullptr, limit * sizeof(uint64_t), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (memory == MAP_FAILED) Refuse("no memory for FAKE_PARPORT_TRACE_LIMIT records");
  records = static_cast<uint64_t*>(memory);
  capacity = limit;
  baseNs = NowNs() - 1;
  Out out;
  out.Text("# fake_parport trace: CLOCK_MONOTONIC ns when each read's level was taken, register "
           "(d data, s status, c control), byte read in hex; claim and release of the port; read_ns=");
  out.Number(readNs);
  out.Char('\n');
  out.Flush();
}

void TraceRecord(uint64_t ns, TraceKind kind, uint8_t value) {
  if (!records) return;
  const uint64_t slot = next.fetch_add(1, std::memory_order_relaxed);
  if (slot >= capacity) {
    uint64_t none = 0;
    firstDroppedNs.compare_exchange_strong(none, ns, std::memory_order_relaxed);
    dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const uint64_t sinceBase = ns > baseNs ? ns - baseNs : 1;
  std::atomic_ref<uint64_t>(records[slot]).store(Pack(sinceBase, kind, value), std::memory_order_release);
}

void FlushTrace() {
  if (!records || flushing.test_and_set(std::memory_order_acquire)) return;
  Out out;
  const uint64_t filled = next.load(std::memory_order_relaxed);
  const uint64_t end = filled < capacity ? filled : capacity;
  // A slot still 0 is a record being stored right now: it and the ones after it go out next time.
  for (; written < end; ++written) {
    const uint64_t record = std::atomic_ref<uint64_t>(records[written]).load(std::memory_order_acquire);
    if (record == 0) break;
    WriteRecord(out, record);
  }
  if (const uint64_t lost = dropped.exchange(0, std::memory_order_relaxed); lost != 0) {
    out.Number(firstDroppedNs.exchange(0, std::memory_order_relaxed));
    out.Text(" dropped ");
    out.Number(lost);
    out.Char('\n');
  }
  out.Flush();
  flushing.clear(std::memory_order_release);
}

}  // namespace fake_parport
