/*
 * Checks how the arguments of a capture are parsed, with one table of command lines that must be
 * accepted and one of command lines that must be refused. Parse turns a list of strings into the
 * views the parser takes, and both tables go through it. For an accepted line the fields of the
 * returned options are compared; for a refused one the failure is turned into text and compared
 * whole. The arguments are those that follow --capture itself, so a --capture among them already
 * counts as the second. The rows share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/capture_options.h"
#include "core/failure_text.h"

namespace {

// The views borrow the characters of args, so args must live through the call. A braced list
// passed to Parse is gone at the end of the statement that calls it, while tests read the result
// afterwards: text kept in the options must not point into the arguments.
Result<CaptureOptions> Parse(const std::vector<std::string>& args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  return ParseCaptureOptions(views);
}

// With neither a limit nor --continuous, 64896 samples are expected. The format follows the
// extension whatever its case, is vcd for - and for a name without an extension, and --format wins
// over the extension: capture.txt is accepted once --format vcd is given.
TEST(CaptureOptions, WhatACommandLineAsksFor) {
  struct Case {
    std::vector<std::string> args;
    // Empty means that no sample limit may be set, which is not the same as 0; --time and
    // --continuous both lead there. The suffixes are decimal: 10k is 10000 and 100M is 100000000.
    std::optional<uint64_t> samples;
    // Times may have a fraction: 1.5min is 1.5 * 60 = 90 s.
    std::optional<Duration> time;
    bool continuous;
    // Takes the same suffixes as the sample count, so 2k is 2000; it is 0 when the option is
    // absent.
    uint64_t pretrigger;
    std::string_view format;  // its name
  } cases[] = {
      {{"out.vcd"}, 64896, {}, false, 0, "vcd"},
      {{"-"}, 64896, {}, false, 0, "vcd"},
      {{"out", "--samples", "100M"}, 100000000, {}, false, 0, "vcd"},
      {{"--samples=10k", "out.VCD"}, 10000, {}, false, 0, "vcd"},
      {{"out.vcd", "--samples", "1"}, 1, {}, false, 0, "vcd"},
      {{"out.vcd", "--time", "500ms"}, {}, Duration::Milliseconds(500), false, 0, "vcd"},
      {{"out.vcd", "--time=1.5min"}, {}, Duration::Seconds(90), false, 0, "vcd"},
      {{"out.vcd", "--continuous"}, {}, {}, true, 0, "vcd"},
      {{"CAPTURE.LOG"}, 64896, {}, false, 0, "log"},
      {{"capture.log", "--samples", "64896"}, 64896, {}, false, 0, "log"},
      {{"capture.txt", "--format", "vcd"}, 64896, {}, false, 0, "vcd"},
      {{"-", "--format=log"}, 64896, {}, false, 0, "log"},
      {{"Wechsel.CSV", "--time", "2s"}, {}, Duration::Seconds(2), false, 0, "csv"},
      {{"-", "--format", "csv", "--continuous"}, {}, {}, true, 0, "csv"},
      {{"lang.SR", "--time", "120s"}, {}, Duration::Seconds(120), false, 0, "sr"},
      {{"x.log", "--trigger", "busy_raw=r", "--pretrigger", "1000"}, 64896, {}, false, 1000, "log"},
      {{"x.vcd", "--trigger", "7=f", "--pretrigger", "2k", "--time", "2s"}, {}, Duration::Seconds(2), false, 2000,
       "vcd"},
  };
  for (const Case& c : cases) {
    // The arguments joined by spaces tell which row failed, since the source line of a failed
    // check is the same for all rows.
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    auto parsed = Parse(c.args);
    // ASSERT ends the whole test at the first refused row, because the options below can't be read
    // from a failed Result. The detail is fetched only when the check fails, as gtest builds the
    // message in that branch alone.
    ASSERT_TRUE(parsed) << shown << parsed.WhatFailed().detail;
    const CaptureOptions& o = *parsed;
    EXPECT_EQ(o.capture.limits.samples, c.samples) << shown;
    EXPECT_EQ(o.capture.limits.duration, c.time) << shown;
    EXPECT_EQ(o.continuous, c.continuous) << shown;
    EXPECT_EQ(o.capture.limits.pretrigger, c.pretrigger) << shown;
    EXPECT_EQ(o.format->name, c.format) << shown;
  }
  struct Rate {
    const char* text;
    uint64_t hz;
  };
  // The unit Hz may follow the suffix or be left out, and 1 and 1G are the two ends of the
  // accepted range.
  for (const Rate r : {Rate{"730k", 730000}, Rate{"1M", 1000000}, Rate{"500kHz", 500000}, Rate{"1G", 1000000000},
                       Rate{"2000000", 2000000}, Rate{"1", 1}}) {
    const auto parsed = Parse({"x.sr", "--samplerate", r.text});
    ASSERT_TRUE(parsed) << r.text << parsed.WhatFailed().detail;
    EXPECT_EQ(parsed->choices.sampleRate, r.hz) << r.text;
  }
  // An absent rate stays empty and is not filled with a default here, so later code can tell "not
  // asked for" from a chosen value.
  EXPECT_EQ(Parse({"x.sr"})->choices.sampleRate, std::nullopt);
  const auto unit = Parse({"-", "--timescale=10ns"});
  ASSERT_TRUE(unit);
  // The unit is held in picoseconds: 10 ns * 1000 = 10000.
  EXPECT_EQ(unit->choices.timeUnitPs, 10000);
  EXPECT_EQ(Parse({"-"})->choices.timeUnitPs, std::nullopt) << "exact unless asked";

  // Options stand before and after the output name, and values come both after a space and after
  // =. Only the first = of --trigger=select=1,ack=f separates the option from its value; the
  // others belong to the condition.
  const auto full = Parse({"--port", "sim:0", "o.vcd", "--trigger=select=1,ack=f", "--timeout", "3s", "--quiet"});
  ASSERT_TRUE(full);
  const CaptureOptions& o = *full;
  EXPECT_EQ(o.output, "o.vcd");
  EXPECT_EQ(o.port, "sim:0");
  EXPECT_EQ(o.capture.limits.timeout, Duration::Seconds(3));
  EXPECT_EQ(o.triggerText, "select=1,ack=f");
  ASSERT_TRUE(o.capture.limits.trigger.has_value());
  // The earlier sample comes first. From 0x50 to 0x10, bit 4 (select) stays 1 while bit 6 (ack)
  // goes from 1 to 0, so both parts of the condition hold at once.
  EXPECT_TRUE(o.capture.limits.trigger->Matches(StatusSample(0x50), StatusSample(0x10)));
  EXPECT_TRUE(o.quiet);
  // No --lines was given, so the selection must be the default one of the screen.
  EXPECT_TRUE(o.capture.lines.IsScreen());

  // The lines, wherever --lines stands, and a trigger on one of them at its pin.
  const auto lines = Parse({"--trigger", "nstrobe=f", "p.vcd", "--lines", "d0,nstrobe,d7"});
  // The trigger names nstrobe before --lines has selected it, so a trigger can only be resolved
  // after all arguments have been read.
  ASSERT_TRUE(lines) << lines.WhatFailed().detail;
  const CaptureOptions& l = *lines;
  // The command line says d0, nstrobe, d7 and the expected selection d0, d7, nstrobe: the order in
  // which the lines are named must not show in the result.
  EXPECT_EQ(l.capture.lines, LineSelection::Of({LineNamed("d0"), LineNamed("d7"), LineNamed("nstrobe")}));
  // The condition is about the level at the pin. The port inverts nstrobe, so bit 0 of the control
  // register going from 0 to 1 is a falling edge at the pin.
  EXPECT_TRUE(l.capture.limits.trigger->Matches(0, RegisterWord(PortRegister::Control, 1)));
  const auto all = Parse({"p.vcd", "--lines=all"});
  ASSERT_TRUE(all);
  // Eight data lines, four control lines and five status lines make 17.
  EXPECT_EQ(all->capture.lines.Count(), 17u);
}

TEST(CaptureOptions, AWrongCommandLineIsNamedInGerman) {
  // The opening bracket is left to the rows, because --samples puts "ab 1, " in front of this text
  // and --pretrigger, which may be 0, does not.
  const std::string kCount = "ganze Zahl, mit k = 1.000 oder M = 1.000.000, z. B. 100M)";
  const std::string kTime = " ist keine Zeit (Zahl mit Einheit ms, s oder min, z. B. 500ms, 2s, 1.5min)";
  const std::string kRate = " ist keine Rate (1 bis 1G Abtastwerte je Sekunde, mit k, M oder G, z. B. 730k, 1M)";
  // A .log has a fixed size, so any other count is refused, even a close one: 64k is 64000, not
  // 64896. The rule follows the chosen format and not the name, as the row a.vcd with --format log
  // shows.
  const std::string kLog = "eine Aufzeichnung (.log) hält genau 64.896 Abtastwerte: --samples 64896 oder keine "
                           "Angabe, kein --time, kein --continuous";
  struct Case {
    // An empty string is an argument of its own and gets another message than a missing one. A
    // value may start with a dash: in --samples -5 the -5 is read as the count, not as an option.
    std::vector<std::string> args;
    // The limits are tried at their edges: 100 days are 100 * 24 * 60 = 144000 minutes, so
    // 144001min is too long, and 64896 samples before the trigger leave none of 64896 for the
    // trigger itself. The condition busy=r fails in two ways: without --lines the name is unknown,
    // with --lines d0 it is known but not recorded.
    std::string message;
  } cases[] = {
      {{}, "--capture: die Ausgabe fehlt (Dateiname oder - für die Standardausgabe)"},
      {{"", "--time", "3s"}, "--capture: der Name der Ausgabe ist leer (Dateiname oder - für die Standardausgabe)"},
      {{"a.vcd", ""}, "--capture: der Name der Ausgabe ist leer (Dateiname oder - für die Standardausgabe)"},
      {{"a.vcd", "b.vcd"}, "--capture: zu viele Ausgaben („b.vcd“)"},
      {{"a.vcd", "--colour"}, "unbekannte Option „--colour“"},
      {{"a.vcd", "-s", "5"}, "unbekannte Option „-s“"},
      {{"a.vcd", "--samples"}, "--samples: die Zahl fehlt"},
      {{"a.vcd", "--time"}, "--time: die Zeit fehlt"},
      {{"a.vcd", "--trigger"}, "--trigger: die Bedingung fehlt"},
      {{"a.vcd", "--lines"}, "--lines: die Liste der Leitungen fehlt"},
      {{"a.vcd", "--lines", "d0,d9"},
       "--lines: unbekannte Leitung „d9“ (all oder d0, d1, d2, d3, d4, d5, d6, d7, nstrobe, nautofd, ninit, "
       "nselectin, nerror, select, perror, nack, busy)"},
      {{"a.vcd", "--lines", "d0,d0"}, "--lines: die Leitung d0 ist zweimal genannt"},
      {{"a.vcd", "--lines", "d0", "--trigger", "busy=r"}, "--trigger: die Leitung busy wird nicht aufgenommen (--lines)"},
      {{"a.log", "--lines", "all"},
       "eine Aufzeichnung (.log) hält die vier Statusleitungen des Bildschirms: mit --lines nur als VCD, CSV oder sigrok-Sitzung"},
      {{"a.vcd", "--port"}, "--port: die Quelle fehlt"},
      {{"a.vcd", "--port", "foo"},
       "--port: „foo“ ist keine Eingabequelle (möglich: sim, sim:TAKT von 0 bis 1s wie sim:1.37us, /dev/parportN, io:0xADRESSE)"},
      {{"a.vcd", "--format"}, "--format: das Format fehlt"},
      {{"a.vcd", "--samples", "0"}, "--samples: „0“ ist keine Anzahl (ab 1, " + kCount},
      {{"a.vcd", "--samples", "-5"}, "--samples: „-5“ ist keine Anzahl (ab 1, " + kCount},
      {{"a.vcd", "--samples", "1.5M"}, "--samples: „1.5M“ ist keine Anzahl (ab 1, " + kCount},
      {{"a.vcd", "--samples", "10m"}, "--samples: „10m“ ist keine Anzahl (ab 1, " + kCount},
      {{"a.vcd", "--samples", "k"}, "--samples: „k“ ist keine Anzahl (ab 1, " + kCount},
      {{"a.vcd", "--samples", "99999999999999999M"}, "--samples: „99999999999999999M“ ist keine Anzahl (ab 1, " + kCount},
      {{"a.vcd", "--time", "2"}, "--time: „2“" + kTime},
      {{"a.vcd", "--time", "0s"}, "--time: „0s“" + kTime},
      {{"a.vcd", "--time", "2h"}, "--time: „2h“" + kTime},
      {{"a.vcd", "--time", "527040min"}, "--time: „527040min“ ist zu lang (höchstens 100 Tage: 144000min)"},
      {{"a.vcd", "--time", "144001min"}, "--time: „144001min“ ist zu lang (höchstens 100 Tage: 144000min)"},
      {{"a.vcd", "--trigger", "ack=f", "--timeout=9999999min"},
       "--timeout: „9999999min“ ist zu lang (höchstens 100 Tage: 144000min)"},
      {{"a.vcd", "--samples", "5", "--time", "1s"}, "--samples und --time schließen einander aus"},
      {{"a.vcd", "--continuous", "--samples", "5"}, "--continuous schließt --samples und --time aus"},
      {{"a.vcd", "--continuous", "--time", "1s"}, "--continuous schließt --samples und --time aus"},
      {{"a.vcd", "--continuous=yes"}, "--continuous erwartet keinen Wert"},
      {{"a.vcd", "--samples", "5", "--samples", "6"}, "--samples ist zweimal angegeben"},
      {{"a.vcd", "--capture", "b.vcd"}, "--capture ist zweimal angegeben"},
      {{"a.vcd", "--vcd", "x.log"}, "--vcd ist ein Auftrag für sich, keine Option von --capture (lptanalyzer --vcd …)"},
      {{"a.vcd", "--trigger", "busy=r"},
       "--trigger: unbekannte Leitung „busy“ (select, paper_end, ack, busy_raw oder Bit 4 bis 7)"},
      {{"a.vcd", "--trigger", "ack=q"},
       "--trigger: „q“ ist kein Wert für ack (r steigend, f fallend, e jede Flanke, 0 oder 1)"},
      {{"a.vcd", "--pretrigger", "10"}, "--pretrigger gilt nur mit --trigger"},
      {{"a.vcd", "--timeout", "1s"}, "--timeout gilt nur mit --trigger"},
      {{"a.vcd", "--trigger", "ack=f", "--timeout", "soon"}, "--timeout: „soon“" + kTime},
      {{"a.vcd", "--trigger", "ack=f", "--pretrigger", "x"}, "--pretrigger: „x“ ist keine Anzahl (" + kCount},
      {{"a.vcd", "--trigger", "ack=f", "--pretrigger", "64896"},
       "--pretrigger: 64896 Abtastwerte vor dem Trigger lassen in 64896 keinen Platz für den Trigger"},
      {{"a.vcd", "--trigger", "ack=f", "--pretrigger", "17M", "--continuous"}, "--pretrigger: höchstens 16M Abtastwerte"},
      {{"a.vcd", "--format", "txt"}, "--format: „txt“ ist kein Format (vcd, log, csv oder sr)"},
      {{"a.txt"}, "„a.txt“: unbekannte Endung „.txt“ (.vcd, .log, .csv oder .sr, oder --format vcd|log|csv|sr)"},
      {{"a.sr", "--samplerate"}, "--samplerate: die Rate fehlt"},
      {{"a.sr", "--samplerate", "0"}, "--samplerate: „0“" + kRate},
      {{"a.sr", "--samplerate", "2G"}, "--samplerate: „2G“" + kRate},
      {{"a.sr", "--samplerate", "1.5M"}, "--samplerate: „1.5M“" + kRate},
      {{"a.csv", "--samplerate", "1M"}, "--samplerate gilt nur für eine sigrok-Sitzung (.sr), nicht für eine CSV-Datei (.csv)"},
      {{"a.vcd", "--timescale"}, "--timescale: die Einheit fehlt"},
      {{"a.vcd", "--timescale", "2us"}, "--timescale: „2us“ ist keine Einheit (1, 10 oder 100 ps, ns, us oder ms, oder 1s)"},
      {{"a.sr", "--timescale", "1us"}, "--timescale gilt nur für eine VCD-Datei (.vcd), nicht für eine sigrok-Sitzung (.sr)"},
      {{"a.vcd", "--timescale", "1us", "--timescale=1ns"}, "--timescale ist zweimal angegeben"},
      {{"a.log", "--samples", "1000"}, kLog},
      {{"a.log", "--time", "1s"}, kLog},
      {{"a.log", "--continuous"}, kLog},
      {{"a.vcd", "--format", "log", "--samples", "64k"}, kLog},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    auto parsed = Parse(c.args);
    // A row that is wrongly accepted ends the test here, since there would be no failure to read
    // below.
    ASSERT_FALSE(parsed) << shown;
    EXPECT_EQ(parsed.WhatFailed().operation, Operation::ReadCommandLine) << shown;
    // The full text is compared, so a changed word, quotation mark or list of allowed names in a
    // message needs its row changed too.
    EXPECT_EQ(FailureText(parsed.WhatFailed()), c.message) << shown;
  }
}

}  // namespace
