#!/usr/bin/env bash
# Installs what is needed, builds Varnel twice (GCC, and clang with
# AddressSanitizer + UndefinedBehaviorSanitizer + the fuzz targets) and runs
# every test of both builds, including a bounded run of each fuzz target, the
# format check, and builds the Debian package and checks it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

echo "== format check"
# The source folders are listed with find rather than git, so that the check
# needs nothing beyond what install-deps.sh installs and also runs on an
# exported tree without .git; build output and the sample space lie outside them.
find src tools tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 -r clang-format --dry-run --Werror

# A default printer for the print tests: a CUPS server of the tests' own, on a
# socket in a temporary folder (the machine's own printing is not touched),
# with a queue that keeps each job's document in its spool folder, where the
# tests read the printed PDF back. Started here, stopped by its process id.
if [ "$(id -u)" -eq 0 ] && command -v cupsd >/dev/null && id lp >/dev/null 2>&1; then
  echo "== print server"
  print_root=$(mktemp -d)
  mkdir -p "$print_root/spool" "$print_root/cache" "$print_root/state" "$print_root/log"
  cat >"$print_root/cups-files.conf" <<EOF
ServerRoot $print_root
RequestRoot $print_root/spool
CacheDir $print_root/cache
StateDir $print_root/state
AccessLog $print_root/log/access_log
ErrorLog $print_root/log/error_log
PageLog $print_root/log/page_log
User lp
Group lp
EOF
  cat >"$print_root/cupsd.conf" <<EOF
Listen $print_root/cups.sock
WebInterface No
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow all
</Location>
EOF
  cupsd -f -c "$print_root/cupsd.conf" -s "$print_root/cups-files.conf" &
  cupsd_pid=$!
  trap 'kill "$cupsd_pid" 2>/dev/null || true; wait "$cupsd_pid" 2>/dev/null || true; rm -rf "$print_root"' EXIT
  export CUPS_SERVER="$print_root/cups.sock"
  # lpstat -r exits 0 whether or not the scheduler runs: wait for its answer.
  for _ in $(seq 150); do lpstat -r 2>/dev/null | grep -q "is running" && break; sleep 0.2; done
  if lpadmin -p VarnelPrinter -E -v file:/dev/null && lpadmin -d VarnelPrinter; then
    export VARNEL_PRINT_SPOOL="$print_root/spool"
  else
    echo "no print server: the print test will skip"
  fi
fi

echo "== GCC build and tests"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== sanitizer build and tests (clang, ASan + UBSan, fuzzers)"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== Debian package and its checks (lintian, desktop-file-validate, appstreamcli)"
# The package reuses the GCC build above, stripped, so only packing and the
# checks add time.
bash scripts/package.sh build/default
