# Turns the output of `apt-get install -q -o APT::Status-Fd=1` (run in the C locale) into one line
# a step: the download with apt's own figures (packages, size to fetch, size on disk), the
# unpacking and the configuring. Where the output is a terminal (terminal=1) each line carries its
# percentage, rewritten in place; elsewhere (a log) each is printed once as its step begins.
# Every line that is not apt's progress goes to the file named by `logfile`.
# Usage: awk -v logfile=FILE -v terminal=1 -f scripts/apt_progress.awk

function step(name, detail) {
  if (current == name) return
  if (current != "" && terminal) printf "\n"
  current = name
  shown = -1
  line = detail == "" ? "  " name : sprintf("  %-9s %s", name, detail)
  if (terminal) printf "%s", line
  else print line
  fflush()
}

function progress(percent,    whole) {
  whole = int(percent)
  if (!terminal || whole == shown) return
  shown = whole
  printf "\r%s %3d %%", line, whole
  fflush()
}

# "dlstatus:3:2.1840:Retrieving file 3 of 33"
/^dlstatus:/ {
  split($0, field, ":")
  step("download", summary)
  progress(field[3])
  next
}

# "pmstatus:cmake:97.7444:Preparing to configure cmake (amd64)": dpkg unpacks first, then
# configures and runs the triggers; a configure step in between (a package that others need
# configured before they unpack) is counted to the configure step, which then stays.
/^pmerror:/ { failed = 1 }

/^pmstatus:/ {
  split($0, field, ":")
  if (field[4] ~ /^(Preparing to configure|Configuring|Installed|Running .*trigger)/) configuring = 1
  step(configuring ? "configure" : "unpack", "")
  progress(field[3])
  next
}

{ print > logfile }

# apt's summary before it fetches: "0 upgraded, 9 newly installed, 0 to remove and 0 not upgraded.",
# "Need to get 1558 kB of archives." (or "0 B/1558 kB" where some are in its cache), "After this
# operation, 4130 kB of additional disk space will be used."
/^[0-9]+ upgraded, [0-9]+ newly installed/ { packages = $3 }
/^Need to get / {
  fetch = $0
  sub(/^Need to get /, "", fetch)
  sub(/ of archives\.$/, "", fetch)
}
/^After this operation, / {
  disk = $0
  sub(/^After this operation, /, "", disk)
  sub(/ of additional disk space.*/, "", disk)
  summary = packages (packages == 1 ? " package, " : " packages, ") fetch " to fetch, " disk " on disk"
  step("download", summary)
}

# apt's figure stops short of 100 % at the last package configured: the step is done when apt
# ends without a package's failure.
END {
  if (current == "configure" && !failed) progress(100)
  if (current != "" && terminal) printf "\n"
}
