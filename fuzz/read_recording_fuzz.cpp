// Arbitrary file contents offered as a recording: the image stays 65,000 bytes, a refused file
// leaves it unchanged, an accepted one changes at most the bytes its length field names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "capture/recording_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The image lives in a larger block, as in the capture buffer; the guard bytes must survive.
  std::vector<uint8_t> block(65000 + 64, 0xA5);
  uint8_t* image = block.data();
  for (size_t i = 0; i < 65000; ++i) image[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before(block);

  const int result = DecodeRecording(std::span<const uint8_t>(data, size), image);
  for (size_t i = 65000; i < block.size(); ++i) {
    if (block[i] != 0xA5) __builtin_trap();
  }
  if (result != 0) {
    if (result != 54 || block != before) __builtin_trap();
    return 0;
  }
  if (size < 7 || data[0] != 0xFD) __builtin_trap();
  const size_t length = data[5] | (data[6] << 8);
  const size_t loaded = std::min(length, size - 7);
  if (length > 65000) __builtin_trap();
  if (std::memcmp(image, data + 7, loaded) != 0) __builtin_trap();
  if (std::memcmp(image + loaded, before.data() + loaded, 65000 - loaded) != 0) __builtin_trap();
  return 0;
}
