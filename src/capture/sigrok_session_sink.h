#pragma once
// A capture as a sigrok session (.sr), the file that sigrok-cli -i and PulseView open by themselves:
// a zip of "version", "metadata" (the sample rate, the channels' names) and the samples, one unit of
// whole bytes per sample, a bit per channel, in members "logic-1-1", "logic-1-2", … of a few MiB.
//
// Its samples are uniform, while the port's reads are not: output sample j stands at j / rate from
// the first read and holds the level of the latest read at or before that time. The rate is given,
// or else the usual (median) rate of the first 65,536 reads (all of a shorter capture) rounded up to
// three significant digits: 730 kHz at 1.37 us a read, 500 kHz for the generator. A change is then
// placed within one output period after its read.
//
// Beside the port's lines a channel "luecke" (a gap) is 1 wherever the reads were held up past the
// usual spacing, or samples were lost to a writer that did not keep up: there the lines' levels are
// unknown and only held. The samples are compressed as they come; the archive is written at the
// end, of any length, and when the port fails it holds the samples up to the last good read.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "capture/held_start.h"
#include "capture/output_format.h"
#include "capture/sample_sink.h"
#include "files/zip_archive.h"

// The default rate for reads `period` apart: 1 / period rounded up to three significant digits, in Hz.
uint64_t SessionRateFor(Duration period);
// "730 kHz", "1 MHz", "729927 Hz": the rate as sigrok writes it.
std::string SessionRateText(uint64_t hz);

class SigrokSessionSink : public SampleSink {
 public:
  static constexpr uint64_t kMeasuredSamples = 65536;
  static constexpr size_t kMemberBytes = 4 << 20;
  using Writer = std::function<Result<void>(std::string_view)>;
  // `rate` in Hz, or none for the measured one over `measuredSamples` reads.
  // `date`: the capture's, the archive members' date.
  SigrokSessionSink(Writer write, const WallTime& date, std::optional<uint64_t> rate,
                    uint64_t measuredSamples = kMeasuredSamples,
                    size_t memberBytes = kMemberBytes);

  Result<void> Begin(const SampleStreamStart& start) override;
  Result<void> Append(const SampleBlock& block) override;
  Result<void> Gap(const ::Gap& gap) override;
  Result<void> Lost(uint64_t first, uint64_t count) override;
  Result<void> End(const SampleStreamEnd& end) override;

 private:
  Result<void> StartOutput();
  Result<void> Resample(const SampleBlock& block);
  // Output samples up to (not including) the first at or after `time`, at the last read's level.
  Result<void> FillUntil(Duration time);
  Result<void> AddMember();

  Writer write_;
  std::optional<uint64_t> rate_;
  size_t memberBytes_;
  LineSelection lines_ = LineSelection::Screen();
  std::vector<const PortLine*> wires_;
  size_t unitBytes_ = 1;
  HeldStart held_;        // until the rate is chosen
  bool started_ = false;  // the rate is chosen; the samples go out
  ZipArchive archive_;
  std::vector<uint8_t> member_;
  int members_ = 0;
  uint64_t outputSamples_ = 0;
  // The last read: its number and its output sample's bytes (the gap bit apart).
  bool haveRead_ = false;
  uint64_t lastRead_ = 0;
  uint32_t lastLevels_ = 0;
  bool lostBeforeNext_ = false;  // samples were dropped after the last read
  std::deque<::Gap> gaps_;       // told, and not yet passed
};
