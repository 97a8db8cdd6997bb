/*
 * Checks how clicks, keys and pointer positions turn into commands, state changes and readouts,
 * from the panel's pixel geometry up to whole runs. The first tests call the hit test, the label
 * lookup and the dispatcher directly. The rest run the loop on a host with simulated time: a test
 * sets the state, books input and probes for fixed instants, then lets RunCycles work through them
 * until ESC or a quitting click ends the run. Probes copy screen rows and state into locals that
 * are compared afterwards. Bookings must therefore stand before RunCycles, and a probe must fall
 * before the event that ends the run.
 */
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "ports/port_source_base.h"
#include "shell/redraw_screen.h"
#include "support/case_names.h"
#include "support/screen_session.h"
#include "support/screen_text.h"

namespace {
constexpr uint64_t kMs = HeadlessHost::kMs;
// The character code 27 is what makes this key ESC: OneKeyIsTakenPerPass also sends Key{0, 27},
// and the loop runs on past it.
constexpr Key kEsc{27, ScanCode::kEscape};

// --- ButtonAt, LabelOfButton, DispatchCommand -----------------------------------------------------

struct ButtonCase {
  int x, y, button;
};

// googletest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of the
// type it prints. Without it a failing case would show the struct as raw bytes.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << "(" << c.x << ", " << c.y << ")"; }

class ButtonAtTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonAtTest, GivesTheButtonUnderThePosition) {
  const ButtonCase c = GetParam();
  EXPECT_EQ(ButtonAt(c.x, c.y), c.button);
}

// Boxes are 50 pixels wide from x 0 to 499, ten to a row, with rows at y 410 to 440 and 441 to
// 470. The number is x / 50 + 1, plus 10 in the lower row: (300, 460) gives 6 + 1 + 10 = 17.
// Positions outside the boxes give 0. The cases sit on both sides of these borders.
INSTANTIATE_TEST_SUITE_P(
    , ButtonAtTest,
    ::testing::Values(ButtonCase{0, 409, 0}, ButtonCase{0, 410, 1}, ButtonCase{49, 425, 1},
                      ButtonCase{50, 425, 2}, ButtonCase{349, 425, 7}, ButtonCase{499, 410, 10},
                      ButtonCase{0, 440, 1},     // the divider belongs to the upper row
                      ButtonCase{499, 440, 10},  //
                      ButtonCase{0, 441, 11}, ButtonCase{50, 455, 12}, ButtonCase{99, 470, 12},
                      ButtonCase{100, 441, 13}, ButtonCase{300, 460, 17}, ButtonCase{499, 470, 20},
                      ButtonCase{500, 425, 0}, ButtonCase{639, 455, 0}, ButtonCase{0, 471, 0},
                      ButtonCase{250, 479, 0}, ButtonCase{320, 240, 0}, ButtonCase{320, 0, 0}),
    [](const auto& p) { return "X" + std::to_string(p.param.x) + "Y" + std::to_string(p.param.y); });

TEST(LabelOfButton, TwelveLabelsInOrderAndQuitForTheUnlabelledBoxes) {
  // The blanks belong to the labels: DispatchCommand compares whole strings, so a label trimmed or
  // padded differently would no longer start its command.
  const std::vector<std::string> expected = {" TRIGG", " START", "  LOAD", "  SAVE",
                                             "    UP", "   DOWN", "  ZEIT", "  EICH.",
                                             " RAST+", " RAST-", "  DIR  ", " QUIT "};
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(LabelOfButton(n), expected[n - 1]) << n;
  // Boxes 13 to 20 carry the same label as box 12, which is why a click on an unlabelled box ends
  // the program in EndTest.
  for (int n = 13; n <= 20; ++n) EXPECT_EQ(LabelOfButton(n), " QUIT ") << n;
}

struct DispatchCase {
  const char* what;
  const char* label;
  int16_t strideAfter;
  int32_t viewStartAfter;
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << '"' << c.label << '"'; }

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

// Only the command whose label matches byte for byte runs.
TEST_P(DispatchTest, MatchesLabelsByteForByte) {
  const DispatchCase c = GetParam();
  ScreenSession session;
  AnalyzerState& s = session.analyzer.state;
  // Stride 4 can be halved as well as doubled, and 20000 leaves room for a step of 8000 either
  // way, so no limit hides the effect of a command.
  s.stride = 4;
  s.viewStart = 20000;
  s.commandLabel = c.label;
  DispatchCommand(session.analyzer);
  EXPECT_EQ(s.stride, c.strideAfter);
  EXPECT_EQ(s.viewStart, c.viewStartAfter);
  // The dispatcher leaves the label in place; it is RedrawScreen that empties it.
  EXPECT_EQ(s.commandLabel, c.label);
}

// The stride commands double or halve 4 and keep the view start. Up and Down move by 2000 samples
// times the stride: 20000 + 2000 * 4 = 28000 and 20000 - 2000 * 4 = 12000. The other labels must
// leave 4 and 20000 as they were.
INSTANTIATE_TEST_SUITE_P(, DispatchTest,
                         ::testing::Values(DispatchCase{"RastPlus", " RAST+", 8, 20000},
                                           DispatchCase{"RastMinus", " RAST-", 2, 20000},
                                           DispatchCase{"Down", "   DOWN", 4, 28000},
                                           DispatchCase{"Up", "    UP", 4, 12000},
                                           DispatchCase{"ZeitDoesNothing", "  ZEIT", 4, 20000},
                                           DispatchCase{"TrailingBlank", " RAST+ ", 4, 20000},
                                           DispatchCase{"NoLeadingBlank", "RAST+", 4, 20000},
                                           DispatchCase{"OneBlankShort", "  DOWN", 4, 20000},
                                           DispatchCase{"LowerCase", " rast+", 4, 20000},
                                           DispatchCase{"NoLabel", " 8000", 4, 20000},
                                           DispatchCase{"Empty", "", 4, 20000}),
                         NameFrom<&DispatchCase::what>{});

TEST(DispatchStart, TakesAFreshCaptureOfTheStatusPort) {
  ScreenSession session;
  session.SetStatus(0xA0);
  session.analyzer.state.commandLabel = " START";
  DispatchCommand(session.analyzer);
  const uint8_t* image = session.analyzer.CaptureImage();
  EXPECT_EQ(image[15], 0);     // the note area before the first sample is not written
  EXPECT_EQ(image[16], 0xA0);  // the first sample
  // The 64896 samples fill the bytes 16 to 64911. This is the last of them, and the check below it
  // guards against a capture that writes one byte too many.
  EXPECT_EQ(image[16 + 64895], 0xA0);
  EXPECT_EQ(image[16 + 64896], 0);
}

// --- the loop on the headless host -------------------------------------------------------------

class MainLoopTest : public ::testing::Test {
 protected:
  // The limit is simulated time, not time on the clock. The longest script here, fifteen clicks in
  // NavigationTest, books its ESC at 300 + 15 * 400 = 6300 ms, well inside the 60 seconds.
  MainLoopTest() { session.host.deadlineNs = 60 * HeadlessHost::kSecond; }
  // Readout text of a row in the text colour 12.
  std::string Row(int row, int first, int last) const {
    return ScreenText(session.pc.screen, row, first, last, 12);
  }
  // Runs `action` on the machine at simulated time t (during whatever wait runs then).
  template <class F>
  void At(uint64_t t, F action) {
    // The action is copied into the booking, but what it captured by reference is not. Locals used
    // by a probe must outlive RunCycles, so tests declare them in their own scope before booking.
    session.host.At(t, [action] { action(); });
  }

  // The session has to stay the first member: the two references below are bound to parts of it,
  // and members are initialised in the order of their declaration.
  ScreenSession session;
  HeadlessHost& host = session.host;
  AnalyzerState& s = session.analyzer.state;
};

TEST_F(MainLoopTest, ReadoutsOfTheFirstTwoPasses) {
  session.SetStatus(0xA5);  // bits 7 and 5 high, the low nibble is not shown
  std::string row27, row28, firstRow29, secondRow29;
  // A pass takes about 110 ms, so 50 ms shows the first pass's readouts and 160 ms the second's.
  // In the first, row 29 still has an empty label and time 0; the pointer's position shows from
  // the second on.
  At(50 * kMs, [&] {
    row27 = Row(27, 65, 80);
    row28 = Row(28, 65, 80);
    firstRow29 = Row(29, 64, 80);
  });
  // The pointer rests at the centre: band 4, position 2,880, time 5,760.
  At(160 * kMs, [&] { secondRow29 = Row(29, 64, 80); });
  host.KeyAt(170 * kMs, kEsc);
  const ProgramExit end = session.RunCycles();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(row27, "R 1 S 0         ");
  EXPECT_EQ(row28, "Ma: 0  * 160    ");
  EXPECT_EQ(firstRow29, "* 0              ");
  EXPECT_EQ(secondRow29, " 5760* 5760      ");
  // Worked out: band (240 - 10) / 50 = 4, position 4 * 640 + 320 = 2880, times stride 1 and 2
  // microseconds. Off the buttons the label is this time itself, and behind the "*" stands its
  // difference to the marker time, here 0.
  EXPECT_EQ(s.cursorTime, 5760);
  EXPECT_EQ(session.redraws, 1);
}

struct LongMarkerCase {
  int32_t markerTime;
  uint8_t status;
  std::string row28;  // columns 65..80
};

// The fixture comes from MainLoopTest and the parameter from WithParamInterface. TestWithParam
// would not do here, as it brings in a second ::testing::Test base.
class LongMarkerTest : public MainLoopTest, public ::testing::WithParamInterface<LongMarkerCase> {};

// A long marker time (after a calibration at a slow pace, or the marker near the end of a capture)
// leaves less room for the live value: its blanks go first, then the value whole, never part of
// its digits; nothing of row 28 runs on into row 29 over the panel.
TEST_P(LongMarkerTest, RowTwentyEightEndsAtColumnEighty) {
  const LongMarkerCase c = GetParam();
  session.SetStatus(c.status);
  s.markerTime = c.markerTime;
  std::string row28, label;
  At(160 * kMs, [&] {
    row28 = Row(28, 65, 80);
    label = Row(29, 1, 13);
  });
  host.KeyAt(170 * kMs, kEsc);
  EXPECT_EQ(session.RunCycles().status, 0);
  EXPECT_EQ(row28, c.row28);
  EXPECT_EQ(label, "  DIR   QUIT ");
}

// The row has 16 cells, and "Ma: ", the marker time and "  *" come first. With 224000 they take
// 13, so "224" fits only without its blank. With 1234567 two cells are left: too few for 224,
// enough for " 0". With 123456789 none is left. The names include the port value because 224000
// and 1234567 appear twice and test names must be unique.
INSTANTIATE_TEST_SUITE_P(, LongMarkerTest,
                         ::testing::Values(LongMarkerCase{12345, 0xE0, "Ma: 12345  * 224"},
                                           LongMarkerCase{224000, 0xE0, "Ma: 224000  *224"},
                                           LongMarkerCase{224000, 0x10, "Ma: 224000  * 16"},
                                           LongMarkerCase{1234567, 0xE0, "Ma: 1234567  *  "},
                                           LongMarkerCase{1234567, 0x00, "Ma: 1234567  * 0"},
                                           LongMarkerCase{123456789, 0xE0, "Ma: 123456789  *"}),
                         [](const auto& p) { return "Marker" + std::to_string(p.param.markerTime) + "Port" +
                                                    std::to_string(p.param.status); });

// A port whose reads fail from a number of reads on: a failed read gives 0xFF, all lines high.
class FailingPort : public PortSourceBase<FailingPort> {
 public:
  explicit FailingPort(uint64_t goodReads) : goodReads_(goodReads) {}
  uint8_t ReadStatus() {
    // The count goes up after the comparison, so goodReads 1 lets exactly the first read succeed
    // and 0 lets none. Of 0x5F only the high nibble is shown: 0x50 = 80.
    if (reads_++ < goodReads_) return 0x5F;
    // The flag is not reset, so once a read has failed the port goes on reporting failure.
    failed_ = true;
    return 0xFF;
  }
  // The byte 0xFF alone could also be a true reading with all lines high; only this result tells
  // the caller that the read failed.
  Result<void> LastRead() const {
    if (!failed_) return {};
    return Failure{Operation::ReadPort, EIO, "Testport"};
  }
  std::string Name() const override { return "Testport"; }

 private:
  uint64_t goodReads_, reads_ = 0;
  bool failed_ = false;
};

// The two rows are those of the first and the second pass, probed at 50 and 160 ms.
struct FailingReadoutCase {
  const char* what;
  uint64_t goodReads;
  int32_t markerTime;
  std::string firstRow28, secondRow28;
};

class FailingReadoutTest : public MainLoopTest, public ::testing::WithParamInterface<FailingReadoutCase> {};

// While the reads fail the live state shows no value: not the 240 of the failed reads' fill, and
// no value of an earlier pass beside the "*".
TEST_P(FailingReadoutTest, ShowsNoValueWhileTheReadsFail) {
  const FailingReadoutCase c = GetParam();
  // The source has to be attached before the run so that the first pass already reads from it.
  // With goodReads 1 that pass uses up the good read and shows 80, and the second one meets the
  // failure.
  session.pc.ports.AttachStatusSource(0x379, std::make_unique<FailingPort>(c.goodReads));
  s.markerTime = c.markerTime;
  std::string first, second, label;
  At(50 * kMs, [&] { first = Row(28, 65, 80); });
  At(160 * kMs, [&] {
    second = Row(28, 65, 80);
    label = Row(29, 1, 13);
  });
  host.KeyAt(170 * kMs, kEsc);
  EXPECT_EQ(session.RunCycles().status, 0);
  EXPECT_EQ(first, c.firstRow28);
  EXPECT_EQ(second, c.secondRow28);
  EXPECT_EQ(label, "  DIR   QUIT ") << "nothing of row 28 runs over into the panel";
}

INSTANTIATE_TEST_SUITE_P(
    , FailingReadoutTest,
    ::testing::Values(FailingReadoutCase{"failing from the first read", 0, 0, "Ma: 0  *        ", "Ma: 0  *        "},
                      FailingReadoutCase{"failing after one pass", 1, 0, "Ma: 0  * 80     ", "Ma: 0  *        "},
                      FailingReadoutCase{"failing beside a long marker time", 1, 12345, "Ma: 12345  * 80 ",
                                         "Ma: 12345  *    "}),
    NameFrom<&FailingReadoutCase::what>{});

TEST_F(MainLoopTest, RowTwentyNineShowsTheButtonUnderThePointer) {
  // y 440 is the divider, which counts as the upper row, so x 425 gives button 425 / 50 + 1 = 9, "
  // RAST+".
  host.MoveAt(0, 425, 440);
  std::string row29;
  At(160 * kMs, [&] { row29 = Row(29, 64, 80); });
  host.KeyAt(170 * kMs, kEsc);
  session.RunCycles();
  // Band 8: ((8 x 640 + 425) x 1 + 0) x 2.
  EXPECT_EQ(row29, " RAST+* 11090    ");
}

// The time per sample is in picoseconds, while cursorTime and the label are in microseconds:
// 2000000 stands for 2 microseconds a sample.
struct CursorCase {
  int x, y;
  int16_t stride;
  int32_t viewStart;
  int64_t timePerSamplePs;
  int32_t cursorTime;
  const char* label;
};

void PrintTo(const CursorCase& c, std::ostream* os) {
  *os << "(" << c.x << ", " << c.y << ") stride " << c.stride << " view " << c.viewStart << " tps "
      << c.timePerSamplePs << " ps";
}

class CursorTimeTest : public MainLoopTest, public ::testing::WithParamInterface<CursorCase> {};

// The band rounds towards minus infinity; the times saturate at the ends of 32 bits.
TEST_P(CursorTimeTest, BandRoundsDownAndTimesSaturate) {
  const CursorCase c = GetParam();
  s.stride = c.stride;
  s.viewStart = c.viewStart;
  s.timePerSample = Duration::Picoseconds(c.timePerSamplePs);
  host.MoveAt(0, c.x, c.y);
  int32_t cursorTime = 0;
  std::string label;
  // The probe reads the state during the second pass, when the pointer's position has been taken
  // over, and before ESC arrives at 160 ms.
  At(150 * kMs, [&] {
    cursorTime = s.cursorTime;
    label = s.commandLabel;
  });
  host.KeyAt(160 * kMs, kEsc);
  EXPECT_EQ(session.RunCycles().status, 0);
  EXPECT_EQ(cursorTime, c.cursorTime);
  EXPECT_EQ(label, c.label);
  EXPECT_EQ(s.markerSlot, 16);  // moving the pointer places no marker
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The time is ((band * 640 + x) * stride + view start) * time per sample, with band = (y - 10) /
// 50 rounded down. For (5, 409) with stride 2, view start 100 and 3 microseconds: band 7, position
// 4485, sample 9070, time 27210. At y 0 the band is -1, so x 0 gives -640 * 2 = -1280. Positive
// times are shown with a leading blank, where negative ones have their sign.
INSTANTIATE_TEST_SUITE_P(
    , CursorTimeTest,
    ::testing::Values(CursorCase{0, 0, 1, 0, 2000000, -1280, "-1280"},  // band -1 above the traces
                      CursorCase{300, 9, 1, 0, 2000000, -680, "-680"},
                      CursorCase{300, 10, 1, 0, 2000000, 600, " 600"},
                      CursorCase{639, 59, 1, 0, 2000000, 1278, " 1278"},
                      CursorCase{0, 60, 1, 0, 2000000, 1280, " 1280"},
                      CursorCase{5, 409, 2, 100, 3000000, 27210, " 27210"},
                      CursorCase{600, 410, 1, 0, 2000000, 11440, " 11440"},  // band 8, no button
                      CursorCase{600, 479, 1, 0, 2000000, 12720, " 12720"},  // band 9
                      CursorCase{320, 420, 1, 0, 2000000, 10880, "  ZEIT"},
                      CursorCase{639, 409, 16384, 0, 1000000, 83869696, " 83869696"},
                      CursorCase{639, 479, 16384, 65000, 1000000000000, kMax, " 2147483647"},
                      CursorCase{0, 0, 16384, 0, 1000000000000, kMin, "-2147483648"},
                      CursorCase{0, 0, 1, 0, 10200000000, -6528000, "-6528000"},
                      // A measured time per sample: the readout is the precise product, rounded
                      // to whole microseconds (ties to even) only for the screen.
                      CursorCase{300, 10, 1, 0, 1370000, 411, " 411"},
                      CursorCase{1, 10, 1, 0, 1370000, 1, " 1"},
                      CursorCase{1, 10, 1, 0, 1500000, 2, " 2"},
                      CursorCase{3, 10, 1, 0, 1500000, 4, " 4"},
                      CursorCase{639, 409, 16384, 0, 1371700, 115044062, " 115044062"}),
    // "3_1278": the case's index and the readout it shows.
    NumberedFrom<&CursorCase::label>{});

// The difference shown is the pointer's time minus markerTime.
struct DifferenceCase {
  const char* what;
  int32_t markerTime;
  int y;
  const char* shown;
};

void PrintTo(const DifferenceCase& c, std::ostream* os) { *os << "marker " << c.markerTime; }

class DifferenceTest : public MainLoopTest, public ::testing::WithParamInterface<DifferenceCase> {};

TEST_P(DifferenceTest, DifferenceIsShownInFull) {
  const DifferenceCase c = GetParam();
  // The pointer off the buttons and times held at the ends of the 32-bit range.
  s.stride = 16384;
  s.viewStart = 0;
  // At one second a sample and stride 16384 both positions leave the 32-bit range: y 479 is band 9
  // and saturates at the greatest value, y 0 is band -1 with position -40 and saturates at the
  // least.
  s.timePerSample = Duration::Seconds(1);
  s.markerTime = c.markerTime;
  host.MoveAt(0, 600, c.y);
  std::string row29;
  At(160 * kMs, [&] { row29 = Row(29, 1, 12); });
  host.KeyAt(170 * kMs, kEsc);
  session.RunCycles();
  // Label and difference do not fit behind column 64: the console moves the difference to the
  // start of row 29.
  EXPECT_EQ(row29, c.shown);
}

// 2147483647 - (-2147483648) = 4294967295 does not fit in 32 bits, so the subtraction has to be
// done in a wider type. In 32 bits it would wrap round to -1.
INSTANTIATE_TEST_SUITE_P(, DifferenceTest,
                         ::testing::Values(DifferenceCase{"MarkerAtTheLeast", kMin, 479, " 4294967295 "},
                                           DifferenceCase{"MarkerAtTheGreatest", kMax, 0, "-4294967295 "}),
                         NameFrom<&DifferenceCase::what>{});

struct RedrawOnlyCase {
  const char* name;
  int x, y;
};

void PrintTo(const RedrawOnlyCase& c, std::ostream* os) { *os << c.name; }

class RedrawOnlyTest : public MainLoopTest, public ::testing::WithParamInterface<RedrawOnlyCase> {};

TEST_P(RedrawOnlyTest, ClickOnlyRedraws) {
  const RedrawOnlyCase c = GetParam();
  // These values differ from the starting ones (stride 1, view start 0, marker slot 16, marker
  // time 0), so a click that reset the state would be noticed too.
  s.stride = 4;
  s.viewStart = 1000;
  s.markerSlot = 33;
  s.markerTime = 77;
  host.ClickAt(300 * kMs, c.x, c.y);
  int redrawsAfterClick = 0;
  bool pointerShown = false;
  // The probe runs before ESC, so the second redraw it counts, after the one at the start, is the
  // click's. As EndTest shows, a click that ends the program leaves the pointer hidden; here it
  // has to be visible again.
  At(700 * kMs, [&] {
    redrawsAfterClick = session.redraws;
    pointerShown = session.pc.mouse.PointerShown();
  });
  host.KeyAt(800 * kMs, kEsc);
  EXPECT_EQ(session.RunCycles().status, 0);
  EXPECT_EQ(redrawsAfterClick, 2);
  EXPECT_TRUE(pointerShown);
  EXPECT_EQ(s.stride, 4);
  EXPECT_EQ(s.viewStart, 1000);
  EXPECT_EQ(s.markerSlot, 33);
  EXPECT_EQ(s.markerTime, 77);
}

INSTANTIATE_TEST_SUITE_P(, RedrawOnlyTest,
                         ::testing::Values(RedrawOnlyCase{"Zeit", 320, 420},
                                           RedrawOnlyCase{"ZeitOnTheDivider", 349, 440},
                                           RedrawOnlyCase{"ReadoutArea", 520, 420},
                                           RedrawOnlyCase{"ReadoutAreaLowerRow", 600, 460},
                                           RedrawOnlyCase{"TitleArea", 320, 5},
                                           RedrawOnlyCase{"BelowThePanel", 320, 475},
                                           RedrawOnlyCase{"BottomRightCorner", 639, 479}),
                         NameFrom<&RedrawOnlyCase::name>{});

// The slot is the position on the screen, band * 640 + x, without stride or view start. The time
// is that of the sample under it: (slot * stride + view start) * time per sample.
struct MarkerCase {
  const char* name;
  int x, y;
  uint16_t buttons;
  int32_t markerSlot;  // expected
  int32_t markerTime;  // expected
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class MarkerTest : public MainLoopTest, public ::testing::WithParamInterface<MarkerCase> {};

// Any button in the trace area places the marker.
TEST_P(MarkerTest, AnyButtonOnTheTracesPlacesIt) {
  const MarkerCase c = GetParam();
  s.stride = 4;
  s.viewStart = 1000;
  s.timePerSample = Duration::Microseconds(3);
  // The button is down for only 2 ms, far less than a pass of about 110 ms, and the press must
  // still be noticed.
  host.PressAt(300 * kMs, c.x, c.y, c.buttons);
  host.ReleaseAt(302 * kMs);
  std::string row28;
  uint8_t markerPixel = 0;
  At(700 * kMs, [&] { row28 = Row(28, 65, 80); });
  host.KeyAt(800 * kMs, kEsc);
  EXPECT_EQ(session.RunCycles().status, 0);
  EXPECT_EQ(session.redraws, 2);
  EXPECT_EQ(s.markerSlot, c.markerSlot);
  EXPECT_EQ(s.markerTime, c.markerTime);
  // Only "Ma: ", the digits and one blank are compared; the live port value behind them is not the
  // subject here.
  EXPECT_EQ(row28.substr(0, 4 + std::to_string(c.markerTime).size() + 1),
            "Ma: " + std::to_string(c.markerTime) + " ");
  // The redraw after the click drew the line at the new slot.
  const int mx = c.markerSlot % 640, my = 50 * (c.markerSlot / 640 + 1);
  // Slot 1380 is band 2, x 100, with its baseline at y 150, so the pixel checked is (100, 119). It
  // lies 31 rows above the baseline.
  markerPixel = session.pc.screen.Pixel(mx, my - 31);
  EXPECT_EQ(markerPixel, 7);
}

// (100, 110) is band 2, so the slot is 2 * 640 + 100 = 1380 and the time (1380 * 4 + 1000) * 3 =
// 19560. The trace area runs from y 10 to 409; one row beyond either end the marker keeps its
// starting slot 16 and time 0.
INSTANTIATE_TEST_SUITE_P(
    , MarkerTest,
    ::testing::Values(MarkerCase{"Band2", 100, 110, 1, 1380, (1380 * 4 + 1000) * 3},
                      MarkerCase{"RightButton", 100, 110, 2, 1380, (1380 * 4 + 1000) * 3},
                      MarkerCase{"TopRowOfTheTraceArea", 5, 10, 1, 5, (5 * 4 + 1000) * 3},
                      MarkerCase{"LastRowOfTheTraceArea", 639, 409, 1, 5119, (5119 * 4 + 1000) * 3},
                      MarkerCase{"TitleAreaLeavesIt", 100, 9, 1, 16, 0},
                      MarkerCase{"PanelLeavesIt", 320, 410, 1, 16, 0}),
    NameFrom<&MarkerCase::name>{});

struct EndCase {
  const char* name;
  int x, y;  // -1: ESC instead of a click
  bool pointerShownAtEnd;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndTest : public MainLoopTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTest, EndsWithStatusZero) {
  const EndCase c = GetParam();
  if (c.x < 0) host.KeyAt(300 * kMs, kEsc);
  else host.ClickAt(300 * kMs, c.x, c.y);
  const ProgramExit end = session.RunCycles();
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(end.terminalText.empty());
  // The one redraw is that of the start: a click that ends the program does not draw the screen
  // again.
  EXPECT_EQ(session.redraws, 1);
  EXPECT_EQ(session.pc.mouse.PointerShown(), c.pointerShownAtEnd);
  // The input at 300 ms falls into the pass that ends at about 330 ms. The bound leaves room for
  // one more pass, to about 440 ms, and no further.
  EXPECT_LT(host.NowNs(), 450 * kMs);
}

INSTANTIATE_TEST_SUITE_P(, EndTest,
                         ::testing::Values(EndCase{"Escape", -1, -1, true},
                                           EndCase{"Quit", 75, 455, false},
                                           EndCase{"FirstUnlabelledBox", 100, 441, false},
                                           EndCase{"MiddleUnlabelledBox", 300, 460, false},
                                           EndCase{"LastUnlabelledBox", 499, 470, false}),
                         NameFrom<&EndCase::name>{});

TEST_F(MainLoopTest, LongPressActsAtItsPressPositionAfterTheRelease) {
  host.PressAt(300 * kMs, 425, 425);  // " RAST+"
  host.MoveAt(400 * kMs, 100, 110);   // dragged into the trace area while held
  int16_t strideWhileHeld = 0;
  int redrawsWhileHeld = 0;
  // While the button is held nothing may happen yet: the stride is still 1 and only the first
  // redraw has run. Acting at the release position instead would later move the marker and leave
  // the stride alone.
  At(900 * kMs, [&] {
    strideWhileHeld = s.stride;
    redrawsWhileHeld = session.redraws;
  });
  host.ReleaseAt(1000 * kMs);
  host.KeyAt(1500 * kMs, kEsc);
  EXPECT_EQ(session.RunCycles().status, 0);
  EXPECT_EQ(strideWhileHeld, 1);
  EXPECT_EQ(redrawsWhileHeld, 1);
  EXPECT_EQ(s.stride, 2);
  EXPECT_EQ(s.markerSlot, 16);
  EXPECT_EQ(session.redraws, 2);
}

TEST_F(MainLoopTest, LongPressInTheTracesReleasedOverQuitOnlyPlacesTheMarker) {
  host.PressAt(300 * kMs, 100, 110);
  host.MoveAt(400 * kMs, 75, 455);
  host.ReleaseAt(1000 * kMs);
  host.KeyAt(1500 * kMs, kEsc);
  EXPECT_EQ(session.RunCycles().status, 0);
  EXPECT_EQ(s.markerSlot, 1380);
  // The second redraw shows that the release over QUIT was not taken as a click there, since
  // quitting does not redraw.
  EXPECT_EQ(session.redraws, 2);
}

TEST_F(MainLoopTest, OneKeyIsTakenPerPass) {
  host.TypeAt(50 * kMs, "ab");
  host.KeyAt(50 * kMs, Key{0, 27});         // no character code: not ESC even with scan code 27
  host.KeyAt(50 * kMs, Key{0, ScanCode::kLeft});
  host.KeyAt(50 * kMs, kEsc);
  std::vector<size_t> pending;
  // The probes at 150, 260, 370 and 480 ms each fall between two pass ends, so every count is
  // taken after one more key has gone.
  for (uint64_t t = 150; t <= 480; t += 110) {
    At(t * kMs, [&] { pending.push_back(session.pc.keyboard.Pending()); });
  }
  EXPECT_EQ(session.RunCycles().status, 0);
  // Five keys; the passes end at about 110, 220, 330, 440 and 550 ms, each taking one.
  EXPECT_EQ(pending, (std::vector<size_t>{4, 3, 2, 1}));
  EXPECT_EQ(session.pc.keyboard.Pending(), 0u);
  // ESC is fifth in the queue and takes effect only in the fifth pass. An end before 540 ms would
  // mean that a pass took more than one key or that an earlier key was read as ESC.
  EXPECT_GT(host.NowNs(), 540 * kMs);
}

// --- navigation by clicks -------------------------------------------------------------------

struct Step {
  int16_t stride;
  int32_t viewStart;
};

struct NavigationCase {
  const char* name;
  int16_t stride;
  int32_t viewStart;
  std::vector<int> buttons;  // x of the button centre in the upper row
  std::vector<Step> after;   // state after each click's redraw
};

// By x / 50 + 1 these are the buttons 5, 6, 9 and 10; all clicks go to y 425 in the upper row.
constexpr int kUp = 225, kDown = 275, kRastPlus = 425, kRastMinus = 475;

void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name; }

class NavigationTest : public MainLoopTest, public ::testing::WithParamInterface<NavigationCase> {};

// Clicks move the view, and the readout shows it.
TEST_P(NavigationTest, ClicksMoveViewAndReadout) {
  const NavigationCase& c = GetParam();
  s.stride = c.stride;
  s.viewStart = c.viewStart;
  std::vector<Step> seen;
  std::vector<std::string> readouts;
  std::vector<std::string> markerReadouts;
  uint64_t t = 300 * kMs;
  // Clicks are 400 ms apart and each is probed 350 ms later, so its redraw and new readouts are
  // done before the next one comes. After the loop t lies 400 ms past the last click, which puts
  // ESC behind the last probe: with two clicks, 1100 ms after 1050 ms.
  for (const int x : c.buttons) {
    host.ClickAt(t, x, 425);
    // Then away to the first trace position, where the time stays short: a long label and time
    // would scroll the readouts away (the console's line rule).
    host.MoveAt(t + kMs, 0, 10);
    At(t + 350 * kMs, [&] {
      seen.push_back({s.stride, s.viewStart});
      readouts.push_back(Row(27, 65, 80));
      markerReadouts.push_back(Row(28, 65, 70));
    });
    t += 400 * kMs;
  }
  host.KeyAt(t, kEsc);
  EXPECT_EQ(session.RunCycles().status, 0);
  // The sizes have to agree before the loop below indexes c.after; ASSERT stops the test here
  // where EXPECT would go on.
  ASSERT_EQ(seen.size(), c.after.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].stride, c.after[i].stride) << "after click " << i + 1;
    EXPECT_EQ(seen[i].viewStart, c.after[i].viewStart) << "after click " << i + 1;
    std::string want = "R " + std::to_string(c.after[i].stride) + " S " +
                       std::to_string(c.after[i].viewStart) + " ";
    // The rest of the row must be blank, so digits left over from a longer value would fail. The
    // longest readout here, "R 16384 S 63000 ", fills the 16 columns exactly.
    want.resize(16, ' ');
    EXPECT_EQ(readouts[i], want) << "after click " << i + 1;
    EXPECT_EQ(markerReadouts[i], "Ma: 0 ") << "after click " << i + 1;
  }
  EXPECT_EQ(s.markerSlot, 16);
  EXPECT_EQ(s.markerTime, 0);
}

// Fourteen doublings lead from 1 to 16384. The next would be 32768, which int16_t cannot hold, so
// the fifteenth click has to leave the stride as it is.
std::vector<Step> Doublings() {
  std::vector<Step> steps;
  for (int k = 1; k <= 14; ++k) steps.push_back({static_cast<int16_t>(1 << k), 0});
  steps.push_back({16384, 0});
  return steps;
}

// Down adds 2000 * stride, but a step that would go too far lands on 63000: 64000 goes to 63000
// rather than 66000, while 63000 still goes to 65000. That is why repeated clicks at the end
// alternate, and why one click at stride 16384 gives 63000. Up stops at 0, as 1500 - 2000 would be
// negative, and the stride does not go below 1.
INSTANTIATE_TEST_SUITE_P(
    , NavigationTest,
    ::testing::Values(
        NavigationCase{"DownToTheEndAlternates", 1, 60000, {kDown, kDown, kDown, kDown, kDown},
                       {{1, 62000}, {1, 64000}, {1, 63000}, {1, 65000}, {1, 63000}}},
        NavigationCase{"DownFromZero", 1, 0, {kDown, kDown}, {{1, 2000}, {1, 4000}}},
        NavigationCase{"RastPlusFifteenTimes", 1, 0, std::vector<int>(15, kRastPlus), Doublings()},
        NavigationCase{"RastMinusDownToOne", 2, 0, {kRastMinus, kRastMinus}, {{1, 0}, {1, 0}}},
        NavigationCase{"DownThenUpReturns", 1, 10000, {kDown, kUp}, {{1, 12000}, {1, 10000}}},
        NavigationCase{"UpBelowZeroClampsThenDown", 1, 1500, {kUp, kDown}, {{1, 0}, {1, 2000}}},
        NavigationCase{"DownAtTheLargestStride", 16384, 0, {kDown}, {{16384, 63000}}},
        NavigationCase{"ZoomKeepsTheViewStart", 1, 5000, {kRastPlus, kRastMinus},
                       {{2, 5000}, {1, 5000}}}),
    NameFrom<&NavigationCase::name>{});

}  // namespace
