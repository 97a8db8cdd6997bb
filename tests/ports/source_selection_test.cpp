#include "ports/source_selection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ports/direct_io_source.h"
#include "ports/signal_generator.h"
#include "support/manual_clock.h"

namespace {

TEST(OpenPortSource, SimIsTheSignalGenerator) {
  ManualClock clock;
  std::string error = "alt";
  auto source = OpenPortSource("sim", clock, error);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Name(), "Signalgenerator");
  EXPECT_NE(dynamic_cast<SignalGenerator*>(source.get()), nullptr);
  EXPECT_EQ(error, "");
}

TEST(OpenPortSource, SimWithAPaceIsTheGeneratorAtThatPace) {
  ManualClock clock;
  struct Case {
    const char* setting;
    int64_t ps;
  };
  for (const Case c : {Case{"sim", 2000000}, Case{"sim:1.37us", 1370000}, Case{"sim:1370ns", 1370000},
                       Case{"sim:0.002ms", 2000000}, Case{"sim:20us", 20000000}, Case{"sim:0", 0}}) {
    std::string error;
    auto source = OpenPortSource(c.setting, clock, error);
    auto* generator = dynamic_cast<SignalGenerator*>(source.get());
    ASSERT_NE(generator, nullptr) << c.setting << ": " << error;
    EXPECT_EQ(generator->ReadInterval().Picoseconds(), c.ps) << c.setting;
  }
}

TEST(OpenPortSource, UnsetTakesTheFirstPortOrElseTheGenerator) {
  ManualClock clock;
  for (const char* setting : {static_cast<const char*>(nullptr), ""}) {
    std::string error;
    auto source = OpenPortSource(setting, clock, error);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(error, "");
    if (access("/dev/parport0", F_OK) != 0) {
      EXPECT_EQ(source->Name(), "Signalgenerator");
    }
  }
}

TEST(OpenPortSource, AMissingDeviceIsNamedWithTheSystemsReason) {
  ManualClock clock;
  std::string error;
  EXPECT_EQ(OpenPortSource("/dev/parport97", clock, error), nullptr);
  EXPECT_EQ(error, "Druckerport /dev/parport97 l\x84sst sich nicht \x94" "ffnen: No such file or directory");
}

TEST(OpenPortSource, DirectPortAccessOpensOrSaysWhyNot) {
  ManualClock clock;
  std::string error;
  auto source = OpenPortSource("io:0x379", clock, error);
  if (source) {
    EXPECT_EQ(source->Name(), "Druckerport 379h");
  } else {
    EXPECT_EQ(error.rfind("Druckerport 379h l\x84sst sich nicht \x94" "ffnen: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("Druckerport 379h l\x84sst sich nicht \x94" "ffnen: ").size());
  }
}

TEST(OpenPortSource, UnknownSettingsAreRefusedWithTheirText) {
  ManualClock clock;
  for (const char* setting : {"simulator", "io:", "io:0x", "io:0x10000", "io:0", "io:37g", "/dev/parport", "lpt1",
                              "sim:", "sim:2", "sim:fast", "sim:-1us", "sim:2s", "sim:1.37 us"}) {
    std::string error;
    EXPECT_EQ(OpenPortSource(setting, clock, error), nullptr) << setting;
    EXPECT_EQ(error, std::string("Unbekannte Eingabequelle LPTANALYZER_PORT=\"") + setting +
                         "\" (m\x94glich: sim, sim:TAKT wie sim:1.37us, /dev/parportN, io:0xADRESSE)");
  }
}

TEST(DirectIoSource, NamesThePortInHexadecimalWithH) {
  EXPECT_EQ(DirectIoSource::NameFor(0x379), "Druckerport 379h");
  EXPECT_EQ(DirectIoSource::NameFor(0xBC01), "Druckerport BC01h");
}

}  // namespace
