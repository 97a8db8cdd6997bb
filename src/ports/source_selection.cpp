#include "ports/source_selection.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "ports/direct_io_source.h"
#include "ports/ppdev_source.h"
#include "ports/signal_generator.h"

namespace {
constexpr std::string_view kDefaultDevice = "/dev/parport0";
constexpr std::string_view kDevicePrefix = "/dev/parport";
constexpr std::string_view kPortPrefix = "io:";
constexpr std::string_view kSimPrefix = "sim:";
constexpr Duration kSlowestPace = Duration::Seconds(1);

// "0x379" or "379" (hexadecimal), 1..0xFFFF; false for anything else.
bool ParsePortAddress(std::string_view text, uint16_t& address) {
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
  address = static_cast<uint16_t>(value);
  return true;
}

// The source as the general type.
template <class Source>
Result<std::unique_ptr<PortSource>> Opened(Result<std::unique_ptr<Source>> opened) {
  if (!opened) return opened.Why();
  return std::unique_ptr<PortSource>(std::move(*opened));
}
}  // namespace

Result<std::unique_ptr<PortSource>> OpenPortSource(const char* setting, Clock& clock) {
  const std::string_view choice = setting ? std::string_view(setting) : std::string_view();

  if (choice.empty()) {
    // The first printer port when there is one that can be had; else the built-in circuit.
    if (auto port = PpdevSource::Open(std::string(kDefaultDevice))) return std::unique_ptr<PortSource>(std::move(*port));
    return std::unique_ptr<PortSource>(std::make_unique<SignalGenerator>(clock));
  }
  if (choice == "sim") return std::unique_ptr<PortSource>(std::make_unique<SignalGenerator>(clock));
  if (choice.starts_with(kSimPrefix)) {
    // The generator at a pace of its own: one read every PACE (ns, us, ms), or 0 for unpaced.
    const auto pace = ParseDuration(choice.substr(kSimPrefix.size()));
    if (pace && *pace <= kSlowestPace) return std::unique_ptr<PortSource>(std::make_unique<SignalGenerator>(clock, *pace));
  }
  if (choice.size() > kDevicePrefix.size() && choice.starts_with(kDevicePrefix)) {
    return Opened(PpdevSource::Open(std::string(choice)));
  }
  if (choice.starts_with(kPortPrefix)) {
    uint16_t address = 0;
    if (ParsePortAddress(choice.substr(kPortPrefix.size()), address)) {
      return Opened(DirectIoSource::Open(address));
    }
  }
  return Failure{Operation::ChoosePort, EINVAL, std::string(choice)};
}
