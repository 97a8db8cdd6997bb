// A source whose reads fail, through every call the base builds from its members: the failure comes
// back as a value from the call whose read failed, the readings before it are kept, the failed one
// never.
#include "ports/port_source_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "support/manual_clock.h"

namespace {

// Reads 0x10, 0x20, ... (status) and fails for good at read number `goodReads`; a read costs 1 us.
template <bool kEveryRead>
class FailingSource : public PortSourceBase<FailingSource<kEveryRead>> {
 public:
  static constexpr bool kStamped = kEveryRead;
  FailingSource(ManualClock& clock, uint64_t goodReads) : clock_(clock), goodReads_(goodReads) {}
  uint8_t ReadStatus() {
    clock_.Advance(1000);
    if (reads_ >= goodReads_) error_ = EIO;
    return error_ != 0 ? 0xFF : static_cast<uint8_t>(++reads_ << 4);
  }
  Result<void> LastRead() const {
    if (error_ == 0) return {};
    return Failure{Operation::ReadPort, error_, "Testport"};
  }
  std::string Name() const override { return "Testport"; }

 private:
  ManualClock& clock_;
  uint64_t goodReads_;
  uint64_t reads_ = 0;
  int error_ = 0;
};

const Failure kFailure{Operation::ReadPort, EIO, "Testport"};

template <class Source>
SampleRun Run(Source& source, ManualClock& clock, std::vector<PortSample>& samples, std::vector<TimeMark>& marks) {
  std::optional<uint64_t> origin;
  SampleRequest request;
  request.dst = samples.data();
  request.count = static_cast<uint32_t>(samples.size());
  request.clock = &clock;
  request.origin = &origin;
  request.marks = &marks;
  return source.Sample(request);
}

template <class Source>
void ExpectRunEndsAtTheFailedRead(const char* what) {
  SCOPED_TRACE(what);
  const struct {
    uint64_t goodReads;
    uint32_t asked;
  } cases[] = {{0, 10}, {3, 10}, {300, 600}, {10, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.goodReads);
    ManualClock clock;
    Source source(clock, c.goodReads);
    std::vector<PortSample> samples(c.asked, 0);
    std::vector<TimeMark> marks;
    const SampleRun run = Run(source, clock, samples, marks);
    const uint64_t taken = std::min<uint64_t>(c.goodReads, c.asked);
    EXPECT_EQ(run.taken, taken);
    EXPECT_EQ(run.reading, c.goodReads < c.asked ? Result<void>(kFailure) : Result<void>());
    for (uint64_t k = 0; k < taken; ++k) EXPECT_EQ(StatusByte(samples[k]), static_cast<uint8_t>((k + 1) << 4)) << k;
    // The failed read's 0xFF is no sample: what follows the good readings was never written.
    for (uint64_t k = taken; k < c.asked; ++k) EXPECT_EQ(samples[k], 0u) << k;
    if (taken == 0) EXPECT_TRUE(marks.empty());
    else EXPECT_EQ(marks.back().sample, taken);
  }
}

TEST(PortSourceBase, ARunThatAReadEndsSaysWhyAndKeepsTheReadingsBeforeIt) {
  ExpectRunEndsAtTheFailedRead<FailingSource<true>>("every read stamped");
  ExpectRunEndsAtTheFailedRead<FailingSource<false>>("stamped in blocks");
}

TEST(PortSourceBase, ASingleReadSaysWhyItFailed) {
  ManualClock clock;
  FailingSource<true> source(clock, 1);
  EXPECT_EQ(*source.Read(), 0x10);
  const Result<uint8_t> read = source.Read();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.WhatFailed(), kFailure);
}

}  // namespace
