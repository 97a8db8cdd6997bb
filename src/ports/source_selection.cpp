#include "ports/source_selection.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "core/port_lines.h"
#include "ports/direct_io_source.h"
#include "ports/ppdev_source.h"
#include "ports/signal_generator.h"

namespace {
constexpr std::string_view kDefaultDevice = "/dev/parport0";
constexpr std::string_view kDevicePrefix = "/dev/parport";
constexpr std::string_view kPortPrefix = "io:";
constexpr std::string_view kSimPrefix = "sim:";

// An address as port addresses are written, in hexadecimal with its 0x ("0x379", "0x0378",
// "0XD010"), 1..0xFFFF. Without the 0x ("378", "888") it is refused: read as hexadecimal it
// would not be what a reader of decimal digits meant, read as decimal not what one of port
// addresses meant.
enum class AddressForm { Hex, NotHex, Invalid };
AddressForm ParsePortAddress(std::string_view text, unsigned& address) {
  const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (prefixed) text.remove_prefix(2);
  if (text.empty()) return AddressForm::Invalid;
  unsigned value = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return AddressForm::Invalid;
    value = value * 16 + digit;
    if (value > 0xFFFF) return AddressForm::Invalid;  // leading zeros are no digits of their own
  }
  if (value == 0) return AddressForm::Invalid;
  if (!prefixed) return AddressForm::NotHex;
  address = value;
  return AddressForm::Hex;
}

// Users know a port by its base (core/port_lines.h); the status register's own address, which is
// what is read, names it as well.
constexpr unsigned kStatusOffset = RegisterOffset(PortRegister::Status);

// Where a parallel port can have its base: the three ISA addresses, or a PCI or PCIe card's I/O
// range, which is 8 bytes long and so 8-aligned, and which Linux places from 1000h up on a PC (the
// range below is the ISA devices'). Anything else (io:0x1 is the DMA controller) is refused before
// a register of it is read or written.
bool IsPortBase(unsigned base) {
  constexpr unsigned kFirstCardAddress = 0x1000;
  constexpr unsigned kCardRangeAlignment = 8;
  return base == 0x378 || base == 0x278 || base == 0x3BC || (base >= kFirstCardAddress && base % kCardRangeAlignment == 0);
}

// The source as the general type.
template <class Source>
Result<OpenedSource> Opened(Result<std::unique_ptr<Source>> opened) {
  if (!opened) return opened.WhatFailed();
  return OpenedSource{std::move(*opened), {}};
}

std::unique_ptr<PortSource> Generator(Clock& clock, const std::optional<Duration>& pace) {
  if (pace) return std::make_unique<SignalGenerator>(clock, *pace);
  return std::make_unique<SignalGenerator>(clock);
}
// io: at a port's control register or the address above it; the address, in hexadecimal, for the
// message that names the two settings meant.
// An io: address refused: the address in hexadecimal in the detail, for the message.
Failure RefusedAddress(int reason, std::string_view text, unsigned address) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", address);
  return Failure{Operation::ChoosePort, reason, std::string(text), hex};
}
}  // namespace

Result<PortChoice> ParsePortSetting(const char* setting) {
  const std::string_view text = setting ? std::string_view(setting) : std::string_view();
  PortChoice choice;
  if (text.empty()) return choice;
  if (text == "sim") {
    choice.kind = PortChoice::Kind::Generator;
    return choice;
  }
  if (text.starts_with(kSimPrefix)) {
    // The generator at a pace of its own: one read every PACE (ns, us, ms), or 0 for unpaced.
    const auto pace = ParseDuration(text.substr(kSimPrefix.size()));
    if (pace && *pace > kSlowestGeneratorPace) return Failure{Operation::ChoosePort, ERANGE, std::string(text)};
    if (pace) {
      choice.kind = PortChoice::Kind::Generator;
      choice.pace = pace;
      return choice;
    }
  }
  if (text.size() > kDevicePrefix.size() && text.starts_with(kDevicePrefix)) {
    choice.kind = PortChoice::Kind::Ppdev;
    choice.device = std::string(text);
    return choice;
  }
  unsigned address = 0;
  const AddressForm form =
      text.starts_with(kPortPrefix) ? ParsePortAddress(text.substr(kPortPrefix.size()), address) : AddressForm::Invalid;
  if (form == AddressForm::NotHex) return Failure{Operation::ChoosePort, refusal::kPortAddressNotHex, std::string(text)};
  if (form == AddressForm::Hex) {
    if (!IsPortBase(PortBaseOf(address))) return RefusedAddress(refusal::kNotAPortBase, text, address);
    if (address - PortBaseOf(address) > kStatusOffset) return RefusedAddress(refusal::kNotAPortAddress, text, address);
    choice.kind = PortChoice::Kind::DirectIo;
    choice.address = static_cast<uint16_t>(PortBaseOf(address) + kStatusOffset);
    return choice;
  }
  return Failure{Operation::ChoosePort, EINVAL, std::string(text)};
}

Result<OpenedSource> OpenPortSource(const PortChoice& choice, Clock& clock) {
  switch (choice.kind) {
    case PortChoice::Kind::FirstPortOrGenerator: {
      // The first printer port when there is one that can be had; else the built-in circuit, and
      // the caller says why.
      auto port = PpdevSource::Open(std::string(kDefaultDevice));
      if (port) return OpenedSource{std::move(*port), {}};
      // A stop signal while the port was awaited ends the start; nothing runs in its place.
      if (port.WhatFailed().operation == Operation::WaitForPort && port.WhatFailed().error == EINTR)
        return port.WhatFailed();
      return OpenedSource{Generator(clock, std::nullopt), port.WhatFailed()};
    }
    case PortChoice::Kind::Generator:
      return OpenedSource{Generator(clock, choice.pace), {}};
    case PortChoice::Kind::Ppdev:
      return Opened(PpdevSource::Open(choice.device));
    case PortChoice::Kind::DirectIo:
      return Opened(DirectIoSource::Open(choice.address));
  }
  return Failure{Operation::ChoosePort, EINVAL, {}};
}

Result<OpenedSource> OpenPortSource(const char* setting, Clock& clock) {
  LPT_ASSIGN_OR_RETURN(const PortChoice choice, ParsePortSetting(setting));
  return OpenPortSource(choice, clock);
}
