/*
 * Hands out zeroed paragraphs from a single arena, moving a mark that only goes up, so nothing is
 * given back. Accesses by offset alone pass through Linear, which adds the byte-access segment in
 * force at that moment; At takes its own segment and leaves that one alone.
 */
#include "pc/conventional_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/program_exit.h"

namespace {
constexpr uint32_t kTopParagraph = 0xA000;  // 640 KiB: above it the video memory and the ROMs
}

ConventionalMemory::ConventionalMemory() : bytes_(static_cast<uint8_t*>(std::calloc(kSize, 1))) {
  if (!bytes_) throw std::bad_alloc();
}

void ConventionalMemory::Free::operator()(uint8_t* p) const { std::free(p); }

uint16_t ConventionalMemory::AllocateParagraphs(uint32_t paragraphs) {
  // Compared with the room left, not as a sum that could overflow; the mark never passes
  // kTopParagraph, so the subtraction cannot wrap.
  if (paragraphs > kTopParagraph - nextFreeParagraph_) ErrorReport(7);
  const uint32_t segment = nextFreeParagraph_;
  nextFreeParagraph_ += paragraphs;
  std::memset(&bytes_[segment * 16u], 0, paragraphs * 16u);
  return static_cast<uint16_t>(segment);
}

uint32_t ConventionalMemory::Linear(uint32_t offset, size_t count) const {
  // Summed in 64 bits: segment 0x0040 with offset 0xFFFFFFFF would wrap to 0x3FF in 32 bits and
  // pass the check.
  const uint64_t linear = uint64_t{accessSegment_} * 16 + offset;
  if (linear + count > kSize) ErrorReport(5);
  return static_cast<uint32_t>(linear);
}

uint16_t ConventionalMemory::PeekWord(uint32_t offset) const {
  const uint32_t l = Linear(offset, 2);
  return static_cast<uint16_t>(bytes_[l] | (bytes_[l + 1] << 8));
}

void ConventionalMemory::PokeWord(uint32_t offset, uint16_t value) {
  const uint32_t l = Linear(offset, 2);
  bytes_[l] = static_cast<uint8_t>(value);
  bytes_[l + 1] = static_cast<uint8_t>(value >> 8);
}

void ConventionalMemory::ReadBlock(uint32_t offset, void* destination, size_t count) const {
  // An empty block returns before the range check, so its offset may lie outside the arena.
  if (count == 0) return;
  std::memcpy(destination, &bytes_[Linear(offset, count)], count);
}

void ConventionalMemory::WriteBlock(uint32_t offset, const void* source, size_t count) {
  if (count == 0) return;
  std::memcpy(&bytes_[Linear(offset, count)], source, count);
}

uint8_t* ConventionalMemory::At(uint16_t segment, uint32_t offset, size_t count) {
  const uint64_t linear = uint64_t{segment} * 16 + offset;
  if (linear + count > kSize) ErrorReport(5);
  return &bytes_[static_cast<size_t>(linear)];
}

const uint8_t* ConventionalMemory::At(uint16_t segment, uint32_t offset, size_t count) const {
  return const_cast<ConventionalMemory*>(this)->At(segment, offset, count);
}
