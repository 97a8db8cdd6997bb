#include "acquisition/calibration.h"

#include <algorithm>

#include "acquisition/capture_samples.h"
#include "analyzer/analyzer.h"

namespace {
constexpr uint8_t kSecondsRegisterWithNmiMasked = 0x80;
constexpr int kCountedSeconds = 30;
constexpr uint64_t kMicrosecondsCounted = 30000000;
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

int32_t TimePerSampleFromPasses(uint32_t passCount) {
  const uint64_t divisor = uint64_t{kSampleCount} * std::max<uint32_t>(passCount, 1);
  uint64_t quotient = kMicrosecondsCounted / divisor;
  const uint64_t twiceRest = 2 * (kMicrosecondsCounted % divisor);
  if (twiceRest > divisor || (twiceRest == divisor && quotient % 2 == 1)) ++quotient;
  return static_cast<int32_t>(std::max<uint64_t>(quotient, 1));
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

  while (!clockStopped) {
    CaptureSamples(a, 1);
    ++passCount;
    const uint8_t reading = ReadSeconds(pc);
    if (reading != lastSeconds) {
      --secondsLeft;
      lastSeconds = reading;
      lastChangeNs = pc.host.NowNs();
    } else if (pc.host.NowNs() - lastChangeNs >= kClockStandsStillNs) {
      clockStopped = true;
    }
    console.Locate(29, 65);
    console.PrintNumber(secondsLeft);
    console.PrintNumber(passCount);
    if (secondsLeft == 0) break;
    pc.host.Service();  // between passes the window stays alive; closing it ends the program
  }

  // A clock that stands still measures nothing: the time base stays as it was.
  if (!clockStopped) a.state.timePerSample = TimePerSampleFromPasses(passCount);

  console.Locate(29, 65);
  console.PrintNumber(passCount);
  console.PrintText("         ");
  pc.host.Beep(kBeepHertz, kBeepSeconds);
  pc.timer.WaitTickChanges(8);
  console.Pause(2);
}
