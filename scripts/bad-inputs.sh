#!/usr/bin/env bash
# Runs every program on inputs it cannot use and prints, as a Markdown table,
# what each one did: its exit status and the first line of its standard error.
# An exit status above 128 (a signal, such as an abort) marks a fault.
#
#   scripts/bad-inputs.sh [BUILD_DIR]
#
# BUILD_DIR (default build/default) must hold varnel-sample, varnel-cli,
# varnel-table and varnel. Each case starts from a fresh sample project space
# in a temporary folder. The cases that need permissions to count (an
# unreadable folder, a read-only inbox) run as the user "nobody" when the
# script runs as root, since root passes every permission check. Exits 1 when
# any program ended on a signal.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/default}" && pwd)
sample=$build/tools/varnel-sample/varnel-sample
cli=$build/tools/varnel-cli/varnel-cli
table=$build/tools/varnel-table/varnel-table
window=$build/src/app/varnel
for program in "$sample" "$cli" "$table" "$window"; do
  [ -x "$program" ] || { echo "bad-inputs: $program is not built" >&2; exit 2; }
done

work=$(mktemp -d)
chmod 755 "$work"
trap 'chmod -R u+rwX "$work"; rm -rf "$work"' EXIT
faults=0

# The sample project space with its program folder, fresh for each case.
fresh() {
  chmod -R u+rwX "$work" 2>/dev/null
  rm -rf "${work:?}"/*
  "$sample" "$work/space" >/dev/null
  mkdir -p "$work/home" "$work/tmp"
  chmod -R a+rwX "$work"
  mkdir -m 700 "$work/runtime"
}

# run LABEL USER COMMAND...: runs COMMAND as USER ("-" for the current user)
# with the program folder, registry and temporary folder of the case, and
# prints a table row.
run() {
  local label=$1 user=$2
  shift 2
  local env=(VARNEL_HOME="$work/home" VARNEL_REGISTRY="$work/space/Registry.reg"
    TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime")
  local err status name arg
  for arg in "$@"; do
    case "$arg" in "$build"/*) name=$(basename "$arg"); break ;; esac
  done
  if [ "$user" = - ]; then
    err=$(env "${env[@]}" timeout 60 "$@" 2>&1 >/dev/null)
  else
    err=$(runuser -u "$user" -- env "${env[@]}" timeout 60 "$@" 2>&1 >/dev/null)
  fi
  status=$?
  [ "$status" -gt 128 ] && faults=$((faults + 1))
  err=$(printf '%s' "$err" | tr -d '\r' | grep -v '^$' | head -n 3 | paste -sd ' ' -)
  err=${err//$work/…}
  printf '| %s | `%s` | %s | %s |\n' "$label" "$name" "$status" "${err//|/\\|}"
}

# Runs the case as "nobody" where permissions would not stop root.
as_user() { if [ "$(id -u)" -eq 0 ]; then echo nobody; else echo -; fi; }

reg=$work/space/Registry.reg
projname=$work/space/System/Projname.db
items=$work/space/Projects/WORKEX/OSTR_PRD.db

echo '| input | program | exit | standard error (first lines) |'
echo '|---|---|---|---|'
fresh; printf 'REGEDIT9\n[x]\n' >"$reg"
run "registry without its header line" - "$cli" projects
fresh; head -c 4096 /dev/urandom >"$reg"
run "registry of random bytes" - "$cli" projects
fresh; head -c 4096 /dev/urandom >"$reg"
run "registry of random bytes" - "$window"
fresh; sed -i 's/^"DATAPATH"=.*/"DATAPATH"=dword:00000001/' "$reg"
run "data path as a dword" - "$cli" export "Worked Example" --all
fresh; sed -i 's/^"DATAPATH"=.*/"DATAPATH"=hex:41,42/' "$reg"
run "data path as binary" - "$window"
fresh; head -c 2048 /dev/urandom >"$work/home/Varnel.INI"
run "Varnel.INI of random bytes" - "$cli" export "Worked Example" --all
fresh; printf '[WORKEX\nMRU_PHASE=\n=\n[[]]\n' >"$work/home/Varnel.INI"
run "Varnel.INI with broken sections" - "$cli" phases "Worked Example"
fresh; mkdir "$work/home/Varnel.INI"
run "a folder where Varnel.INI should be" - "$cli" export "Worked Example" --all
fresh; rm "$projname"
run "project list table missing" - "$cli" projects
fresh; truncate -s 1000 "$projname"
run "project list table truncated" - "$cli" projects
fresh; truncate -s 1000 "$projname"
run "project list table truncated" - "$table" "$projname"
fresh; dd if=/dev/urandom of="$projname" bs=1 seek=4 count=60 conv=notrunc status=none
run "project list header overwritten" - "$cli" projects
fresh; dd if=/dev/urandom of="$items" bs=1 seek=2048 count=4096 conv=notrunc status=none
run "line items: a data block overwritten" - "$cli" export "Worked Example" --all
fresh; truncate -s 3000 "$items"
run "line items truncated" - "$cli" export "Worked Example" --all --write-back
fresh; head -c 100000 /dev/urandom >"$items"
run "line items of random bytes" - "$table" "$items"
fresh; head -c 100000 /dev/urandom >"$items"
run "line items of random bytes" - "$table" --sql "$work/space/Projects/WORKEX" "select * from OSTR_PRD"
fresh; chmod 000 "$work/space/Projects/WORKEX"
run "project folder unreadable" "$(as_user)" "$cli" export "Worked Example" --all
fresh; chmod 000 "$work/space/System"
run "System folder unreadable" "$(as_user)" "$cli" projects
fresh; mkdir -p "$work/home/HVNInbox"; chmod 555 "$work/home/HVNInbox"
run "read-only inbox" "$(as_user)" "$cli" export "Worked Example" --all
fresh
run "job number with a comma and quotes" - "$cli" export "Worked Example" --all --job 'J,41 "x"'
fresh; printf '[HVN]\nJobFile=Job.csv\nSubJobsFile=sub/jobs\n' >"$work/home/Varnel.INI"
run "import file names Job.csv and sub/jobs" - "$cli" export "Worked Example" --all
fresh; chmod 555 "$work/home"
run "read-only program folder" "$(as_user)" "$cli" export "Worked Example" --all
# A full disk: a file-size limit of 1 KiB makes every table and file write
# past it fail.
fresh
run "full disk (1 KiB file-size limit)" - bash -c 'ulimit -f 1; exec "$0" "$@"' "$cli" export "Worked Example" --all
fresh
run "full disk (1 KiB file-size limit)" - bash -c 'ulimit -f 1; exec "$0" "$@"' "$sample" "$work/more"
fresh
run "output folder is a file" - "$sample" "$reg"

[ "$faults" -eq 0 ] || { echo "bad-inputs: $faults programs ended on a signal" >&2; exit 1; }
