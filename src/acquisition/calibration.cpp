#include "acquisition/calibration.h"

#include <algorithm>

#include "acquisition/capture_samples.h"
#include "analyzer/analyzer.h"

namespace {
constexpr uint8_t kSecondsRegisterWithNmiMasked = 0x80;
constexpr int kCountedSeconds = 30;
// The seconds register must change within this much host time, or the clock is taken as stopped.
constexpr uint64_t kClockStandsStillNs = 3000000000ull;
// While waiting for the first change the clock is polled this often, sleeping in between.
constexpr uint64_t kClockPollNs = 1000000;
constexpr double kBeepHertz = 1193182.0 / 1492;
constexpr double kBeepSeconds = 0.247;

uint8_t ReadSeconds(Machine& pc) {
  pc.ports.Out(PortBus::kCmosIndexPort, kSecondsRegisterWithNmiMasked);
  return pc.ports.In(PortBus::kCmosDataPort);
}
}  // namespace

std::optional<Duration> TimePerSampleFromPasses(Duration sampling, uint32_t passCount) {
  const int64_t samples = int64_t{kSampleCount} * passCount;
  if (samples == 0 || sampling <= Duration()) return std::nullopt;
  return sampling.DividedBy(samples);
}

int SecondsBetween(uint8_t before, uint8_t after, uint64_t elapsedNs) {
  // The register wraps every minute; the host's clock, read at both readings, tells how many
  // whole minutes lie between them. The count of changes lies within a second of the elapsed
  // time, so of the counts that the register allows (k, k + 60, k + 120, ...) the one nearest
  // the elapsed time is the true one.
  const int64_t elapsedSeconds = static_cast<int64_t>((elapsedNs + 500000000ull) / 1000000000ull);
  const auto decoded = [](uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); };
  const bool valid = (before & 0x0F) <= 9 && (after & 0x0F) <= 9 && decoded(before) < 60 && decoded(after) < 60;
  if (!valid) {
    // A register that is not BCD tells only that it changed; the host's clock tells by how much.
    if (before == after) return 0;
    return static_cast<int>(std::max<int64_t>(1, elapsedSeconds));
  }
  const int64_t withinMinute = (decoded(after) - decoded(before) + 60) % 60;
  const int64_t minutes = std::max<int64_t>(0, (elapsedSeconds - withinMinute + 30) / 60);
  return static_cast<int>(withinMinute + 60 * minutes);
}

void CalibrateTimeBase(Analyzer& a) {
  Machine& pc = a.pc;
  TextConsole& console = pc.console;
  console.PrintText("     s warten");

  uint8_t lastSeconds = ReadSeconds(pc);
  uint32_t passCount = 0;
  int secondsLeft = kCountedSeconds;
  bool clockStopped = false;

  // The measurement starts at a change of the seconds register.
  uint64_t lastChangeNs = pc.host.NowNs();
  for (;;) {
    const uint8_t reading = ReadSeconds(pc);
    if (reading != lastSeconds) {
      lastSeconds = reading;
      break;
    }
    const uint64_t now = pc.host.NowNs();
    if (now - lastChangeNs >= kClockStandsStillNs) {
      clockStopped = true;
      break;
    }
    pc.host.SleepUntilNs(now + kClockPollNs);
  }
  lastChangeNs = pc.host.NowNs();
  // When the register last read as lastSeconds: the host's clock counts the minutes between readings.
  uint64_t lastReadingNs = lastChangeNs;

  // The time the passes spent sampling, as the sampling loop measured it.
  Duration sampling;
  bool passFailed = false;
  while (!clockStopped) {
    if (!CaptureSamples(a, 1)) {
      // The port failed (a.portReading tells why) or a long pass was left: what was counted so far
      // measures nothing.
      passFailed = true;
      break;
    }
    ++passCount;
    sampling += a.captureTimeLine->Length();
    const uint8_t reading = ReadSeconds(pc);
    const uint64_t readingNs = pc.host.NowNs();
    // A pass of more than a second sees several changes at once, one of a minute or more sees
    // the register wrap (a pass of 60 s reads the same seconds again); every second it spans counts.
    const int seconds = SecondsBetween(lastSeconds, reading, readingNs - lastReadingNs);
    if (seconds > 0) {
      secondsLeft -= std::min(secondsLeft, seconds);
      lastSeconds = reading;
      lastReadingNs = readingNs;
      lastChangeNs = readingNs;
    } else if (pc.host.NowNs() - lastChangeNs >= kClockStandsStillNs) {
      clockStopped = true;
    }
    console.Locate(29, 65);
    console.PrintNumber(secondsLeft);
    console.PrintNumber(passCount);
    if (secondsLeft == 0) break;
    pc.host.Service();  // between passes the window stays alive; closing it ends the program
  }

  // A clock that stands still, or a pass that failed, measures nothing: the time base stays.
  if (!clockStopped && !passFailed) {
    if (const auto measured = TimePerSampleFromPasses(sampling, passCount)) a.state.timePerSample = *measured;
  }

  console.Locate(29, 65);
  console.PrintNumber(passCount);
  console.PrintText("         ");
  pc.host.Beep(kBeepHertz, kBeepSeconds);
  pc.timer.WaitTickChanges(8);
  console.Pause(2);
}
