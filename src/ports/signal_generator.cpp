#include "ports/signal_generator.h"

#include <algorithm>

bool SignalGenerator::ReadsDueBy(uint32_t reads, uint64_t deadlineNs) {
  if (intervalPs_ == 0 || reads == 0 || deadlineNs > kNoDeadline - kLateByNs) return true;
  const uint64_t firstPs = std::max(clock_.NowNs() * 1000, nextSlotPs_);
  const uint64_t lastNs = (firstPs + (reads - 1) * intervalPs_ + 999) / 1000;
  if (lastNs <= deadlineNs + kLateByNs) return true;
  clock_.RestUntilNs(deadlineNs);
  return false;
}

uint8_t SignalGenerator::LevelAt(uint64_t ns) {
  const uint64_t inPeriod = ns % kPeriodNs;
  if (inPeriod < kBurstStartNs) return kRest;
  // Half-bit resolution: the pulse after each byte lasts half a bit time.
  const uint64_t halfBits = (inPeriod - kBurstStartNs) * (2 * kBaud) / 1000000000;
  const uint64_t bit = halfBits / 2;
  if (bit >= kBurstBits) return kRest;

  uint8_t level = kRest | kBurstBit;
  if ((bit / 4) % 2 == 0) level |= kClockBit;  // starts high with the burst, 4 bits per half period
  if (bit < kLeadBits) return level;
  const uint64_t byteIndex = (bit - kLeadBits) / kBitsPerByte;
  const uint64_t position = (bit - kLeadBits) % kBitsPerByte;
  if (byteIndex >= kText.size()) return level;

  const auto byte = static_cast<uint8_t>(kText[byteIndex]);
  if (position == 0) {
    level &= static_cast<uint8_t>(~kSerialBit);  // start bit
  } else if (position <= 8) {
    if (((byte >> (position - 1)) & 1) == 0) level &= static_cast<uint8_t>(~kSerialBit);  // LSB first
  } else if (position == 10 && halfBits % 2 == 0) {
    level &= static_cast<uint8_t>(~kPulseBit);  // position 9 is the stop bit, 10 the gap
  }
  return level;
}

namespace {

// Where `ns` falls among the burst's byte slots (each 11 bit times: start bit, 8 data bits, stop
// bit, gap bit): the byte's index in the text and the half bit within its slot, 0..21, on the same
// half-bit grid as LevelAt, so the lines change together with the serial frame. False outside the
// slots (the rest, the lead and trail clock bits).
bool ByteSlotAt(uint64_t ns, uint64_t& byteIndex, uint64_t& halfBit) {
  using G = SignalGenerator;
  const uint64_t inPeriod = ns % G::kPeriodNs;
  if (inPeriod < G::kBurstStartNs) return false;
  const uint64_t halfBits = (inPeriod - G::kBurstStartNs) * (2 * G::kBaud) / 1000000000;
  if (halfBits < 2 * G::kLeadBits) return false;
  const uint64_t intoBytes = halfBits - 2 * G::kLeadBits;
  byteIndex = intoBytes / (2 * G::kBitsPerByte);
  if (byteIndex >= G::kText.size()) return false;
  halfBit = intoBytes % (2 * G::kBitsPerByte);
  return true;
}

constexpr uint64_t kStopBitFirstHalf = 2 * 9;  // frame bit 9 is the stop bit

}  // namespace

uint8_t SignalGenerator::DataAt(uint64_t ns) {
  uint64_t byteIndex = 0, halfBit = 0;
  if (!ByteSlotAt(ns, byteIndex, halfBit)) return 0x00;
  return static_cast<uint8_t>(kText[byteIndex]);
}

uint8_t SignalGenerator::ControlAt(uint64_t ns) {
  uint64_t byteIndex = 0, halfBit = 0;
  if (ByteSlotAt(ns, byteIndex, halfBit) && halfBit == kStopBitFirstHalf) return kControlRest | kStrobeBit;
  return kControlRest;
}
