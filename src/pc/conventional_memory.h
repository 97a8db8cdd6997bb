#pragma once
// Real-mode memory: 1 MiB plus what segment:offset can reach past it, the BIOS data area at
// segment 0x0040, paragraph allocation, and the byte-access segment through which bytes, words and
// blocks are read and written by 32-bit offset.
#include <cstddef>
#include <cstdint>
#include <memory>

class ConventionalMemory {
 public:
  static constexpr uint32_t kSize = 0x100000 + 0x10000;
  static constexpr uint16_t kBiosDataSegment = 0x0040;

  ConventionalMemory();

  // Allocates `paragraphs` zero-filled 16-byte paragraphs below 640 KiB; returns the segment.
  // No room: ErrorReport 7.
  uint16_t AllocateParagraphs(uint32_t paragraphs);

  void SetByteAccessSegment(uint16_t segment) { accessSegment_ = segment; }
  uint16_t ByteAccessSegment() const { return accessSegment_; }

  // Accesses through the byte-access segment: linear address = segment x 16 + offset.
  // Outside the arena: ErrorReport 5.
  uint8_t PeekByte(uint32_t offset) const { return bytes_[Linear(offset, 1)]; }
  void PokeByte(uint32_t offset, uint8_t value) { bytes_[Linear(offset, 1)] = value; }
  uint16_t PeekWord(uint32_t offset) const;
  void PokeWord(uint32_t offset, uint16_t value);
  void ReadBlock(uint32_t offset, void* destination, size_t count) const;
  void WriteBlock(uint32_t offset, const void* source, size_t count);

  // Direct access by segment:offset, for the platform and the sampling loop.
  uint8_t* At(uint16_t segment, uint32_t offset, size_t count = 1);
  const uint8_t* At(uint16_t segment, uint32_t offset, size_t count = 1) const;

 private:
  uint32_t Linear(uint32_t offset, size_t count) const;
  // Zero pages from the system, touched only where the program writes: most of the arena (above the
  // capture buffer) is never used and costs no resident memory.
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], Free> bytes_;
  uint16_t accessSegment_ = 0;
  uint32_t nextFreeParagraph_ = 0x1000;  // 64 KiB: below it the vectors, the BIOS data and DOS
};
