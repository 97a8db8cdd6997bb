#pragma once
// The signal lines of the PC parallel port that a program can read: eight data lines in the data
// register (base+0), five status lines in the status register (base+1, the printer status port
// 0x379 on the first port) and four control lines in the control register (base+2). This table is
// the one place that knows them: which register and bit, which pin of the 25-pin connector, the
// name IEEE 1284 gives it in compatibility mode, and whether the port inverts it between the pin
// and the register (Busy, nStrobe, nAutoFd and nSelectIn read as the opposite of the pin).
//
// The window shows four of them, status bits 4..7 as read (Select, Paper-end, Acknowledge, Busy);
// dumps and triggers name those four by their screen names (`select`, `paper_end`, `ack`,
// `busy_raw`), at their register level.
#include <array>
#include <cstdint>
#include <string_view>

// One reading of the port: its registers as read, the data register in bits 0..7, the status
// register in bits 8..15, the control register in bits 16..23. A register that was not read holds 0.
using PortSample = uint32_t;

enum class PortRegister : uint8_t { Data = 0, Status = 1, Control = 2 };
inline constexpr std::array<PortRegister, 3> kPortRegisters = {PortRegister::Data, PortRegister::Status,
                                                               PortRegister::Control};

constexpr int RegisterShift(PortRegister r) { return 8 * static_cast<int>(r); }
constexpr uint8_t RegisterByte(PortSample s, PortRegister r) {
  return static_cast<uint8_t>(s >> RegisterShift(r));
}
constexpr PortSample RegisterWord(PortRegister r, uint8_t value) {
  return static_cast<PortSample>(value) << RegisterShift(r);
}
// The status register, which the window's capture stores byte by byte.
constexpr uint8_t StatusByte(PortSample s) { return RegisterByte(s, PortRegister::Status); }
constexpr PortSample StatusSample(uint8_t status) { return RegisterWord(PortRegister::Status, status); }

// Where the registers lie: a port's base is a multiple of 4 (0x378 on the first port, 0x278,
// 0x3BC, a card's I/O range), each register at its offset from it (data +0, status +1, control +2).
constexpr unsigned kRegisterSpan = 4;
constexpr unsigned kFirstPortBase = 0x378;
constexpr unsigned RegisterOffset(PortRegister r) { return static_cast<unsigned>(r); }
constexpr unsigned PortBaseOf(unsigned address) { return address & ~(kRegisterSpan - 1); }

// What a register is called: in the dump's comments (English, as the dump's other words) and in the
// help (German).
struct RegisterNames {
  std::string_view dump;
  std::string_view german;
};
constexpr RegisterNames NamesOf(PortRegister r) {
  constexpr RegisterNames kNames[] = {
      {"data", "Datenregister"}, {"status", "Statusregister"}, {"control", "Steuerregister"}};
  return kNames[static_cast<int>(r)];
}

// Which registers a reading takes: one bit per register.
using RegisterSet = uint8_t;
constexpr RegisterSet RegisterBit(PortRegister r) { return static_cast<RegisterSet>(1u << static_cast<int>(r)); }
inline constexpr RegisterSet kStatusRegisterOnly = RegisterBit(PortRegister::Status);
inline constexpr RegisterSet kAllRegisters =
    RegisterBit(PortRegister::Data) | RegisterBit(PortRegister::Status) | RegisterBit(PortRegister::Control);

struct PortLine {
  std::string_view name;        // IEEE 1284 compatibility-mode name, lower case
  PortRegister reg;
  uint8_t bit;                  // in its register
  uint8_t pin;                  // of the 25-pin D connector
  bool inverted;                // the register reads the opposite of the pin
  std::string_view screenName;  // the four lines of the screen: the name dumps and triggers give them; empty for the rest

  // The line's bit in a PortSample.
  constexpr PortSample Mask() const { return PortSample{1} << (RegisterShift(reg) + bit); }
  constexpr bool RegisterLevel(PortSample s) const { return (s & Mask()) != 0; }
  constexpr bool PinLevel(PortSample s) const { return RegisterLevel(s) != inverted; }
  constexpr bool OnScreen() const { return !screenName.empty(); }
};

inline constexpr std::array<PortLine, 17> kPortLines = {{
    {"d0", PortRegister::Data, 0, 2, false, {}},
    {"d1", PortRegister::Data, 1, 3, false, {}},
    {"d2", PortRegister::Data, 2, 4, false, {}},
    {"d3", PortRegister::Data, 3, 5, false, {}},
    {"d4", PortRegister::Data, 4, 6, false, {}},
    {"d5", PortRegister::Data, 5, 7, false, {}},
    {"d6", PortRegister::Data, 6, 8, false, {}},
    {"d7", PortRegister::Data, 7, 9, false, {}},
    {"nstrobe", PortRegister::Control, 0, 1, true, {}},
    {"nautofd", PortRegister::Control, 1, 14, true, {}},
    {"ninit", PortRegister::Control, 2, 16, false, {}},
    {"nselectin", PortRegister::Control, 3, 17, true, {}},
    {"nerror", PortRegister::Status, 3, 15, false, {}},
    {"select", PortRegister::Status, 4, 13, false, "select"},
    {"perror", PortRegister::Status, 5, 12, false, "paper_end"},
    {"nack", PortRegister::Status, 6, 10, false, "ack"},
    {"busy", PortRegister::Status, 7, 11, true, "busy_raw"},
}};

// The lines the screen shows, as bits of a PortSample and of the status byte (0xF0).
constexpr PortSample ScreenLinesMask() {
  PortSample mask = 0;
  for (const PortLine& line : kPortLines)
    if (line.OnScreen()) mask |= line.Mask();
  return mask;
}
inline constexpr PortSample kScreenLines = ScreenLinesMask();
inline constexpr uint8_t kScreenChannelBits = StatusByte(kScreenLines);
static_assert(kScreenLines == RegisterWord(PortRegister::Status, kScreenChannelBits),
              "the screen's lines are all status lines");

// The screen's lines, channel by channel from the lowest bit (Select, the blue trace) up.
constexpr size_t CountScreenLines() {
  size_t n = 0;
  for (const PortLine& line : kPortLines) n += line.OnScreen() ? 1 : 0;
  return n;
}
inline constexpr size_t kScreenLineCount = CountScreenLines();
constexpr std::array<const PortLine*, kScreenLineCount> ScreenLinesByBit() {
  std::array<const PortLine*, kScreenLineCount> lines{};
  size_t n = 0;
  for (int bit = 0; bit < 8; ++bit)
    for (const PortLine& line : kPortLines)
      if (line.OnScreen() && line.bit == bit) lines[n++] = &line;
  return lines;
}
inline constexpr std::array<const PortLine*, kScreenLineCount> kScreenChannels = ScreenLinesByBit();

// The status bits the screen shows, as a dump or a message names them: 4 to 7.
inline constexpr int kFirstScreenBit = kScreenChannels.front()->bit;
inline constexpr int kLastScreenBit = kScreenChannels.back()->bit;

// The bits of a register that carry lines of the table (the control register's 0..3), and those
// of them that the port inverts between pin and register (nStrobe, nAutoFd, nSelectIn).
constexpr uint8_t LineBits(PortRegister reg, bool invertedOnly = false) {
  uint8_t bits = 0;
  for (const PortLine& line : kPortLines)
    if (line.reg == reg && (line.inverted || !invertedOnly)) bits |= static_cast<uint8_t>(1u << line.bit);
  return bits;
}
// The register value that leaves every line of the register high at its pin: an open-collector
// output released, so that another device can drive it.
constexpr uint8_t AllPinsHigh(PortRegister reg) {
  return static_cast<uint8_t>(LineBits(reg) & ~LineBits(reg, true));
}

// The line of that IEEE 1284 name, or nullptr.
constexpr const PortLine* LineNamed(std::string_view name) {
  for (const PortLine& line : kPortLines)
    if (line.name == name) return &line;
  return nullptr;
}
// The line at that bit of that register, or nullptr.
constexpr const PortLine* LineAt(PortRegister reg, int bit) {
  for (const PortLine& line : kPortLines)
    if (line.reg == reg && line.bit == bit) return &line;
  return nullptr;
}

// The bit of the named line in its register: a name the table does not have does not compile
// where a constant is asked for.
constexpr uint8_t BitOf(std::string_view name) { return static_cast<uint8_t>(1u << LineNamed(name)->bit); }
