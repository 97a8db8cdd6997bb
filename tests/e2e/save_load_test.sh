#!/usr/bin/env bash
# Recordings in a real window: SAVE with a typed name and note, the file's bytes and the title
# row; a new capture; LOAD of the recording (title row, traces and image back as saved); a second
# SAVE whose image equals the first; then QUIT and exit status 0.
set -u
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
binary=$(realpath "${1:?usage: save_load_test.sh LPTANALYZER_BINARY}")

grey='#AAAAAA'       # 7: the title text
light_red='#FF5555'  # 12: the dialogue on the prompt row
work=$(e2e_workdir)

# --- the screen ------------------------------------------------------------------------------

# The prompt row 15 (y 224..239) shows text from column 6 and nothing after column LAST (the
# typing position, where the cursor block stands).
prompt_shown() {  # LAST
  e2e_screenshot "$E2E_SHOT"
  [ "$(e2e_count_colour "$E2E_SHOT" 40 224 8 16 "$light_red")" -gt 0 ] &&
    [ "$(e2e_count_colour "$E2E_SHOT" $(($1 * 8)) 224 $((640 - $1 * 8)) 16 "$light_red")" -eq 0 ]
}


title_sum() { e2e_region_sum "$E2E_SHOT" 0 0 640 30; }
traces_sum() { e2e_region_sum "$1" 0 32 640 378; }  # below the title rows, above the panel

# SAVE through the dialogue; returns once the redraw after it has changed the title rows.
save_recording() {  # NAME NOTE
  local before
  before=$(title_sum)
  e2e_press SAVE
  e2e_wait_until 10 prompt_shown 27 || test_fail "no prompt \"Dateiname (1..8):  ? \" after SAVE"
  e2e_type "$1"
  e2e_key Return
  e2e_wait_until 10 prompt_shown 22 || test_fail "no prompt \"Hinweistext:  ? \" after the name"
  e2e_type "$2"
  e2e_key Return
  e2e_wait_region_change 0 0 640 30 "$before"
}

# Text cells of a title row, in the global array `cells` (e2e_cell_patterns, glyph rows 1..13):
# a blank where TEXT has a blank or has ended, a glyph elsewhere; the same character always the
# same glyph and different characters different glyphs, across every row checked in this run.
declare -A glyph_of=() char_of=()
# Columns crossed by a line in another colour (the marker, the title frame) only need a glyph.
check_title_cells() {  # WHAT FIRST_COLUMN TEXT [CROSSED_COLUMNS]
  local what=$1 first=$2 text=$3 crossed=" ${4:-} " column i ch pattern blank
  [ "${#cells[@]}" -eq 80 ] || test_fail "$what: ${#cells[@]} text cells read, expected 80"
  blank=$(printf '%*s' "${#cells[0]}" '' | tr ' ' 0)
  for column in $(seq 80); do
    i=$((column - first))
    ch=' '
    if [ "$i" -ge 0 ] && [ "$i" -lt "${#text}" ]; then ch=${text:i:1}; fi
    pattern=${cells[column - 1]}
    if [ "$ch" = ' ' ]; then
      [ "$pattern" = "$blank" ] || test_fail "$what: column $column shows something, expected a blank"
      continue
    fi
    [ "$pattern" != "$blank" ] || test_fail "$what: column $column is blank, expected '$ch'"
    [[ $crossed == *" $column "* ]] && continue
    if [ -n "${glyph_of[$ch]+set}" ]; then
      [ "${glyph_of[$ch]}" = "$pattern" ] ||
        test_fail "$what: column $column is not the '$ch' shown elsewhere"
    else
      [ -z "${char_of[$pattern]+set}" ] ||
        test_fail "$what: column $column ('$ch') shows the glyph of '${char_of[$pattern]}'"
      glyph_of[$ch]=$pattern
      char_of[$pattern]=$ch
    fi
  done
}

# --- the files -------------------------------------------------------------------------------

hex_at() { od -An -tx1 -v -j "$2" -N "$3" "$1" | tr -d ' \n'; }  # FILE OFFSET COUNT
# Image offsets 61..64,999 (file offsets 68..65,006): the samples the note does not cover.
samples_of() { tail -c +69 "$1" | head -c 64939; }

check_recording() {  # FILE NOTE
  local file=$work/$1
  [ -f "$file" ] || test_fail "$1 was not written (the directory holds: $(ls "$work"))"
  [ "$(stat -c %s "$file")" -eq 65008 ] || test_fail "$1 has $(stat -c %s "$file") bytes, expected 65,008"
  [ "$(hex_at "$file" 0 1)" = fd ] || test_fail "$1 starts with $(hex_at "$file" 0 1), expected fd"
  [ "$(hex_at "$file" 3 4)" = 0000e8fd ] ||
    test_fail "$1: offset and length fields $(hex_at "$file" 3 4), expected 0000e8fd"
  [ "$(hex_at "$file" 65007 1)" = 1a ] || test_fail "$1 ends with $(hex_at "$file" 65007 1), expected 1a"
  cmp -s <(tail -c +8 "$file" | head -c 61) <(printf ' %-60s' "$2") ||
    test_fail "$1: the note area is '$(tail -c +8 "$file" | head -c 61 | tr '\0' .)', expected a blank and '$2' filled to 60"
}

# --- the run ---------------------------------------------------------------------------------

e2e_start "$binary"
e2e_wait_until 10 e2e_panel_drawn || test_fail "the first redraw did not come"

# SAVE with a note of 66 characters, of which 60 are kept: the file, and the title (76
# characters) on row 2 from column 1, since row 1 from column 10 holds only 71.
note="Messung eins am Druckerport mit dem Signalgenerator bei Tageslicht"
save_recording probe "$note"
check_recording probe.log "${note:0:60}"
saved_shot=$E2E_DIR/saved.png
cp "$E2E_SHOT" "$saved_shot"
[ "$(e2e_count_colour "$saved_shot" 0 0 640 16 "$grey")" -eq 0 ] ||
  test_fail "after SAVE text row 1 still holds grey text"
mapfile -t cells < <(e2e_cell_patterns "$saved_shot" 17 13 "$grey")
check_title_cells "title row 2 after SAVE" 1 "probe.log  >>>  ${note:0:60}" 3

# A new capture, saved too: its samples differ from the first recording's.
before=$(e2e_region_sum "$E2E_SHOT" 0 0 640 410)
e2e_press START
e2e_wait_region_change 0 0 640 410 "$before"
save_recording mid "dazwischen"
check_recording mid.log "dazwischen"
cmp -s <(samples_of "$work/probe.log") <(samples_of "$work/mid.log") &&
  test_fail "the capture after START holds the same samples as the first one"

[ "$(traces_sum "$E2E_SHOT")" != "$(traces_sum "$saved_shot")" ] ||
  test_fail "the traces after START and SAVE look like those of the first recording"

# LOAD of the first recording: the upper-case name, " >>>  " and the first 50 image bytes (the
# blank and 49 note characters) on row 1 from column 10; the traces those of the first save.
before=$(title_sum)
e2e_press LOAD
e2e_wait_until 10 prompt_shown 38 || test_fail "no prompt \"Dateiname (1..8, ohne Ext.):  ? \" after LOAD"
e2e_type probe
e2e_key Return
e2e_wait_region_change 0 0 640 30 "$before"
loaded_shot=$E2E_DIR/loaded.png
cp "$E2E_SHOT" "$loaded_shot"
mapfile -t cells < <(e2e_cell_patterns "$loaded_shot" 1 13 "$grey")
check_title_cells "title row 1 after LOAD" 10 "PROBE.LOG >>>   ${note:0:49}" "7 74"
# Row 2 keeps only the marker line at x 16, which reaches up to y 19.
if [ "$(e2e_count_colour "$loaded_shot" 0 16 16 14 "$grey")" -ne 0 ] ||
  [ "$(e2e_count_colour "$loaded_shot" 17 16 623 14 "$grey")" -ne 0 ]; then
  test_fail "after LOAD text row 2 still holds grey text"
fi
[ "$(traces_sum "$loaded_shot")" = "$(traces_sum "$saved_shot")" ] ||
  test_fail "the traces after LOAD are not those of the saved capture"

# Saved again, the loaded image gives the first recording's samples.
save_recording probe2 "zwei"
check_recording probe2.log "zwei"
cmp -s <(samples_of "$work/probe.log") <(samples_of "$work/probe2.log") ||
  test_fail "the image saved after LOAD differs from the loaded recording"
files=$(cd "$work" && LC_ALL=C && shopt -s dotglob && printf '%s ' *)
[ "$files" = "mid.log probe.log probe2.log " ] || test_fail "the directory holds: $files"

# " QUIT " ends the program with status 0.
e2e_press QUIT
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after QUIT"
echo "ok"
