/*
 * Runs the program's command line inside the test process, with string streams in place of the
 * standard ones and a temporary directory for the files. Recordings are built byte by byte from a
 * known image, converted through Run, and the file that results is compared with a dump made
 * directly from the same image. The $date block is cut from both sides first, as it differs from
 * run to run. Other tests check the start of the window, the help texts, the notes about short
 * recordings, and the status and message of each refused call. Run clears the captured output, but
 * files stay until the test ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/recording_format.h"
#include "app/command_line.h"
#include "support/vcd_dump.h"
#include "analyzer/analyzer.h"
#include "core/version.h"
#include "support/temp_directory.h"

namespace {

namespace fs = std::filesystem;

// A recording as the analyser saves it: 0xFD, segment word, offset word 0, length word, the image,
// the end byte 0x1A.
std::vector<uint8_t> RecordingBytes(const std::vector<uint8_t>& image, uint16_t length = 65000) {
  // The vector starts as zeros, so the offset word in bytes 3 and 4 needs no assignment. The
  // length field is independent of the image size: tests pass a smaller length to get a whole file
  // whose header claims less than it holds.
  std::vector<uint8_t> file(kRecordingHeaderBytes + image.size() + 1);
  file[0] = 0xFD;
  file[1] = 0x34;  // segment 0x1234: loading ignores it
  file[2] = 0x12;
  // The low byte comes first: 65000 is 0xFDE8, so byte 5 is 0xE8 and byte 6 is 0xFD.
  file[5] = static_cast<uint8_t>(length & 0xFF);
  file[6] = static_cast<uint8_t>(length >> 8);
  std::copy(image.begin(), image.end(), file.begin() + kRecordingHeaderBytes);
  file.back() = 0x1A;
  return file;
}

// The upper four bits step through all 16 patterns, each held for 97 samples: samples 0 to 96 are
// 0x00, sample 97 is 0x10, and after 16 * 97 = 1552 samples the pattern starts again. The lower
// four bits and the bytes outside the sample area stay 0.
std::vector<uint8_t> TestImage() {
  std::vector<uint8_t> image(kCaptureImageBytes, 0);
  for (uint32_t i = 0; i < kSampleCount; ++i)
    image[kFirstSampleOffset + i] = static_cast<uint8_t>(((i / 97) % 16) << 4);
  return image;
}

// The dump without its $date block, which holds the time of the conversion.
// The dump of an image's samples as given, `period` apart.
std::string VcdOf(const std::vector<uint8_t>& image, Duration period) {
  // Takes the samples straight from the image, without a recording file or the command line, so
  // that a mistake in loading or in the handling of options shows up as a difference.
  Capture c;
  c.samples = StatusSamples(image.data() + kFirstSampleOffset, kSampleCount);
  c.timeLine = TimeLine::Periodic(kSampleCount, period);
  return WriteVcd(c, {});
}

// Drops everything up to and including the first "$end" line; 5 is the length of "$end" with its
// line break. This relies on $date being the first block of the dump. A text without such a line
// comes back whole, so an empty or broken output still differs from the expected dump.
std::string WithoutDate(const std::string& vcd) {
  const size_t end = vcd.find("$end\n");
  return end == std::string::npos ? vcd : vcd.substr(end + 5);
}

// gtest builds a new fixture for each test, so directory and streams are never carried from one
// test to the next. Within a test, files written by one run are still there for the following
// runs.
class VcdCommandLine : public ::testing::Test {
 protected:
  // The name with its directory, as it is both passed as an argument and expected back in the
  // messages.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Binary mode keeps the bytes as given, with no translation of line breaks. The stream is a
  // temporary that closes at the end of the statement, so the file is complete before a following
  // Run opens it.
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A file that does not exist reads as an empty string, so a conversion that wrote nothing fails
  // in the comparison that follows.
  std::string Contents(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Runs the command line with `args` after the program name; keeps what it printed.
  std::optional<int> Run(std::vector<std::string> args) {
    // The list is taken by value because the program name is put in front, where a real argv has
    // it.
    args.insert(args.begin(), "lptanalyzer");
    // These pointers refer to the strings in args, so they may be collected only after the
    // insertion above, and args must not change until the call returns. The array has no closing
    // null pointer; the count passed along is its only end.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    // Emptied before each call so that a check sees the output of the latest run alone.
    out_.str("");
    err_.str("");
    // An empty result is not equal to any number, so a comparison with 0 also fails if the call
    // asks for the window to start instead of doing a job.
    return RunCommandLine(static_cast<int>(argv.size()), argv.data(), out_, err_);
  }
  // A directory of this test's own (and the current one), so that runs side by side never meet.
  TempDirectory temp_;
  // Must stay below temp_: members are initialised in the order of their declaration, and this one
  // reads the path of temp_.
  const fs::path dir_ = temp_.path();
  std::ostringstream out_, err_;
};

TEST_F(VcdCommandLine, WithoutArgumentsTheAnalyserStarts) {
  const char* argv[] = {"lptanalyzer", nullptr};
  std::ostringstream out, err;
  WindowOptions window;
  // An empty result stands for "no job was done here, start the window"; a number would be the
  // exit status of a finished job.
  EXPECT_FALSE(RunCommandLine(1, argv, out, err, &window).has_value());
  EXPECT_EQ(out.str() + err.str(), "");
  EXPECT_FALSE(window.port.has_value()) << "LPTANALYZER_PORT chooses";
}

// --port chooses the window's source as it chooses a capture's, in both spellings.
TEST_F(VcdCommandLine, WithPortTheAnalyserStartsOnThatSource) {
  const struct {
    std::vector<const char*> argv;
    const char* port;
  } cases[] = {
      {{"lptanalyzer", "--port", "sim:20us"}, "sim:20us"},
      {{"lptanalyzer", "--port=/dev/parport1"}, "/dev/parport1"},
      {{"lptanalyzer", "--port", "io:0x379"}, "io:0x379"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    WindowOptions window;
    EXPECT_FALSE(RunCommandLine(static_cast<int>(c.argv.size()), c.argv.data(), out, err, &window).has_value()) << c.port;
    EXPECT_EQ(out.str() + err.str(), "") << c.port;
    // The fallback text makes a port that was not set appear as a readable mismatch.
    EXPECT_EQ(window.port.value_or("(none)"), c.port);
  }
}

TEST_F(VcdCommandLine, HelpAndVersionPrintGermanTextsInUtf8) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.str().find("Aufruf:"), std::string::npos);
  EXPECT_NE(out_.str().find("lptanalyzer --vcd AUFZEICHNUNG [AUSGABE] [--period ZEIT | --period-us N]"), std::string::npos);
  // The two bytes C3 BC are ü in UTF-8. The escape ends before the r, as r is no hexadecimal
  // digit.
  EXPECT_NE(out_.str().find("f\xC3\xBCr"), std::string::npos) << "ü as UTF-8";
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Run({"--version"}), 0);
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix. The space after the version keeps a longer version number that merely begins the same
  // from passing.
  EXPECT_EQ(out_.str().rfind("lptanalyzer " + std::string(ProgramVersion()) + " ", 0), 0u) << out_.str();
  EXPECT_NE(out_.str().find("f\xC3\xBCr"), std::string::npos);
}

// With nothing but the recording named, the output stands beside it with .vcd in place of .log,
// and the samples are 2 µs apart.
TEST_F(VcdCommandLine, ConvertsToTheRecordingsNameWithVcdAndTheStartPeriod) {
  const std::vector<uint8_t> image = TestImage();
  WriteFile("capture.log", RecordingBytes(image));
  EXPECT_EQ(Run({"--vcd", Path("capture.log")}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  // The count as --capture gives it, with a dot between the thousands.
  EXPECT_EQ(out_.str(), Path("capture.vcd") + " geschrieben: 64.896 Abtastwerte, 2 µs je Abtastwert\n");
  EXPECT_EQ(WithoutDate(Contents("capture.vcd")), WithoutDate(VcdOf(image, Duration::Microseconds(2))));
}

TEST_F(VcdCommandLine, NamedOutputAndPeriodInEitherFormAndPlace) {
  const std::vector<uint8_t> image = TestImage();
  // The extension is replaced whatever its case: without a named output, REC.LOG becomes REC.vcd.
  WriteFile("REC.LOG", RecordingBytes(image));
  struct Case {
    std::vector<std::string> args;
    std::string output;
    // Different spellings must give the same period: 1.37us and 1370ns are both 1370 ns, and 0.5ms
    // is 500 µs.
    Duration period;
    const char* unit;  // the time scale the period needs
  } cases[] = {
      {{"--vcd", Path("REC.LOG"), Path("a.vcd"), "--period-us", "5"}, "a.vcd", Duration::Microseconds(5), "1 us"},
      {{"--vcd", "--period-us=1000000", Path("REC.LOG"), Path("b.vcd")}, "b.vcd", Duration::Seconds(1), "1 s"},
      {{"--vcd", Path("REC.LOG"), "--period-us", "1"}, "REC.vcd", Duration::Microseconds(1), "1 us"},
      {{"--vcd", Path("REC.LOG"), Path("c.vcd"), "--period", "1.37us"}, "c.vcd", Duration::Nanoseconds(1370), "100 ns"},
      {{"--vcd", "--period=1370ns", Path("REC.LOG"), Path("d.vcd")}, "d.vcd", Duration::Nanoseconds(1370), "100 ns"},
      {{"--vcd", Path("REC.LOG"), Path("e.vcd"), "--period", "0.5ms"}, "e.vcd", Duration::Microseconds(500), "100 us"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 0) << c.output << ": " << err_.str();
    const std::string vcd = Contents(c.output);
    EXPECT_EQ(WithoutDate(vcd), WithoutDate(VcdOf(image, c.period))) << c.output;
    // The expected dump comes from WriteVcd as well, so the unit is also looked up in the text
    // itself.
    EXPECT_NE(vcd.find("$timescale " + std::string(c.unit) + " $end"), std::string::npos) << c.output;
  }
}

TEST_F(VcdCommandLine, ExistingOutputIsReplacedAndAShortRecordingConvertsWhatItHolds) {
  std::vector<uint8_t> image = TestImage();
  // Length field 100: only image bytes 0..99 are loaded, the rest is as after start-up (zero).
  WriteFile("short.log", RecordingBytes(image, 100));
  // The old file is filled with 200000 x. If it were overwritten without being cut off, x would
  // remain behind a shorter dump and the comparison below would fail.
  WriteFile("short.vcd", std::vector<uint8_t>(200000, 'x'));
  EXPECT_EQ(Run({"--vcd", Path("short.log")}), 0) << err_.str();
  // Brings the expected image to the state after loading: bytes 0 to 99 from the file, zeros from
  // there on.
  std::fill(image.begin() + 100, image.end(), 0);
  EXPECT_EQ(WithoutDate(Contents("short.vcd")), WithoutDate(VcdOf(image, Duration::Microseconds(2))));
  EXPECT_EQ(err_.str().find("kürzer"), std::string::npos) << "it holds what its length field says";
}

// A whole file whose length field reaches only part of the sample area (or none of it, as 0 or 1
// do: samples start at image byte 16) says how many samples it gave; the rest are zero.
TEST_F(VcdCommandLine, ALengthFieldShortOfTheSamplesIsToldWithTheSamplesItGave) {
  const struct {
    const char* name;
    // Samples given are the length minus the 16 bytes in front of them, and never less than 0: 100
    // gives 84, 64911 gives 64895, and 64912 = 16 + 64896 gives all of them, so no note is
    // expected.
    uint16_t length;
    const char* line;  // after the file's name; "" for none
  } cases[] = {
      {"zero.log", 0, ": laut Kopf nur 0 Bytes lang, 0 von 64.896 Abtastwerten in der Datei; die übrigen sind 0"},
      {"one.log", 1, ": laut Kopf nur 1 Byte lang, 0 von 64.896 Abtastwerten in der Datei; die übrigen sind 0"},
      {"note.log", 16, ": laut Kopf nur 16 Bytes lang, 0 von 64.896 Abtastwerten in der Datei; die übrigen sind 0"},
      {"hundred.log", 100, ": laut Kopf nur 100 Bytes lang, 84 von 64.896 Abtastwerten in der Datei; die übrigen sind 0"},
      {"lastone.log", 64911, ": laut Kopf nur 64.911 Bytes lang, 64.895 von 64.896 Abtastwerten in der Datei; die übrigen sind 0"},
      {"samples.log", 64912, ""},  // every sample: only bytes past the sample area are left out
  };
  for (const auto& c : cases) {
    // Built anew for each row because the end of it is overwritten with zeros below.
    std::vector<uint8_t> image = TestImage();
    WriteFile(c.name, RecordingBytes(image, c.length));
    // The note about missing samples is no error: the status stays 0 and the dump is written.
    EXPECT_EQ(Run({"--vcd", Path(c.name)}), 0) << c.name << ": " << err_.str();
    // Compares only the first line of the error output. Without a line break the whole text is
    // taken, so for a row with an empty note the output has to be empty.
    EXPECT_EQ(err_.str().substr(0, err_.str().find('\n')), *c.line ? "lptanalyzer: " + Path(c.name) + c.line : "")
        << c.name;
    std::fill(image.begin() + c.length, image.end(), 0);
    // Swaps the last four characters, .log for .vcd, to get the name the program chooses: zero.log
    // becomes zero.vcd.
    const std::string output = std::string(c.name).replace(std::string(c.name).size() - 4, 4, ".vcd");
    EXPECT_EQ(WithoutDate(Contents(output)), WithoutDate(VcdOf(image, Duration::Microseconds(2)))) << c.name;
  }
}

// A recording shorter than its length field is converted as LOAD reads it (the rest of the image
// as after start-up), with one line that says how many bytes it held.
TEST_F(VcdCommandLine, ARecordingShorterThanItsLengthFieldIsConvertedWithAWord) {
  const std::vector<uint8_t> whole = RecordingBytes(TestImage());
  WriteFile("header.log", std::vector<uint8_t>(whole.begin(), whole.begin() + 7));
  // 7 header bytes and 32496 bytes of the image. The expected total of 65.007 is the header plus
  // the 65000 bytes of the length field; the end byte is not counted.
  WriteFile("half.log", std::vector<uint8_t>(whole.begin(), whole.begin() + 32503));
  const struct {
    const char* name;
    const char* line;
    // Bytes of the image, not samples. In half.log the first 16 of the 32496 lie before the sample
    // area, so 32480 samples come from the file.
    size_t heldImageBytes;
  } cases[] = {{"header.log", ": kürzer als sein Kopf angibt, 7 von 65.007 Bytes; die fehlenden Abtastwerte sind 0", 0},
               {"half.log", ": kürzer als sein Kopf angibt, 32.503 von 65.007 Bytes; die fehlenden Abtastwerte sind 0",
                32496}};
  for (const auto& c : cases) {
    EXPECT_EQ(Run({"--vcd", Path(c.name)}), 0) << c.name;
    EXPECT_EQ(err_.str().substr(0, err_.str().find('\n')), "lptanalyzer: " + Path(c.name) + c.line);
    std::vector<uint8_t> image = TestImage();
    std::fill(image.begin() + static_cast<long>(c.heldImageBytes), image.end(), 0);
    const std::string output = std::string(c.name).replace(std::string(c.name).size() - 4, 4, ".vcd");
    EXPECT_EQ(WithoutDate(Contents(output)), WithoutDate(VcdOf(image, Duration::Microseconds(2)))) << c.name;
  }
}

TEST_F(VcdCommandLine, BadInputIsNamedWithItsReasonAndAFailingStatus) {
  // A plain pointer to characters, which is why the rows make their left part a std::string before
  // adding it: two such pointers can't be joined with +.
  const char* kNoPeriod = " ist keine Zeit von 1ns bis 1s (Zahl mit Einheit ns, us oder ms, z. B. 1.37us)";
  WriteFile("good.log", RecordingBytes(TestImage()));
  std::vector<uint8_t> wrongMarker = RecordingBytes(TestImage());
  // Only the first byte differs from a valid recording, so the refusal can come from nothing but
  // the marker.
  wrongMarker[0] = 0xFC;
  WriteFile("wrong.log", wrongMarker);
  // Has the right marker but ends inside the 7 byte header. That is refused, whereas a file with a
  // complete header and no image is converted.
  WriteFile("tiny.log", {0xFD, 0x00, 0x00});
  WriteFile("empty.log", {});
  // Directories with the names of files: one stands where a recording is to be read, the other
  // where a dump is to be written.
  fs::create_directories(dir_ / "folder.log");
  fs::create_directories(dir_ / "taken.vcd");

  struct Case {
    std::vector<std::string> args;
    // 1 for a file that can't be read or written, 2 for a command line that is wrong in itself.
    int status;
    std::string message;  // the whole line, before the help hint
    // Checks that a refused call leaves no output behind. With too many names, even the first
    // output, a.vcd, must not appear, so all arguments have to be judged before a file is created.
    // The rows share one directory: a good.vcd made by mistake fails every later row that names
    // it.
    const char* unwritten;  // a file that must not have been made, or nullptr
  } cases[] = {
      {{"--vcd", Path("wrong.log")}, 1,
       Path("wrong.log") + ": ist keine Aufzeichnung (Kennbyte 0xFD, Kopf und Länge passen nicht)", "wrong.vcd"},
      {{"--vcd", Path("tiny.log")}, 1,
       Path("tiny.log") + ": ist keine Aufzeichnung (Kennbyte 0xFD, Kopf und Länge passen nicht)", "tiny.vcd"},
      {{"--vcd", Path("empty.log")}, 1,
       Path("empty.log") + ": ist keine Aufzeichnung (Kennbyte 0xFD, Kopf und Länge passen nicht)", "empty.vcd"},
      {{"--vcd", Path("missing.log")}, 1, Path("missing.log") + ": Datei nicht gefunden", "missing.vcd"},
      {{"--vcd", Path("folder.log")}, 1,
       Path("folder.log") + ": kann nicht gelesen werden: ist ein Verzeichnis", "folder.vcd"},
      {{"--vcd", Path("good.log"), Path("nodir/out.vcd")}, 1,
       Path("nodir/out.vcd") + ": kann nicht geschrieben werden: Verzeichnis nicht gefunden", nullptr},
      {{"--vcd", Path("good.log"), Path("taken.vcd")}, 1,
       Path("taken.vcd") + ": kann nicht geschrieben werden: ist ein Verzeichnis", nullptr},
      {{"--vcd", Path("good.log"), "--period-us", "0"}, 2,
       "--period-us: „0“ ist keine ganze Zahl von 1 bis 1.000.000", "good.vcd"},
      {{"--vcd", Path("good.log"), "--period-us", "1000001"}, 2,
       "--period-us: „1000001“ ist keine ganze Zahl von 1 bis 1.000.000", "good.vcd"},
      {{"--vcd", Path("good.log"), "--period-us=-3"}, 2,
       "--period-us: „-3“ ist keine ganze Zahl von 1 bis 1.000.000", "good.vcd"},
      {{"--vcd", Path("good.log"), "--period-us", "2us"}, 2,
       "--period-us: „2us“ ist keine ganze Zahl von 1 bis 1.000.000", "good.vcd"},
      {{"--vcd", Path("good.log"), "--period-us"}, 2, "--period-us: die Zahl fehlt", "good.vcd"},
      {{"--vcd", Path("good.log"), "--period"}, 2, "--period: die Zeit fehlt", "good.vcd"},
      {{"--vcd", Path("good.log"), "--period", "1.37"}, 2, std::string("--period: „1.37“") + kNoPeriod, "good.vcd"},
      {{"--vcd", Path("good.log"), "--period", "0us"}, 2, std::string("--period: „0us“") + kNoPeriod, "good.vcd"},
      {{"--vcd", Path("good.log"), "--period=2s"}, 2, std::string("--period: „2s“") + kNoPeriod, "good.vcd"},
      {{"--vcd", Path("good.log"), "--period", "-1us"}, 2, std::string("--period: „-1us“") + kNoPeriod, "good.vcd"},
      {{"--vcd", Path("good.log"), "--period", "1.3.7us"}, 2, std::string("--period: „1.3.7us“") + kNoPeriod, "good.vcd"},
      {{"--vcd", Path("good.log"), "--colour"}, 2, "unbekannte Option „--colour“", "good.vcd"},
      {{"--vcd", Path("good.log"), "--period", "1us", "--period-us", "3"}, 2,
       "--period und --period-us schließen einander aus", "good.vcd"},
      {{"--vcd", "--period-us=3", Path("good.log"), "--period=1us"}, 2, "--period und --period-us schließen einander aus",
       "good.vcd"},
      {{"--vcd", Path("good.log"), "--period", "1us", "--period", "2us"}, 2, "--period ist zweimal angegeben", "good.vcd"},
      {{"--vcd", Path("good.log"), "--vcd", Path("good.log")}, 2, "--vcd ist zweimal angegeben", "good.vcd"},
      {{"--vcd", Path("good.log"), "--capture"}, 2,
       "--capture ist ein Auftrag für sich, keine Option von --vcd (lptanalyzer --capture …)", "good.vcd"},
      {{"--vcd", Path("good.log"), "--period-us", "1", "--period-us=2"}, 2, "--period-us ist zweimal angegeben",
       "good.vcd"},
      {{"--vcd"}, 2, "--vcd: der Name der Aufzeichnung fehlt", nullptr},
      {{"--vcd", ""}, 2, "--vcd: der Name der Aufzeichnung ist leer", nullptr},
      {{"--vcd", Path("good.log"), ""}, 2, "--vcd: der Name der Ausgabe ist leer (Dateiname oder - für die Standardausgabe)",
       "good.vcd"},
      {{"--vcd", Path("good.log"), Path("a.vcd"), Path("b.vcd")}, 2,
       "--vcd: zu viele Dateinamen („" + Path("b.vcd") + "“)", "a.vcd"},
      {{"--frobnicate"}, 2, "unbekannte Option „--frobnicate“", nullptr},
      {{"--timeout", "5s", "--capture", "x.vcd"}, 2, "--timeout gehört zu --capture (lptanalyzer --capture AUSGABE --timeout …)",
       nullptr},
      {{"--quiet"}, 2, "--quiet gehört zu --capture (lptanalyzer --capture AUSGABE --quiet …)", nullptr},
      {{"--port=sim", "--capture", "x.vcd"}, 2, "--capture gehört an den Anfang (lptanalyzer --capture …)", "x.vcd"},
      {{"--port", "sim", "--vcd", Path("good.log")}, 2, "--vcd gehört an den Anfang (lptanalyzer --vcd …)", "good.vcd"},
      {{"--port", "sim", "--quiet"}, 2, "--quiet gehört zu --capture (lptanalyzer --capture AUSGABE --quiet …)", nullptr},
      {{"--port", "sim", "--port=sim:0"}, 2, "--port ist zweimal angegeben", nullptr},
      {{"--format", "log"}, 2, "--format: „log“ ist kein Format für F12 (vcd, csv oder sr)", nullptr},
      {{"--format=sr", "--format", "vcd"}, 2, "--format ist zweimal angegeben", nullptr},
      {{"--vcd", Path("good.log"), Path("x.sr"), "--timescale", "1us"}, 2,
       "--timescale gilt nur für eine VCD-Datei (.vcd), nicht für eine sigrok-Sitzung (.sr)", "x.sr"},
      {{"--port"}, 2, "--port: die Quelle fehlt", nullptr},
      {{"--port="}, 2, "--port: die Quelle fehlt", nullptr},
      {{"--port", "parport"}, 2,
       "--port: „parport“ ist keine Eingabequelle (möglich: sim, sim:TAKT von 0 bis 1s wie sim:1.37us, /dev/parportN, "
       "io:0xADRESSE)",
       nullptr},
      {{"--port", "sim:2s"}, 2, "--port: „sim:2s“: der Takt des Signalgenerators reicht von 0 bis 1s (z. B. sim:1.37us, sim:20us)",
       nullptr},
      {{"--port", "sim", "extra"}, 2, "unerwartetes Argument „extra“", nullptr},
      {{"--period-us", "3", "--vcd", Path("good.log")}, 2,
       "--period-us gehört zu --vcd (lptanalyzer --vcd AUFZEICHNUNG --period-us …)", "good.vcd"},
      {{Path("good.log")}, 2, "unerwartetes Argument „" + Path("good.log") + "“", "good.vcd"},
      {{"--help", "now"}, 2, "„--help“ erwartet keine weiteren Argumente", nullptr},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(Run(c.args), c.status) << shown;
    EXPECT_EQ(err_.str().substr(0, err_.str().find('\n')), "lptanalyzer: " + c.message) << shown;
    // Compares two truths, so it works both ways: the pointer to --help must appear with status 2
    // and must be absent with status 1.
    EXPECT_EQ(err_.str().find("Hilfe: lptanalyzer --help\n") != std::string::npos, c.status == 2) << shown;
    // Standard output can carry the dump itself when the output is -, so errors must go to the
    // error stream alone.
    EXPECT_EQ(out_.str(), "") << shown;
    if (c.unwritten) {
      EXPECT_FALSE(fs::exists(dir_ / c.unwritten)) << shown << c.unwritten;
    }
  }
}

}  // namespace
