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

// "0x379" or "379" (hexadecimal), 1..0xFFFF; false for anything else.
bool ParsePortAddress(std::string_view text, unsigned& address) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    value = value * 16 + digit;
  }
  if (value == 0) return false;
  address = value;
  return true;
}

// Users know a port by its base (core/port_lines.h); the status register's own address, which is
// what is read, names it as well.
constexpr unsigned kStatusOffset = RegisterOffset(PortRegister::Status);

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
Failure NotAPortAddress(std::string_view text, unsigned address) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", address);
  return Failure{Operation::ChoosePort, refusal::kNotAPortAddress, std::string(text), hex};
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
  if (text.starts_with(kPortPrefix) && ParsePortAddress(text.substr(kPortPrefix.size()), address)) {
    if (address - PortBaseOf(address) > kStatusOffset) return NotAPortAddress(text, address);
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
  const Result<PortChoice> choice = ParsePortSetting(setting);
  if (!choice) return choice.WhatFailed();
  return OpenPortSource(*choice, clock);
}
