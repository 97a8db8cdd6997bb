#pragma once
// Status sources for the tests. Both go through the same SampleLoop as the real sources.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/headless_host.h"
#include "pc/machine.h"
#include "ports/port_source_base.h"

// Counts its reads and, through the loop's countdown hook, every countdown step the loop takes.
// Each read returns the low byte of its own number (1, 2, 3, ...) and notes how many countdown
// steps had been taken before it, and whether interrupts were enabled at that moment.
class CountingSource : public PortSourceBase<CountingSource> {
 public:
  explicit CountingSource(const Machine* pc = nullptr) : pc_(pc) { countdownSteps = 0; }

  inline static uint64_t countdownSteps = 0;
  static void CountdownStep() { ++countdownSteps; }

  uint8_t ReadStatus() {
    ++reads;
    if (stepsAtRead.size() < kRecordedReads) stepsAtRead.push_back(countdownSteps);
    if (pc_ && pc_->interruptsEnabled) ++readsWithInterruptsEnabled;
    return static_cast<uint8_t>(reads);
  }
  std::string Name() const override { return "Z\x84hlquelle"; }

  static constexpr size_t kRecordedReads = 1000;
  uint64_t reads = 0;
  uint64_t readsWithInterruptsEnabled = 0;
  std::vector<uint64_t> stepsAtRead;

 private:
  const Machine* pc_;
};

// Lines as a function of the read number and the clock. Every read moves the headless clock on by
// nsPerRead first (a port read takes time), and every capturesLength reads by nsPerCapture more,
// so a test can give a whole capture pass a chosen length.
class ScriptedSource : public PortSourceBase<ScriptedSource> {
 public:
  using Level = std::function<uint8_t(uint64_t readIndex, uint64_t nowNs)>;
  ScriptedSource(HeadlessHost& host, Level level, uint64_t nsPerRead = 2000, std::string name = "Testquelle")
      : host_(host), level_(std::move(level)), nsPerRead_(nsPerRead), name_(std::move(name)) {}

  uint8_t ReadStatus() {
    host_.Advance(nsPerRead_);
    const uint8_t value = level_(reads, host_.NowNs());
    ++reads;
    if (nsPerCapture != 0 && reads % capturesLength == 0) host_.Advance(nsPerCapture);
    return value;
  }
  std::string Name() const override { return name_; }

  uint64_t reads = 0;
  uint64_t nsPerCapture = 0;
  uint64_t capturesLength = 64896;

 private:
  HeadlessHost& host_;
  Level level_;
  uint64_t nsPerRead_;
  std::string name_;
};
