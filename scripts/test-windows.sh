#!/usr/bin/env bash
# Cross-builds both tools for 64-bit Windows with MinGW-w64 and tests the
# .exe files under Wine: first a smoke check of the points that matter on
# Windows (binary image and data files, CR LF in the texts, the .exe name in
# the usage line, exit codes, the same bitstrings as the native build), then
# the command-line test suite (cli_tests) against the .exe files.  Prints a
# "<word>: N passed, N failed" line for each part and, last, one for the
# whole Windows part.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" libgtest-dev g++-mingw-w64-x86-64-posix wine64 wine python3
cd "$root"
started=$SECONDS

# --- builds -----------------------------------------------------------------
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
cmake --preset dev >/dev/null
cmake --build --preset dev --target repacker unpacker cli_tests run_retrying >/dev/null
echo "Builds done after $((SECONDS - started)) s."

win="$root/build/windows"
native="$root/build/dev"
win_repacker="$win/repacker/repacker.exe"
win_unpacker="$win/unpacker/unpacker.exe"
# Runs a command under Wine with the tests' retry rule (tests/support/runner_retry.hpp).
run_retrying=$(find "$native" -name run_retrying -type f -perm -u+x | head -n 1)

# --- one Wine prefix and one wineserver for the whole run -------------------
export WINEPREFIX="$win/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # console tools need neither Mono nor Gecko
work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true  # stays up until `wineserver -k`; one already up is used
wine cmd /c exit >/dev/null 2>&1 || true  # makes or updates the prefix (slow only the first time)
echo "Wine ready after $((SECONDS - started)) s."

# --- smoke check ------------------------------------------------------------
# shellcheck source=checks.sh
source "$root/scripts/checks.sh"

# Runs a program, stdout to FILE; the exit status goes to FILE.status and
# anything on stderr to stderr.log.  run_to runs a native program as it is;
# wine_to runs a Windows program under Wine, through run_retrying, which
# makes a run that Wine broke again by the same rule as the test suite.
run_to() {
  local out=$1 status=0
  shift
  "$@" >"$out" 2>"$work/run.err" || status=$?
  cat "$work/run.err" >>"$work/stderr.log"
  echo "$status" >"$out.status"
}
wine_to() {
  local out=$1 status=0
  shift
  : >"$work/run.err"
  "$run_retrying" "$out" "$work/run.err" wine "$@" || status=$?
  cat "$work/run.err" >>"$work/stderr.log"
  echo "$status" >"$out.status"
}
status_is() { [ "$(cat "$1.status")" = "$2" ]; }
with_crlf() { sed 's/$/\r/' "$1"; }  # LF line ends to CR LF
same_bytes() { cmp -s "$1" "$2"; }
# The Windows run printed the native run's text with CR LF line ends.
same_text_crlf() { cmp -s "$1" <(with_crlf "$2"); }
# Every line of the file ends with CR LF, and it has lines.
all_lines_crlf() { [ -s "$1" ] && ! grep -q $'[^\r]$' "$1" && ! grep -q '^$' "$1"; }

# Writes the bytes a 32-bit generator picks: mostly 0x0A, 0x0D, 0x1A (and
# CR LF pairs), which a text-mode stream would change or stop at, with a few
# other bytes between them; starts with 0x1A, the text-mode end of file.
control_bytes() {  # control_bytes PICKS (CR LF pairs make it a little longer)
  local count=$1 state=12345 escapes='\x1a' i
  for ((i = 1; i < count; i++)); do
    state=$(((state * 1103515245 + 12345) & 0x7fffffff))
    case $((state >> 16 & 7)) in
      0 | 1) escapes+='\x0a' ;;
      2 | 3) escapes+='\x0d' ;;
      4) escapes+='\x1a' ;;
      5) escapes+='\x0d\x0a' ;;
      *) printf -v escapes '%s\\x%02x' "$escapes" $((state >> 8 & 0xff)) ;;
    esac
  done
  printf '%b' "$escapes"
}

cd "$work"
# A 262160-byte image made of the same awkward bytes: in text mode its size
# would not read as 262160.
head -c 16 <(printf '\r\n\x1a\n\r\r\n\n\x1a\x1a\r\n\xff\x00\n\r') >row.bin
cp row.bin image.bin
for _ in $(seq 1 14); do cat image.bin image.bin >twice.bin && mv twice.bin image.bin; done
cat row.bin >>image.bin
control_bytes 4000 >control.bin
for i in $(seq 1 60); do echo "line $i: some text to pack, some text to pack"; done >text.bin
: >empty.bin

# Each case: data file, dest, repacker flags.
cases=(
  "control.bin 1A0D -debug"
  "control.bin 0 -0 -debug"
  "text.bin 3000 -debug"
  "empty.bin 4000D -debug"
)
for entry in "${cases[@]}"; do
  read -r data dest flags <<<"$entry"
  label="$data at $dest${flags:+ $flags}"
  mkdir -p native windows
  cp image.bin native/image.bin
  cp image.bin windows/image.bin
  # shellcheck disable=SC2086
  (cd native && run_to pack.out "$native/repacker/repacker" "../$data" image.bin "$dest" $flags)
  # shellcheck disable=SC2086
  (cd windows && wine_to pack.out "$win_repacker" "../$data" image.bin "$dest" $flags)
  check "repacker.exe exits 0 ($label)" status_is windows/pack.out 0
  check "repacker.exe prints the native text with CR LF ($label)" \
    same_text_crlf windows/pack.out native/pack.out
  check "repacker.exe writes the native image bytes ($label)" \
    same_bytes windows/image.bin native/image.bin
  check "repacker.exe writes the native debug.bin ($label)" \
    same_bytes windows/debug.bin native/debug.bin

  length=$(sed -n 's/^ Repacked data size: 0x\([0-9A-F]*\) bytes$/\1/p' native/pack.out)
  (cd native && run_to unpack.out "$native/unpacker/unpacker" image.bin out.bin "$dest" "$length" -debug)
  (cd windows && wine_to unpack.out "$win_unpacker" image.bin out.bin "$dest" "$length" -debug)
  check "unpacker.exe exits 0 ($label)" status_is windows/unpack.out 0
  check "unpacker.exe prints the native text with CR LF ($label)" \
    same_text_crlf windows/unpack.out native/unpack.out
  check "unpacker.exe writes the native data bytes ($label)" \
    same_bytes windows/out.bin native/out.bin
  check "unpacker.exe writes debug.txt with CR LF line ends ($label)" \
    all_lines_crlf windows/debug.txt
  check "unpacker.exe writes the native debug.txt with CR LF ($label)" \
    same_text_crlf windows/debug.txt native/debug.txt
  rm -rf native windows
done

# The data full of 0x0A, 0x0D and 0x1A comes back whole, byte for byte.
cp image.bin round.bin
wine_to pack.out "$win_repacker" control.bin round.bin 100
length=$(tr -d '\r' <pack.out | sed -n 's/^ Repacked data size: 0x\([0-9A-F]*\) bytes$/\1/p')
wine_to unpack.out "$win_unpacker" round.bin back.bin 100 "$length"
round_trips() { [ -e back.bin ] && cmp -s back.bin control.bin; }
check "control bytes round-trip byte for byte under Windows" round_trips
check "no debug files without -debug" test ! -e debug.bin -a ! -e debug.txt

# Statically linked: the .exe files import only DLLs that come with Windows.
only_system_dlls() {
  ! x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    grep -viqE '^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
}
check "repacker.exe imports only system DLLs" only_system_dlls "$win_repacker"
check "unpacker.exe imports only system DLLs" only_system_dlls "$win_unpacker"

# Each carries a version resource with the project's version and its name.
version_of() { python3 "$root/tests/pe_version.py" "$1" | sed -n "s/^$2: //p"; }
project_version=$(cat "$root/VERSION")
has_version_resource() {
  [ "$(version_of "$1" "FileVersion (fixed)")" = "$project_version.0" ] &&
    [ "$(version_of "$1" ProductVersion)" = "$project_version" ] &&
    [ "$(version_of "$1" OriginalFilename)" = "$(basename "$1")" ]
}
check "repacker.exe carries its version resource" has_version_resource "$win_repacker"
check "unpacker.exe carries its version resource" has_version_resource "$win_unpacker"

# The usage line shows the .exe name; failures exit 1.
usage_line() { [ "$(sed -n 4p "$1")" = "Usage: $2 $3"$'\r' ]; }
wine_to usage.out "$win_repacker"
check "repacker.exe usage exits 1" status_is usage.out 1
check "repacker.exe usage line shows repacker.exe" \
  usage_line usage.out repacker.exe '<infile> <outfile> <dest> [-0] [-debug]'
wine_to usage.out "$win_unpacker" image.bin
check "unpacker.exe usage exits 1" status_is usage.out 1
check "unpacker.exe usage line shows unpacker.exe" \
  usage_line usage.out unpacker.exe '<infile> <outfile> <source> <length> -debug'
head -c 262159 image.bin >short.bin
wine_to short.out "$win_repacker" text.bin short.bin 0
check "repacker.exe refuses a short image with status 1" status_is short.out 1
check "repacker.exe says why" grep -q $'^Output file size error\r$' short.out
wine_to missing.out "$win_unpacker" missing.bin out.bin 0 10
check "unpacker.exe refuses a missing image with status 1" status_is missing.out 1
check "nothing goes to stderr" test ! -s "$work/stderr.log"

echo "smoke: $passed passed, $failed failed"
echo "Smoke check done after $((SECONDS - started)) s."
cd "$root"

# --- the C interface: a C consumer linked to bitstring.dll ------------------
check "a C consumer linked to bitstring.dll packs and unpacks as the programs (tests/c_consumer)" \
  "$root/tests/c_consumer/under_wine.sh" "$win" "$work/c-consumer" "$native/repacker/repacker" \
  "$native/unpacker/unpacker" "$run_retrying"
echo "C consumer done after $((SECONDS - started)) s."

# --- the command-line test suite against the .exe files ---------------------
cli_tests=$(find "$native" -name cli_tests -type f -perm -u+x | head -n 1)
cli_suite wine-suite "$work/cli_tests.log" env BITSTRING_REPACKER="$win_repacker" \
  BITSTRING_UNPACKER="$win_unpacker" BITSTRING_RUNNER=wine BITSTRING_TEXT_EOL=crlf "$cli_tests"
echo "Suite done after $((SECONDS - started)) s."

# --- the wait for Enter in a console of the run's own -------------------------
# Only a console made for the run alone (Explorer's) makes the tools ask for
# Enter after their last text.  Wine makes such a console only with a
# display, here an Xvfb of this block's own; tests/console_wait_wine.cpp
# starts the tools in it and in the consoles that must not wait.
"$root/scripts/install-deps.sh" xvfb
console_before=("$passed" "$failed")
console_wait="$win/console_wait_wine.exe"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -municode -Wall -Wextra -I"$root/cli/src" \
  "$root/tests/console_wait_wine.cpp" -o "$console_wait"
cd "$work"
# A program Wine starts from a Unix terminal gets that terminal as a console
# of its own, which stays: it must not wait (a wait would hang until killed).
unix_terminal_run() { timeout 60 script -qec "wine '$1'" /dev/null </dev/null >/dev/null 2>&1; }
unix_terminal_status=0
unix_terminal_run "$win_repacker" || unix_terminal_status=$?
check "repacker.exe in a Unix terminal ends without waiting, status 1" test "$unix_terminal_status" -eq 1
# The display goes to a wineserver of its own, started after Xvfb.
wineserver -k 2>/dev/null || true
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
# Each case: how the tool is started, its exit status, the tool, its
# arguments (@pipe: data from a pipe, opened after the tool's start).
console_cases=(
  "waits 0 $win_repacker @pipe image.bin 100"
  "waits 1 $win_repacker @pipe short.bin 100"
  "ctrl-c 0 $win_repacker @pipe image.bin 200"
  "ctrl-c 1 $win_repacker @pipe short.bin 100"
  "shared 1 $win_unpacker"
  "shared 0 $win_repacker text.bin image.bin 300"
  "redirected 1 $win_repacker"
)
console_skipped=0
for entry in "${console_cases[@]}"; do
  read -r mode status tool arguments <<<"$entry"
  case_status=0
  # shellcheck disable=SC2086
  DISPLAY=":$(cat "$work/display")" timeout 150 wine "$console_wait" "$mode" "$status" "Z:$tool" $arguments \
    >"$work/console.out" 2>>"$work/console.err" || case_status=$?
  if [ "$case_status" -eq 2 ]; then
    console_skipped=$((console_skipped + 1))
    tr -d '\r' <"$work/console.out"
  else
    check "$(basename "$tool") started with '$mode' behaves (status $status)" test "$case_status" -eq 0
    [ "$case_status" -eq 0 ] || tr -d '\r' <"$work/console.out"
  fi
done
wineserver -k 2>/dev/null || true
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true
cd "$root"
echo "console: $((passed - console_before[0])) passed, $((failed - console_before[1])) failed ($console_skipped skipped)"

echo "Windows part took $((SECONDS - started)) s."
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
