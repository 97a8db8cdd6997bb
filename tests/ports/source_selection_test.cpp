#include "ports/source_selection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "core/failure_text.h"
#include "ports/direct_io_source.h"
#include "ports/signal_generator.h"
#include "support/manual_clock.h"

namespace {

TEST(OpenPortSource, SimIsTheSignalGenerator) {
  ManualClock clock;
  auto source = OpenPortSource("sim", clock);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->source->Name(), "Signalgenerator");
  EXPECT_NE(dynamic_cast<SignalGenerator*>(source->source.get()), nullptr);
}

TEST(OpenPortSource, SimWithAPaceIsTheGeneratorAtThatPace) {
  ManualClock clock;
  struct Case {
    const char* setting;
    int64_t ps;
  };
  // Expected paces are in picoseconds: 1.37us is 1.37 * 1,000,000 = 1370000, the same as 1370ns.
  // Plain "sim" runs at 2 us, which "sim:0.002ms" spells out. Zero needs no unit, whereas "sim:2"
  // is refused further down.
  for (const Case c : {Case{"sim", 2000000}, Case{"sim:1.37us", 1370000}, Case{"sim:1370ns", 1370000},
                       Case{"sim:0.002ms", 2000000}, Case{"sim:20us", 20000000}, Case{"sim:0", 0}}) {
    auto source = OpenPortSource(c.setting, clock);
    ASSERT_TRUE(source) << c.setting << ": " << FailureText(source.WhatFailed());
    auto* generator = dynamic_cast<SignalGenerator*>(source->source.get());
    ASSERT_NE(generator, nullptr) << c.setting;
    EXPECT_EQ(generator->ReadInterval().Picoseconds(), c.ps) << c.setting;
  }
}

TEST(OpenPortSource, UnsetTakesTheFirstPortOrElseTheGeneratorAndSaysWhy) {
  ManualClock clock;
  for (const char* setting : {static_cast<const char*>(nullptr), ""}) {
    auto source = OpenPortSource(setting, clock);
    ASSERT_TRUE(source);
    if (access("/dev/parport0", F_OK) != 0) {
      EXPECT_EQ(source->source->Name(), "Signalgenerator");
      ASSERT_FALSE(source->portTried.ok());
      EXPECT_EQ(source->portTried.WhatFailed(), (Failure{Operation::OpenPort, ENOENT, "Druckerport /dev/parport0"}));
      EXPECT_EQ(PassedOverText(source->portTried.WhatFailed(), source->source->Name()),
                "Druckerport /dev/parport0 lässt sich nicht öffnen: nicht vorhanden; Eingang ist der "
                "Signalgenerator");
    }
  }
  // A source that is named was chosen: nothing was passed over.
  auto named = OpenPortSource("sim", clock);
  ASSERT_TRUE(named);
  EXPECT_TRUE(named->portTried.ok());
}

TEST(ParsePortSetting, NamesTheSourceWithoutOpeningIt) {
  const struct {
    const char* setting;
    PortChoice::Kind kind;
  } cases[] = {{nullptr, PortChoice::Kind::FirstPortOrGenerator},
               {"", PortChoice::Kind::FirstPortOrGenerator},
               {"sim", PortChoice::Kind::Generator},
               {"sim:1s", PortChoice::Kind::Generator},
               {"/dev/parport97", PortChoice::Kind::Ppdev},
               {"io:0x379", PortChoice::Kind::DirectIo}};
  for (const auto& c : cases) {
    // Parsing succeeds for /dev/parport97 although opening that device fails with ENOENT in a
    // later test: the choice says nothing about whether the port exists.
    const Result<PortChoice> choice = ParsePortSetting(c.setting);
    ASSERT_TRUE(choice) << (c.setting ? c.setting : "unset");
    EXPECT_EQ(choice->kind, c.kind) << (c.setting ? c.setting : "unset");
  }
  EXPECT_EQ(ParsePortSetting("/dev/parport97")->device, "/dev/parport97");
  EXPECT_EQ(ParsePortSetting("sim:1.37us")->pace, Duration::Nanoseconds(1370));
  // The error number separates text that is not understood (EINVAL) from a pace that is understood
  // but too long (ERANGE). "sim:1s" above is the longest pace accepted, so the limit itself is
  // inside the range.
  EXPECT_EQ(ParsePortSetting("foo").WhatFailed(), (Failure{Operation::ChoosePort, EINVAL, "foo"}));
  EXPECT_EQ(ParsePortSetting("sim:2s").WhatFailed(), (Failure{Operation::ChoosePort, ERANGE, "sim:2s"}));
}

// io: takes a port by its base, as users know it, and reads its status register at base + 1; the
// status register's own address takes the same port. A base is one of the three ISA ports' or a
// PCI or PCIe card's I/O range (8-aligned, from 1000h up, where Linux places them on a PC); no
// other address is read or written. Another offset from a base (base + 2, the control register,
// and base + 3) is refused: no register is read as another without a word. The address is written
// in hexadecimal with its 0x, leading zeros or not; without the 0x it is ambiguous and refused.
TEST(ParsePortSetting, IoTakesAPortByItsBaseOrItsStatusRegister) {
  constexpr int kTaken = 0;
  const struct {
    const char* setting;
    int outcome;            // kTaken, or the refusal
    unsigned status;        // taken: the status register read
    const char* refused;    // refused: the address the refusal names, in hexadecimal ("" for none)
  } cases[] = {
      {"io:0x378", kTaken, 0x379, ""},
      {"io:0x379", kTaken, 0x379, ""},
      {"io:0X379", kTaken, 0x379, ""},
      {"io:0x0378", kTaken, 0x379, ""},
      {"io:0x00378", kTaken, 0x379, ""},
      {"io:0x000000379", kTaken, 0x379, ""},
      {"io:0x278", kTaken, 0x279, ""},
      {"io:0x279", kTaken, 0x279, ""},
      {"io:0x3BC", kTaken, 0x3BD, ""},
      {"io:0x3bd", kTaken, 0x3BD, ""},
      {"io:0xD010", kTaken, 0xD011, ""},
      {"io:0xd011", kTaken, 0xD011, ""},
      {"io:0x1000", kTaken, 0x1001, ""},
      {"io:0xFFF8", kTaken, 0xFFF9, ""},
      {"io:0xE000", kTaken, 0xE001, ""},
      // Control register and the address above it, of a port that is one.
      {"io:0x37a", refusal::kNotAPortAddress, 0, "37A"},
      {"io:0x37B", refusal::kNotAPortAddress, 0, "37B"},
      {"io:0x27A", refusal::kNotAPortAddress, 0, "27A"},
      {"io:0x3BE", refusal::kNotAPortAddress, 0, "3BE"},
      {"io:0x3BF", refusal::kNotAPortAddress, 0, "3BF"},
      {"io:0xD013", refusal::kNotAPortAddress, 0, "D013"},
      // No port there: the DMA controller, the ISA range's other devices, a card's range not 8-aligned.
      {"io:0x1", refusal::kNotAPortBase, 0, "1"},
      {"io:0x4", refusal::kNotAPortBase, 0, "4"},
      {"io:0x2", refusal::kNotAPortBase, 0, "2"},
      {"io:0x3F8", refusal::kNotAPortBase, 0, "3F8"},
      {"io:0x37C", refusal::kNotAPortBase, 0, "37C"},
      {"io:0x0FF8", refusal::kNotAPortBase, 0, "FF8"},
      {"io:0xD014", refusal::kNotAPortBase, 0, "D014"},
      {"io:0xD015", refusal::kNotAPortBase, 0, "D015"},
      {"io:0xFFFC", refusal::kNotAPortBase, 0, "FFFC"},
      {"io:0xFFFF", refusal::kNotAPortBase, 0, "FFFF"},
      // Without the 0x: 378 hexadecimal or 888 decimal, nobody can tell.
      {"io:378", refusal::kPortAddressNotHex, 0, ""},
      {"io:888", refusal::kPortAddressNotHex, 0, ""},
      {"io:d010", refusal::kPortAddressNotHex, 0, ""},
      // No address at all.
      {"io:0x", EINVAL, 0, ""},
      {"io:", EINVAL, 0, ""},
      {"io:0x10000", EINVAL, 0, ""},
      {"io:0x0", EINVAL, 0, ""},
      {"io:0x37g", EINVAL, 0, ""},
      {"io:-0x378", EINVAL, 0, ""},
  };
  for (const auto& c : cases) {
    const Result<PortChoice> choice = ParsePortSetting(c.setting);
    if (c.outcome != kTaken) {
      ASSERT_FALSE(choice) << c.setting;
      EXPECT_EQ(choice.WhatFailed(), (Failure{Operation::ChoosePort, c.outcome, c.setting, c.refused}));
      continue;
    }
    ASSERT_TRUE(choice) << c.setting;
    EXPECT_EQ(choice->kind, PortChoice::Kind::DirectIo) << c.setting;
    EXPECT_EQ(choice->address, c.status) << c.setting;
  }
}

TEST(OpenPortSource, AMissingDeviceIsNamedWithTheSystemsReason) {
  ManualClock clock;
  const auto source = OpenPortSource("/dev/parport97", clock);
  ASSERT_FALSE(source);
  EXPECT_EQ(source.WhatFailed(), (Failure{Operation::OpenPort, ENOENT, "Druckerport /dev/parport97"}));
  EXPECT_EQ(FailureText(source.WhatFailed()), "Druckerport /dev/parport97 lässt sich nicht öffnen: nicht vorhanden");
}

// By its base or by its status register: the same port, the same name (root with the rights to
// port I/O opens it; anyone else is told why not).
TEST(OpenPortSource, DirectPortAccessOpensOrSaysWhyNot) {
  ManualClock clock;
  // Both spellings must give the name with base and status register, whether the port opens or
  // not, so the test needs no special rights to pass.
  for (const char* setting : {"io:0x378", "io:0x379"}) {
    auto source = OpenPortSource(setting, clock);
    if (source) {
      EXPECT_EQ(source->source->Name(), "Druckerport 378h (Status 379h)") << setting;
    } else {
      const std::string text = FailureText(source.WhatFailed());
      // rfind with position 0 can match at the start only, which makes this a test for the prefix.
      // The size check after it makes sure that a reason follows.
      EXPECT_EQ(text.rfind("Druckerport 378h (Status 379h) lässt sich nicht öffnen: ", 0), 0u) << text;
      EXPECT_GT(text.size(), std::string("Druckerport 378h (Status 379h) lässt sich nicht öffnen: ").size());
    }
  }
}

TEST(OpenPortSource, UnknownSettingsAreRefusedWithTheirText) {
  ManualClock clock;
  // Near misses of the valid forms: "io:0x10000" is one above the largest 16-bit address,
  // "/dev/parport" lacks its number, "sim:2" lacks a unit and "sim:1.37 us" has a blank before it.
  for (const char* setting : {"simulator", "io:", "io:0x", "io:0x10000", "io:0", "io:37g", "/dev/parport", "lpt1",
                              "sim:", "sim:2", "sim:fast", "sim:-1us", "sim:1.37 us"}) {
    const auto source = OpenPortSource(setting, clock);
    ASSERT_FALSE(source) << setting;
    EXPECT_EQ(FailureText(source.WhatFailed()), std::string("Unbekannte Eingabequelle LPTANALYZER_PORT=\"") + setting +
                                             "\" (möglich: sim, sim:TAKT von 0 bis 1s wie sim:1.37us, /dev/parportN, io:0xADRESSE)");
  }
}

TEST(OpenPortSource, AGeneratorSlowerThanItGoesIsRefusedWithItsRange) {
  ManualClock clock;
  // 1001ms lies just one millisecond above the limit of 1s. These settings get the message with
  // the range instead of the one for an unknown source.
  for (const char* setting : {"sim:2s", "sim:1.5s", "sim:1001ms"}) {
    const auto source = OpenPortSource(setting, clock);
    ASSERT_FALSE(source) << setting;
    EXPECT_EQ(FailureText(source.WhatFailed()), std::string("LPTANALYZER_PORT=\"") + setting +
                                             "\": der Takt des Signalgenerators reicht von 0 bis 1s (z. B. sim:1.37us, sim:20us)");
  }
}

// The port by its base, and the status register that is read: a dump's header never names an
// address that was not read without saying which register was.
TEST(DirectIoSource, NamesThePortByItsBaseAndItsStatusRegisterInHexadecimalWithH) {
  // The argument is the status address, and the base in the name is one less: 0x3BD gives 3BCh.
  EXPECT_EQ(DirectIoSource::NameFor(0x379), "Druckerport 378h (Status 379h)");
  EXPECT_EQ(DirectIoSource::NameFor(0x3BD), "Druckerport 3BCh (Status 3BDh)");
  EXPECT_EQ(DirectIoSource::NameFor(0xBC01), "Druckerport BC00h (Status BC01h)");
}

}  // namespace
