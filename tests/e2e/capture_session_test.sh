#!/usr/bin/env bash
# sigrok sessions (.sr): sigrok-cli opens them without an input option. A recording written as a
# session and as a dump decodes to the same text, byte for byte; a capture of the generator's 17
# lines into a session holds the printer transfer and the serial text; --samplerate sets the rate,
# and a format of other samples refuses it; a dump's unit as asked (--timescale), which a session refuses.
set -u
. "$(dirname "$0")/capture_lib.sh"
capture_setup "$1"
test_need sigrok-cli python3 xxd

# members FILE: the archive's members, one a line, and the metadata after them.
members() {
  python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print("\n".join(z.namelist()))
print(z.read("metadata").decode())' "$1"
}

# One recording, two outputs: the session's uniform samples decode as the dump's exact times. The
# recording is made here, a sample every 20 us: select (status bit 4) sends the text at 9600 baud,
# 8N1, idle high, as the generator does, with no machine in the way to damage a frame.
text="Hallo Druckerport! 0123456789"
python3 -c 'import sys
text, samples = sys.argv[1].encode(), 64896
bit_us = 1e6 / 9600
bits = []
for byte in text:
    bits += [0] + [(byte >> k) & 1 for k in range(8)] + [1, 1]
image = bytearray(65000)
for i in range(samples):
    k = int(i * 20 / bit_us) - 10  # ten bits of idle first
    image[16 + i] = 0x10 if k < 0 or k >= len(bits) or bits[k] else 0
n = len(image)
sys.stdout.buffer.write(bytes([0xFD, 0, 0, 0, 0, n & 255, n >> 8]) + image + bytes([0x1A]))' "$text" >rec.log
"$BINARY" --vcd rec.log rec.vcd --period 20us >/dev/null || test_fail "--vcd into a dump ended with status $?"
"$BINARY" --vcd rec.log rec.sr --period 20us >/dev/null || test_fail "--vcd into a session ended with status $?"
listed=$(members rec.sr) || test_fail "rec.sr is no zip archive"
[ "$(head -n 3 <<<"$listed" | tr '\n' ' ')" = "version metadata logic-1-1 " ] || test_fail "members: $listed"
grep -qx "samplerate=50 kHz" <<<"$listed" || test_fail "a recording 20 us a sample is not at 50 kHz: $listed"
from_dump=$(capture_decode_uart rec.vcd)
from_session=$(capture_decode_uart rec.sr)
[ "$from_dump" = "$text" ] || test_fail "the dump decoded to '$from_dump' ($(cat sigrok.err))"
[ "$from_session" = "$text" ] || test_fail "the session decoded to '$from_session' ($(cat sigrok.err))"
# The dump in a unit of 10 us, as asked: 20 us a sample stays exact, and the header says so.
"$BINARY" --vcd rec.log coarse.vcd --period 20us --timescale 10us >/dev/null || test_fail "--timescale 10us ended with status $?"
grep -qxF "\$timescale 10 us \$end" coarse.vcd || test_fail "coarse.vcd: $(grep timescale coarse.vcd)"
grep -q "times rounded to the nearest 10 us as asked" coarse.vcd || test_fail "coarse.vcd does not say it is rounded"
[ "$(capture_decode_uart coarse.vcd)" = "$text" ] || test_fail "coarse.vcd decoded to '$(capture_decode_uart coarse.vcd)'"
"$BINARY" --vcd rec.log rec2.sr --timescale 1us 2>err
status=$?
[ "$status" -eq 2 ] || test_fail "a session with --timescale ended with status $status"
grep -q "^lptanalyzer: --timescale gilt nur für eine VCD-Datei (.vcd), nicht für eine sigrok-Sitzung (.sr)$" err ||
  test_fail "a session with --timescale: $(cat err)"

# A live capture of every line: the printer's bytes on d0..d7 and the text on select.
"$BINARY" --capture all.sr --port sim --lines all --time 700ms --quiet || test_fail "--lines all ended with status $?"
listed=$(members all.sr) || test_fail "all.sr is no zip archive"
grep -qx "probe18=luecke" <<<"$listed" || test_fail "no gap channel after the 17 lines: $listed"
grep -qx "unitsize=3" <<<"$listed" || test_fail "18 channels in other than three bytes: $listed"
printed=$(capture_decode_parallel all.sr)
serial=$(capture_decode_uart all.sr)
[ "$(capture_count "$printed")" -ge 1 ] || test_fail "the parallel decoder read '${printed:0:200}' ($(cat sigrok.err))"
[ "$(capture_count "$serial")" -ge 1 ] || test_fail "the UART decoder read '${serial:0:200}' ($(cat sigrok.err))"

# The rate as given; the dump has times of its own and takes none.
"$BINARY" --capture rate.sr --port sim --time 200ms --samplerate 1M --quiet || test_fail "--samplerate ended with status $?"
grep -qx "samplerate=1 MHz" <<<"$(members rate.sr)" || test_fail "--samplerate 1M: $(members rate.sr)"
"$BINARY" --capture rate.vcd --port sim --samplerate 1M 2>err
status=$?
[ "$status" -eq 2 ] || test_fail "a dump with --samplerate ended with status $status"
grep -q "^lptanalyzer: --samplerate gilt nur für eine sigrok-Sitzung (.sr), nicht für eine VCD-Datei (.vcd)$" err ||
  test_fail "message: $(cat err)"
[ ! -e rate.vcd ] || test_fail "a dump was written"
echo "PASS: '$from_session' from the recording's session and dump; $(capture_count "$printed") transfers and $(capture_count "$serial") texts from all.sr"
