#include "ports/signal_generator.h"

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
