#pragma once
// The built-in signal generator: a small circuit on status bits 4..7 that the analyser can watch
// without any hardware. Every 100 ms it sends a burst:
//   bit 4  a short ASCII text as serial frames, 9600 baud, 8N1, idle high
//   bit 5  a clock of 1200 Hz that runs only during the burst (rests low)
//   bit 6  one short low pulse after each byte (rests high)
//   bit 7  high while the burst lasts
// Between bursts every line rests, so an edge trigger waits for the next burst; bits 0..3 are a
// constant. The level is a pure function of the time since the generator started, and reads are
// paced like a real port: one every 2 us, or at a pace of its own ("sim:1.37us"), or unpaced
// ("sim:0": every read as fast as the clock can be read).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/capture_layout.h"
#include "core/clock.h"
#include "core/duration.h"
#include "ports/port_source_base.h"

class SignalGenerator : public PortSourceBase<SignalGenerator> {
 public:
  static constexpr std::string_view kText = "Hallo Druckerport!\r\n";
  static constexpr uint64_t kPeriodNs = 100000000;     // one burst every 100 ms
  static constexpr uint64_t kBurstStartNs = 5000000;   // 5 ms of rest before each burst
  static constexpr uint64_t kBaud = 9600;
  // The burst in bit times: two with the clock running before the first start bit, then per byte
  // ten frame bits and one gap bit (the pulse lies in its first half), then two more clock bits.
  static constexpr uint64_t kLeadBits = 2;
  static constexpr uint64_t kBitsPerByte = 11;
  static constexpr uint64_t kTrailBits = 2;
  static constexpr uint64_t kBurstBits = kLeadBits + kBitsPerByte * kText.size() + kTrailBits;
  static constexpr uint64_t kBurstNs = (kBurstBits * 1000000000 + kBaud - 1) / kBaud;
  static constexpr uint8_t kLowBits = (1u << kFirstScreenBit) - 1;  // bits 0..3, below the screen's
  static constexpr uint8_t kSerialBit = BitOf("select"), kClockBit = BitOf("perror"), kPulseBit = BitOf("nack"),
                           kBurstBit = BitOf("busy");
  static constexpr uint8_t kRest = kLowBits | kSerialBit | kPulseBit;
  static constexpr uint64_t kReadIntervalNs = 2000;

  explicit SignalGenerator(Clock& clock, Duration readInterval = Duration::Nanoseconds(kReadIntervalNs))
      : clock_(clock), startNs_(clock.NowNs()), intervalPs_(static_cast<uint64_t>(readInterval.Picoseconds())) {}

  // The status byte `ns` nanoseconds after the generator started.
  static uint8_t LevelAt(uint64_t ns);

  // The rest of the connector, as a printer transfer of the burst's text seen through a Y cable:
  // each byte of kText is on D0-D7 from its serial frame's start bit to the next frame's start bit
  // (0x00 outside the bytes), and nStrobe is pulsed low for the first half of the byte's stop bit,
  // so the strobe comes before the byte's pulse on bit 6. Pure functions of time, like LevelAt.
  // The data register as read from the lines (the port's data lines switched to input).
  static uint8_t DataAt(uint64_t ns);
  // The control register (bits 0..3) as read while the port's own open-collector outputs are
  // released: nStrobe, nAutoFd and nSelectIn are inverted between pin and register (bit set while
  // the pin is low), nInit is not. At rest nStrobe, nAutoFd and nInit are high and nSelectIn is
  // low (the printer selected).
  static uint8_t ControlAt(uint64_t ns);
  static constexpr uint8_t kControlInverted = LineBits(PortRegister::Control, true);  // nStrobe, nAutoFd, nSelectIn
  static constexpr uint8_t kControlRest = BitOf("ninit") | BitOf("nselectin");  // nInit high, nSelectIn low
  static constexpr uint8_t kStrobeBit = BitOf("nstrobe");  // set while nStrobe is low at the pin

  // One read of a register: a read interval after the previous one, like a port's bus cycle (a
  // sample of all three registers takes three). A read that comes later than that (the process was
  // held up) is taken when it comes, as on a real port: the time lost stays lost, and the stamp of
  // every read shows it, so every sample keeps the level of the moment it was taken. The grid is
  // kept in picoseconds so that a pace such as 1.3725 us does not drift. Paced, the generator is a
  // slow source and stamps every read; unpaced, a fast one.
  uint8_t ReadStatus() { return LevelAt(NextReadNs()); }
  uint8_t ReadData() { return DataAt(NextReadNs()); }
  uint8_t ReadControl() { return ControlAt(NextReadNs()); }
  RegisterSet Readable() const override { return kAllRegisters; }

  // A single read outside the sampling loop (the live readout, the trigger's reference): the
  // status of this moment. The pace is that of reads back to back; a readout between them need not
  // wait for its slot, which at a pace of a second would hold the window up for one.
  Result<uint8_t> Read() override { return LevelAt(clock_.NowNs() - startNs_); }

  // The sampling loop's look ahead (PacesItsReads): whether the next `reads` reads come by the
  // run's deadline, give or take kLateByNs. A run that would wait longer ends before them, after a
  // rest until its deadline.
  static constexpr uint64_t kLateByNs = 1000000;
  bool ReadsDueBy(uint32_t reads, uint64_t deadlineNs);
  // A wait for a slot longer than this sleeps until this much before it, and spins the rest: at a
  // pace of milliseconds the reading threads would else keep their processors busy doing nothing.
  static constexpr uint64_t kSpinNs = 500000;

  bool StampsEveryRead() const override { return intervalPs_ != 0; }
  std::string Name() const override { return "Signalgenerator"; }
  Duration ReadInterval() const { return Duration::Picoseconds(static_cast<int64_t>(intervalPs_)); }

 private:
  // Waits for the next read's slot; its time since the start.
  uint64_t NextReadNs() {
    const uint64_t now = clock_.NowNs();
    if (intervalPs_ == 0) return now - startNs_;
    const uint64_t nowPs = now * 1000;
    const uint64_t slotPs = nowPs > nextSlotPs_ ? nowPs : nextSlotPs_;
    const uint64_t slotNs = (slotPs + 999) / 1000;
    if (slotNs > now + kSpinNs) clock_.RestUntilNs(slotNs - kSpinNs);
    clock_.SpinUntilNs(slotNs);
    nextSlotPs_ = slotPs + intervalPs_;
    return slotPs / 1000 - startNs_;
  }

  Clock& clock_;
  uint64_t startNs_;
  uint64_t intervalPs_;
  uint64_t nextSlotPs_ = 0;
};

static_assert(SignalGenerator::kBurstStartNs + SignalGenerator::kBurstNs < SignalGenerator::kPeriodNs);
// A capture (64,896 reads, 2 us apart) must always hold one complete burst.
static_assert(SignalGenerator::kPeriodNs + SignalGenerator::kBurstNs < kSampleCount * SignalGenerator::kReadIntervalNs);
