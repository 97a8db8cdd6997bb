#pragma once
// A ring of slots between one producer thread and one consumer thread, without locks: the
// producer fills the next free slot in place and publishes it, the consumer reads the oldest
// published slot in place and releases it. Neither ever waits for the other; a full ring is the
// producer's to handle (a streamed capture drops the chunk and counts it).
#include <atomic>
#include <cstddef>
#include <vector>

template <class Slot>
class SpscRing {
 public:
  // `capacity` slots; a power of two.
  explicit SpscRing(size_t capacity) : slots_(capacity), mask_(capacity - 1) {}

  // Producer: the slot to fill next, or nullptr while the ring is full.
  Slot* WriteSlot() {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == slots_.size()) return nullptr;
    return &slots_[head & mask_];
  }
  // Producer: hands the slot from WriteSlot() to the consumer.
  void Publish() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  // Consumer: the oldest published slot, or nullptr while there is none.
  Slot* ReadSlot() {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[tail & mask_];
  }
  // Consumer: gives the slot from ReadSlot() back to the producer.
  void Release() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  size_t Capacity() const { return slots_.size(); }

 private:
  std::vector<Slot> slots_;
  size_t mask_;
  // Each index is written by one side only; apart, so the two threads do not share a cache line.
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};
