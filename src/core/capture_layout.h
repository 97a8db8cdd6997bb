#pragma once
// Where a capture lies in memory: the buffer allocated at start-up and the image inside it.
#include <cstdint>

// The capture buffer: 32,761 16-bit elements, zero-filled, on a paragraph boundary.
constexpr uint32_t kCaptureBufferElements = 32761;
constexpr uint32_t kCaptureBufferBytes = kCaptureBufferElements * 2;  // 65,522
// The capture image: the first 65,000 bytes of the buffer.
constexpr uint32_t kCaptureImageBytes = 65000;
// The samples: image offsets 16 to 64,911.
constexpr uint32_t kFirstSampleOffset = 16;
constexpr uint32_t kSampleCount = 64896;
