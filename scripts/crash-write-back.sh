#!/usr/bin/env bash
# Kills a write-back with SIGKILL at random moments and checks, after each
# kill, the line-item table it leaves, with our reader and with pxlib
# (write-back-check): valid, every field as before or wholly written, no
# other field changed.
#
#   scripts/crash-write-back.sh [--runs N] [--line-items N] [--seed N] [BUILD_DIR]
#
# BUILD_DIR (default build/default) must hold varnel-sample, varnel-cli and
# write-back-check. The script writes the sample project space with the
# scaled project of N line items (default 10,000), runs one whole write-back
# of it ("varnel-cli export 'Scaled Estimate' --all --write-back", milestone
# M3 and the reference) and times it and the moment its first progress line
# came, then for each run puts the table back, starts the same export and
# kills it at a moment chosen at random between 10 ms before that first line
# and the end, where the write-back runs (a write-back of 10,000 line items
# takes a few tens of milliseconds, too few to wait for a progress line in
# each run), and checks the table. It prints a line per run and the totals, and
# exits 1 when any table fails the check.
set -euo pipefail

runs=20
items=10000
seed=$$
undo=0
build=
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --line-items) items=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --undo) undo=1; shift ;;
    -*) echo "crash-write-back: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
cd "$(dirname "$0")/.."
build=$(cd "${build:-build/default}" && pwd)
sample=$build/tools/varnel-sample/varnel-sample
cli=$build/tools/varnel-cli/varnel-cli
check=$build/tests/crash/write-back-check
for program in "$sample" "$cli" "$check"; do
  [ -x "$program" ] || { echo "crash-write-back: $program is not built" >&2; exit 2; }
done
RANDOM=$seed

work=$(mktemp -d "${TMPDIR:-/tmp}/crash-write-back.XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$sample" "$work/space" --line-items "$items" > /dev/null
project=$work/space/Projects/SCALED
mkdir -p "$work/pristine" "$work/home" "$work/tmp"
cp "$project"/ostr_prd.* "$work/pristine/"
ls -A "$project" > "$work/listing"
printf '[OPTIONS]\nINCMILELOG=1\nMILEINDEX=2\nINCREFLOG=1\n' > "$work/home/Varnel.INI"
export VARNEL_HOME=$work/home VARNEL_REGISTRY=$work/space/Registry.reg TMPDIR=$work/tmp
export LC_ALL=C.UTF-8
unset Temp TEMP

now_ms() { date +%s%3N; }

# Puts the table back as the sample wrote it; sets `stale` to the number of
# files a run left in the project folder that the sample did not write there
# (no read, export or write-back should leave any).
restore() {
  stale=$(ls -A "$project" | grep -cvxF -f "$work/listing" || true)
  rm -f "$project"/ostr_prd.*
  cp "$work/pristine"/ostr_prd.* "$project/"
  rm -rf "$work/home/HVNInbox"
}

logged() { grep -c "${progress:-Logging item}" "$work/err" || true; }

# Starts the export (or with $2 set, the undo) in the background; waits until
# it has logged line item $1 (or has ended).
start() {
  : > "$work/err"
  began=$(now_ms)
  if [ -n "${2:-}" ]; then
    "$cli" undo-write-back "Scaled Estimate" > /dev/null 2> "$work/err" &
  else
    "$cli" export "Scaled Estimate" --all --write-back > /dev/null 2> "$work/err" &
  fi
  pid=$!
  until [ "$(logged)" -ge "$1" ]; do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.005
    [ $(($(now_ms) - began)) -lt 900000 ] || { echo "crash-write-back: stuck" >&2; exit 1; }
  done
}

# Checks the table against the pristine copy; sets `counts` to the checker's line.
check_table() {
  counts=$("$check" "$work/pristine/ostr_prd.db" "$project/ostr_prd.db" M3) || {
    echo "$counts"
    echo "crash-write-back: run $1: the table fails the check" >&2
    failed=$((failed + 1))
  }
}

failed=0
stale=0
restore
# Runs the export (or with $1 set, the undo) whole; sets `span` to the
# milliseconds it took and `from` to 10 ms before its first progress line
# came (as seen by the polling), so that from < span.
whole() {
  start 1 "${1:-}"
  from=$(($(now_ms) - began - 10))
  wait "$pid"
  pid=
  span=$(($(now_ms) - began))
  [ "$from" -gt 0 ] || from=0
  [ "$span" -gt "$from" ] || span=$((from + 1))
  items_logged=$(logged)
}

# Sleeps from the start of the run a random number of milliseconds between
# `from` and `span`; sets `delay` to it.
sleep_within_span() {
  delay=$((from + (RANDOM * 32768 + RANDOM) % (span - from)))
  local left=$((delay - ($(now_ms) - began)))
  [ "$left" -gt 0 ] || left=0
  sleep "$((left / 1000)).$(printf '%03d' $((left % 1000)))"
}

whole
check_table whole
echo "whole export with write-back: ${span} ms, its first line item logged after $((from + 10)) ms," \
  "$items_logged logged; $counts"
[ "$items_logged" -gt 0 ] || { echo "crash-write-back: the write-back logged nothing" >&2; exit 1; }
marked_all=$(sed -n 's/.* marked=\([0-9]*\).*/\1/p' <<< "$counts")

if [ "$undo" -eq 1 ]; then
  mkdir -p "$work/written"
  cp "$project"/ostr_prd.* "$work/written/"
  cp -r "$work/home/WriteBacks" "$work/journal"
  progress='Restoring item'
  written_state() {
    rm -f "$project"/ostr_prd.*
    cp "$work/written"/ostr_prd.* "$project/"
    rm -rf "$work/home/WriteBacks"
    cp -r "$work/journal" "$work/home/WriteBacks"
  }
  written_state
  whole undo
  echo "whole undo: ${span} ms, its first line item restored after $((from + 10)) ms"
  for run in $(seq 1 "$runs"); do
    written_state
    start 0 undo
    sleep_within_span
    how=killed
    kill -KILL "$pid" 2>/dev/null || true
    status=0
    { wait "$pid"; } 2> /dev/null || status=$?
    [ "$status" -eq 137 ] || how=finished
    pid=
    again=0
    "$cli" undo-write-back "Scaled Estimate" > /dev/null 2> "$work/again" || again=$?
    # An undo that ended, or was killed after it had removed its journal while
    # the process was closing, leaves nothing to undo: the rerun says so.
    if [ "$again" -eq 1 ] && grep -q "No write-back of Scaled Estimate to undo" "$work/again"; then
      again=0
    fi
    if [ "$again" -ne 0 ] || ! cmp -s "$work/pristine/ostr_prd.db" "$project/ostr_prd.db"; then
      tail -n 3 "$work/again" >&2
      echo "crash-write-back: run $run: the undo run again did not restore the table" >&2
      failed=$((failed + 1))
    fi
    echo "run $run: undo $how $delay ms after its start; run again: status $again"
  done
  echo "undo runs: $runs; tables not restored: $failed"
  [ "$failed" -eq 0 ]
  exit
fi

# The first run read the files cold; the kills are timed by a second.
restore
whole
echo "again: ${span} ms, its first line item logged after $((from + 10)) ms"

killed=0 early=0 finished=0 stale_runs=0
sum_marked=0 sum_milestone=0 sum_reference=0 sum_untouched=0
for run in $(seq 1 "$runs"); do
  restore
  [ "$stale" -eq 0 ] || stale_runs=$((stale_runs + 1))
  start 0
  sleep_within_span
  if kill -KILL "$pid" 2>/dev/null; then how=killed; else how=finished; fi
  status=0
  { wait "$pid"; } 2> /dev/null || status=$?
  pid=
  if [ "$how" = killed ] && [ "$status" -eq 137 ] && [ "$(logged)" -eq 0 ]; then
    how="killed before the write-back began"
    early=$((early + 1))
  elif [ "$how" = killed ] && [ "$status" -eq 137 ]; then
    killed=$((killed + 1))
  else
    how="finished (status $status)"
    finished=$((finished + 1))
  fi
  check_table "$run"
  echo "run $run: $how $delay ms after its start; $counts"
  read -r marked milestone reference untouched < <(
    sed -n 's/.* marked=\([0-9]*\) milestone-only=\([0-9]*\) reference-only=\([0-9]*\) untouched=\([0-9]*\).*/\1 \2 \3 \4/p' <<< "$counts") || true
  sum_marked=$((sum_marked + ${marked:-0}))
  sum_milestone=$((sum_milestone + ${milestone:-0}))
  sum_reference=$((sum_reference + ${reference:-0}))
  sum_untouched=$((sum_untouched + ${untouched:-0}))
done
restore
[ "$stale" -eq 0 ] || stale_runs=$((stale_runs + 1))

echo "runs: $runs ($killed killed during the write-back, $early before it began," \
  "$finished finished first);" \
  "line items per table: $items, of which a whole write-back marks $marked_all"
echo "over all runs: $sum_marked marked, $sum_milestone with the milestone only," \
  "$sum_reference with the reference only, $sum_untouched untouched;" \
  "$stale_runs runs left a file in the project folder"
echo "tables failing the check: $failed"
[ "$failed" -eq 0 ]
