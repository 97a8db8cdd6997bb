#pragma once
// A machine-wide claim on processors for real-time sampling. Where the sampling threads have only
// two processors, the ones everything else runs on too, a second analyser's real-time threads on
// the same processors would keep both busy at once and leave the rest of the machine (and each
// other's hand-overs) nothing. Whoever holds the claim samples at real-time priority there; the
// other analyser samples at ordinary priority, sharing the processors as any program does.
//
// The claim is one abstract Unix socket name for each processor, bound by the holder: names are
// seen by every process of the machine (the network namespace), whichever user runs it, and the
// kernel gives them back when the holder ends however it ends, so no stale claim outlives a
// crash.
#include <vector>

class SamplingProcessorClaim {
 public:
  SamplingProcessorClaim() = default;
  ~SamplingProcessorClaim() { Release(); }
  SamplingProcessorClaim(SamplingProcessorClaim&& other) noexcept;
  SamplingProcessorClaim& operator=(SamplingProcessorClaim&& other) noexcept;
  SamplingProcessorClaim(const SamplingProcessorClaim&) = delete;
  SamplingProcessorClaim& operator=(const SamplingProcessorClaim&) = delete;

  // Claims all of `cpus` or none of them: false where another claim holds one of them (or the
  // system gives no socket, where nothing could be told apart).
  bool Take(const std::vector<int>& cpus);
  bool Held() const { return !sockets_.empty(); }
  void Release();

 private:
  std::vector<int> sockets_;
};
