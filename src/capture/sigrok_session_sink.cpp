/*
 * Turns reads taken at uneven times into the evenly spaced samples of a sigrok session archive.
 * Blocks are held back until the usual period between reads can be measured; StartOutput then
 * settles the rate, writes the version and metadata members and replays the held blocks through
 * Resample, which later blocks enter directly. Each read's levels are repeated up to the time of
 * the next read, with an extra channel set where reads were held up or lost. The samples collect
 * in numbered members, and End fills up to the capture's length before it finishes the archive.
 */
#include "capture/sigrok_session_sink.h"

#include <cmath>


// Rounds the rate up to three significant digits: a period of 1.37 us is 729,927 Hz, the step is
// 1,000, and the result 730,000 Hz. The step is at least 1, so slower rates come out in whole
// hertz. The result is at least 1, which also covers a period of zero.
uint64_t SessionRateFor(Duration period) {
  if (period <= Duration()) return 1;
  const double rate = 1e12 / static_cast<double>(period.Picoseconds());
  if (rate < 1) return 1;
  // Up, so that reads at their usual pace never share an output sample; a hair of slack keeps a
  // rate that is exactly round (500 kHz for 2 us) where it is.
  const double step = std::max(1.0, std::pow(10.0, std::floor(std::log10(rate)) - 2));
  return static_cast<uint64_t>(std::llround(std::ceil(rate / step - 1e-6) * step));
}

// Takes the largest unit that divides the rate evenly, so the text needs no fraction and loses
// nothing: 730,000 gives "730 kHz", 1,234,567 stays in Hz.
std::string SessionRateText(uint64_t hz) {
  if (hz % 1000000000 == 0) return std::to_string(hz / 1000000000) + " GHz";
  if (hz % 1000000 == 0) return std::to_string(hz / 1000000) + " MHz";
  if (hz % 1000 == 0) return std::to_string(hz / 1000) + " kHz";
  return std::to_string(hz) + " Hz";
}

namespace {
// Picoseconds times rate outgrows 64 bits soon: at 730 kHz after about 25 seconds.
__extension__ using Wide = unsigned __int128;
constexpr int64_t kPsPerSecond = 1000000000000;

// How many output samples stand before `time`: the j with j / rate < time.
uint64_t OutputsBefore(Duration time, uint64_t rate) {
  if (time <= Duration()) return 0;
  const Wide scaled = static_cast<Wide>(time.Picoseconds()) * rate;
  // Rounded up, since sample 0 stands at time 0: at 730 kHz a time of 1.37 us scales to 1.0001
  // samples and gives 2, samples 0 and 1. A sample exactly at `time` is not counted.
  return static_cast<uint64_t>((scaled + kPsPerSecond - 1) / kPsPerSecond);
}
}  // namespace

SigrokSessionSink::SigrokSessionSink(Writer write, const WallTime& date, std::optional<uint64_t> rate,
                                     uint64_t measuredSamples, size_t memberBytes)
    : write_(std::move(write)), rate_(rate), memberBytes_(memberBytes), held_(measuredSamples), archive_(date) {}

Result<void> SigrokSessionSink::Begin(const SampleStreamStart& start) {
  lines_ = start.lines;
  wires_ = lines_.Lines();
  // Rounded up to whole bytes: 8 lines and the gap channel make 9 bits, so 2 bytes.
  unitBytes_ = (wires_.size() + 1 + 7) / 8;  // the lines and the gap channel
  return {};
}

Result<void> SigrokSessionSink::Append(const SampleBlock& block) {
  if (started_) return Resample(block);
  return held_.Hold(block) ? StartOutput() : Result<void>();
}

Result<void> SigrokSessionSink::Gap(const ::Gap& gap) {
  gaps_.push_back(gap);
  return {};
}

Result<void> SigrokSessionSink::Lost(uint64_t, uint64_t) {
  // The held blocks come before the loss and must be replayed before the flag is set, because
  // Resample clears it with each read.
  if (!started_ && !held_.Empty()) {
    LPT_TRY(StartOutput());
  }
  lostBeforeNext_ = true;
  return {};
}

Result<void> SigrokSessionSink::StartOutput() {
  // Set first, so that the output starts once, whichever of Append, Lost or End gets here.
  started_ = true;
  if (!rate_) {
    TimeLine line;
    held_.AppendTo(line);
    rate_ = SessionRateFor(line.UsualPeriod());
  }
  std::string metadata = "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=" +
                         std::to_string(wires_.size() + 1) + "\nsamplerate=" + SessionRateText(*rate_) + "\n";
  for (size_t k = 0; k < wires_.size(); ++k)
    metadata += "probe" + std::to_string(k + 1) + "=" + std::string(lines_.NameOf(*wires_[k])) + "\n";
  metadata += "probe" + std::to_string(wires_.size() + 1) + "=" + std::string(kGapWireName) + "\n";
  metadata += "unitsize=" + std::to_string(unitBytes_) + "\n";
  const std::string_view version = "2";
  LPT_TRY(archive_.Add("version", std::span(reinterpret_cast<const uint8_t*>(version.data()), version.size()), false));
  LPT_TRY(archive_.Add("metadata", std::span(reinterpret_cast<const uint8_t*>(metadata.data()), metadata.size()), true));
  member_.reserve(memberBytes_);
  return held_.Release([&](const SampleBlock& block) { return Resample(block); });
}

// Repeats the last read's levels for the output samples before `time`. When two reads fall between
// the same output samples, nothing is due at the second, and the first leaves no trace.
Result<void> SigrokSessionSink::FillUntil(Duration time) {
  const uint64_t until = OutputsBefore(time, *rate_);
  if (!haveRead_ || until <= outputSamples_) return {};
  // The stretch since the last read was held up, or lost: its samples say so.
  while (!gaps_.empty() && gaps_.front().endSample <= lastRead_) gaps_.pop_front();
  // A gap counts while firstSample <= lastRead_ < endSample: one from 10 to 11 marks the samples
  // after read 10 and is dropped at read 11. It has to be queued before that stretch is filled, as
  // written samples are not revisited.
  const bool blind = lostBeforeNext_ || (!gaps_.empty() && gaps_.front().firstSample <= lastRead_);
  const uint32_t unit = lastLevels_ | (blind ? 1u << wires_.size() : 0u);
  uint8_t bytes[4];
  // Low byte first, with line k at bit k and the gap channel above the last line. The four bytes
  // have room for 31 lines beside it.
  for (size_t b = 0; b < unitBytes_; ++b) bytes[b] = static_cast<uint8_t>(unit >> (8 * b));
  for (; outputSamples_ < until; ++outputSamples_) {
    member_.insert(member_.end(), bytes, bytes + unitBytes_);
    if (member_.size() + unitBytes_ > memberBytes_) {
      LPT_TRY(AddMember());
    }
  }
  return {};
}

Result<void> SigrokSessionSink::Resample(const SampleBlock& block) {
  TimeLineView::Walker times(block.timeLine);
  for (size_t k = 0; k < block.samples.size(); ++k) {
    const uint64_t number = block.First() + k;
    // Fill before the new levels are stored: the samples before this read still belong to the
    // previous one, and a sample at exactly its time shows the new levels.
    LPT_TRY(FillUntil(times.TimeOf(number)));
    uint32_t levels = 0;
    for (size_t w = 0; w < wires_.size(); ++w)
      if (lines_.LevelOf(*wires_[w], block.samples[k])) levels |= 1u << w;
    haveRead_ = true;
    lastRead_ = number;
    lastLevels_ = levels;
    lostBeforeNext_ = false;
  }
  return {};
}

Result<void> SigrokSessionSink::AddMember() {
  // Counted up before naming, so the first member is logic-1-1 and the numbers have no holes.
  ++members_;
  Result<void> added = archive_.Add("logic-1-" + std::to_string(members_), member_, true);
  member_.clear();
  return added;
}

Result<void> SigrokSessionSink::End(const SampleStreamEnd& end) {
  // A capture that ended before enough reads were held has not started its output yet.
  if (!started_) {
    LPT_TRY(StartOutput());
  }
  // The last read has no successor to fill up to, so its levels last until the end of the capture.
  LPT_TRY(FillUntil(end.length));
  // sigrok reads the members until one is missing; a capture without samples has one, empty.
  if (!member_.empty() || members_ == 0) {
    LPT_TRY(AddMember());
  }
  return archive_.Finish(write_);
}

namespace {
constexpr std::string_view kSessionEndings[] = {".sr"};

// A chosen sample rate is passed on as it is; without one, StartOutput derives it from the held
// reads.
std::unique_ptr<SampleSink> MakeSessionSink(const FormatSinkSetup& setup) {
  // A whole capture is measured over all of its reads.
  const uint64_t measured = setup.wholeSamples ? *setup.wholeSamples + 1 : SigrokSessionSink::kMeasuredSamples;
  return std::make_unique<SigrokSessionSink>(setup.write, setup.date, setup.choices.sampleRate, measured);
}
}  // namespace

// A const at namespace scope is local to its source file unless declared extern; constinit has it
// ready before any dynamic initialization runs.
extern constinit const OutputFormat kSigrokSessionFormat{
    .name = "sr",
    .title = "sigrok-Sitzung",
    .oneOf = "eine sigrok-Sitzung",
    .endings = kSessionEndings,
    .help = "sigrok-Sitzung für PulseView und sigrok-cli -i: gleichmäßige Abtastwerte (--samplerate, "
            "Vorgabe die übliche Rate, auf drei Stellen aufgerundet), dazu der Kanal luecke, wo das Lesen stockte; "
            "fällt der Port aus, endet sie beim letzten guten Lesen",
    .streams = true,
    .anyLines = true,
    .notesAtEnd = false,
    .exactSamples = std::nullopt,
    .uniform = true,
    .makeSink = MakeSessionSink,
};
