#pragma once
// The base of every concrete source: the PortSource calls, each through the source type's own
// sampling loop (ports/sampling_loop.h), from the members it declares (ports/source_members.h says
// which a source must have and which it may).
#include <cstdint>

#include "ports/port_source.h"
#include "ports/sampling_loop.h"
#include "ports/source_members.h"

template <class Derived>
class PortSourceBase : public PortSource {
 public:
  Result<uint8_t> Read() override {
    const uint8_t status = Self().ReadStatus();
    if constexpr (ReadsCanFail<Derived>) {
      LPT_TRY(Self().LastRead());
    }
    return status;
  }
  SampleRun Sample(const SampleRequest& request) override {
    if (request.count == 0) return {};
    if (StampsEveryRead()) return sampling_loop::StampedRun(Self(), request);
    return sampling_loop::BlockRun(Self(), request);
  }
  bool StampsEveryRead() const override {
    if constexpr (requires { Derived::kStamped; }) return Derived::kStamped;
    return false;
  }

  // A source without these registers reads them as nothing (Readable() says which it has).
  uint8_t ReadData() { return 0; }
  uint8_t ReadControl() { return 0; }

 private:
  Derived& Self() { return static_cast<Derived&>(*this); }
};
