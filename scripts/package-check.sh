#!/usr/bin/env bash
# Checks the Debian package on a system that holds nothing else: builds it
# (scripts/package.sh), makes a minimal Debian 12 with debootstrap, installs
# the package there with apt (without recommended packages, so that its
# dependencies alone must carry it) and, as an ordinary user, runs
# varnel-cli --version, reads every manual page with man, starts the window
# unconfigured under Xvfb (its set-up dialog: docs/installed-first-start.png),
# writes the sample project space, sets it up with varnel-cli set-data-path
# and exports it, and opens the window on it, saving a screenshot as
# docs/installed-window.png. Then it purges the package and
# lists every file it left behind outside the user's home; there must be none.
# Needs root (debootstrap, chroot, mount).
#
#   bash scripts/package-check.sh [BUILD_FOLDER]
#
# BUILD_FOLDER is package.sh's (default build/default). The base system's
# packages are kept in BUILD_FOLDER/package-check/ for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "package-check.sh: run it as root: it uses debootstrap, chroot and mount" >&2
  exit 1
fi
build=${1:-build/default}
deb=$(bash scripts/package.sh "$build" | tee /dev/stderr | tail -n 1)
if ! command -v debootstrap >/dev/null; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
fi

mirror=http://deb.debian.org/debian
work=$(realpath -m "$build/package-check")
tarball=$work/bookworm-minbase.tgz
root=$work/root
home=/home/tester
data=$home/.local/share/varnel
mkdir -p "$work"

cleanup() {
  umount "$root/proc" "$root/dev/shm" "$root/dev/pts" 2>/dev/null || true
  # Never remove a tree that still has a file system mounted below it.
  if grep -q " $root/" /proc/mounts; then
    echo "package-check.sh: $root still has mounts; left in place" >&2
  else
    rm -rf "$root"
  fi
}
trap cleanup EXIT

echo "== a minimal Debian 12"
if [ ! -f "$tarball" ]; then
  rm -rf "$work/download"
  debootstrap --variant=minbase --make-tarball="$tarball" bookworm "$work/download" "$mirror"
  rm -rf "$work/download"
fi
rm -rf "$root"
debootstrap --variant=minbase --unpack-tarball="$tarball" bookworm "$root" "$mirror"
mkdir -p "$root/dev/shm" "$root/dev/pts"
mount -t proc proc "$root/proc"
mount -t tmpfs tmpfs "$root/dev/shm"
# A terminal device space of its own, for apt's log.
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF

# Commands in the new system, as root and as the ordinary user 1000.
as_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
as_user() {
  chroot --userspec=1000:1000 "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=$home \
    LANG=C.UTF-8 "$@"
}
# Every path of the system but the kernel's, the temporary and the per-user
# ones, the caches (apt's downloads, man's index) and apt's package lists.
snapshot() {
  as_root find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /home -o -path /root -o -path /var/cache -o -path /var/lib/apt/lists \) \
    -prune -o -print | sort
}

echo "== the check's own tools: man, Xvfb, ImageMagick"
as_root apt-get update
as_root apt-get install -y --no-install-recommends man-db xvfb xauth x11-utils imagemagick
as_root useradd --create-home --uid 1000 tester
snapshot >"$work/before.txt"

echo "== install $(basename "$deb")"
cp "$deb" "$root/tmp/"
as_root apt-get install -y --no-install-recommends "/tmp/$(basename "$deb")"

echo "== varnel-cli --version"
as_user varnel-cli --version

echo "== manual pages"
for page in "$root"/usr/share/man/man1/varnel*.1.gz; do
  page=/usr/share/man/man1/$(basename "$page")
  # man --warnings prints groff's complaints on standard error.
  complaints=$(as_user man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null)
  if [ -n "$complaints" ]; then
    echo "$page: $complaints"
    exit 1
  fi
  as_user man -P cat -l "$page" | sed -n '1,5p'
done

echo "== the window's first start under Xvfb: the set-up"
# Nothing is configured yet: the window shows its set-up dialog first. The
# program is ended without an answer, which writes nothing.
# shellcheck disable=SC2016 # the script's variables are the inner shell's
as_user xvfb-run -a -s "-screen 0 1024x700x24" sh -c '
  varnel &
  program=$!
  for _ in $(seq 150); do
    xwininfo -root -tree | grep -q "\"Set Up the Project Space\"" && break
    sleep 0.2
  done
  sleep 1
  import -window root "$HOME/first-start.png"
  kill "$program"
  wait "$program" || true'
cp "$root$home/first-start.png" docs/installed-first-start.png
echo "docs/installed-first-start.png"

echo "== the sample project space, set up by command, and its export"
as_user varnel-sample $home/space
# Unconfigured, a command says how to set up; set-data-path does it. The
# installed programs keep the registry in the user's data folder.
if as_user varnel-cli projects; then
  echo "package-check.sh: varnel-cli listed projects without a project space" >&2
  exit 1
fi
as_user varnel-cli set-data-path $home/space
as_user varnel-cli projects
as_user varnel-cli export "Worked Example" --all
as_user ls $data $data/HVNInbox

echo "== the window under Xvfb"
# shellcheck disable=SC2016 # the script's variables are the inner shell's
as_user xvfb-run -a -s "-screen 0 1024x700x24" sh -c '
  varnel "Worked Example" &
  program=$!
  # Wait (at most 30 s) for the main window to show the project in its title.
  for _ in $(seq 150); do
    xwininfo -root -tree | grep -q "\"Varnel.*Worked Example" && break
    sleep 0.2
  done
  sleep 1 # one more moment to paint
  import -window root "$HOME/window.png"
  kill "$program"
  wait "$program" || true'
cp "$root$home/window.png" docs/installed-window.png
echo "docs/installed-window.png"

echo "== purge"
as_root apt-get purge -y varnel
# Also the packages that only a recommendation of the check's own tools keeps
# (shared-mime-info, which Qt needs and GLib recommends): the package brought
# them, so they go with it.
as_root apt-get autoremove --purge -y -o APT::AutoRemove::RecommendsImportant=false
snapshot >"$work/after.txt"
echo "== left behind by the package (outside the homes)"
left=$(comm -3 "$work/before.txt" "$work/after.txt")
echo "${left:-nothing}"
echo "== kept in the user's data folder, as for any program"
as_user find $data -maxdepth 1
[ -z "$left" ]
