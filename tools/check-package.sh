#!/usr/bin/env bash
# Installs the Debian package that tools/make-package.sh built into a clean
# Debian 13 system and checks that it works there:
#
#   tools/check-package.sh [PACKAGE.deb]
#
# The clean root (mmdebstrap, minbase, with only the tools of the checks) is
# made once and cached beside the build environment, keyed by its package
# list; each check runs on a throw-away overlay of it, in which apt installs
# the package and resolves its dependencies from Debian. Then:
#   - quillmap-report reads the example file and its report is checked;
#   - quillmap --version;
#   - the GUI opens the example file under Xvfb, and a screenshot of it must
#     show the memory chart's coloured areas;
#   - appstreamcli and desktop-file-validate check the installed metadata;
#   - the man pages, the handbook and the graph viewer plug-in are in place.
# Needs root (chroot and mounts). Exits non-zero, saying why, on any failure.
# The screenshot is left in dist/check/.
set -euo pipefail

die() {
    echo "check-package: $*" >&2
    exit 1
}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
[ "$(id -u)" = 0 ] || die "needs root, for chroot and mounts."

deb=${1:-}
if [ -z "$deb" ]; then
    deb=$(ls -t "$repo"/dist/quillmap_*.deb 2>/dev/null | grep -v dbgsym | head -n1 || true)
fi
[ -n "$deb" ] && [ -f "$deb" ] || die "no package: run tools/make-package.sh first, or name the .deb."
deb=$(realpath "$deb")

# Only what the checks use; the package brings the rest through apt.
check_tools="xvfb xauth imagemagick appstream desktop-file-utils man-db ca-certificates"
root_revision=1
key=$( { echo "revision $root_revision"; echo "$check_tools" | tr ' ' '\n' | sort -u; } | sha256sum | cut -c1-16)
cache=${QUILLMAP_ENV_CACHE:-/var/cache/quillmap-env}
root="$cache/check-trixie-$key"
archives="$cache/check-apt-archives"

unmount_below() {
    findmnt -rn -o TARGET | { grep -F "$1" || true; } | sort -r | while read -r target; do
        umount -l "$target" 2>/dev/null || true
    done
}

create_root() {
    command -v mmdebstrap >/dev/null 2>&1 || die "mmdebstrap is needed on the host to make the clean root."
    local staging="$root.partial"
    unmount_below "$staging"
    rm -rf "$staging"
    echo "check-package: creating the clean Debian 13 root in $root (once)" >&2
    # Keep apt's lists: the check's apt-get update then only fetches changes.
    if ! mmdebstrap --quiet --variant=minbase --skip=cleanup/apt/lists \
        --include="$(echo "$check_tools" | tr ' ' ',')" trixie "$staging" >&2; then
        unmount_below "$staging"
        rm -rf "$staging"
        die "mmdebstrap could not create the clean root (is a Debian mirror reachable?)."
    fi
    touch "$staging/.quillmap-check-complete"
    mv "$staging" "$root"
}

if [ ! -e "$root/.quillmap-check-complete" ]; then
    mkdir -p "$cache"
    exec 9>"$cache/.lock-check-$key"
    flock 9
    [ -e "$root/.quillmap-check-complete" ] || create_root
    flock -u 9
    exec 9>&-
fi
[ "${QUILLMAP_CHECK_PREPARE_ONLY:-}" != 1 ] || exit 0

mkdir -p "$archives/partial" "$repo/dist/check"
out="$repo/dist/check"
rm -f "$out"/*.png "$out"/*.txt
work=$(mktemp -d /tmp/quillmap-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pkg" "$work/upper" "$work/work" "$work/merged"
cp "$deb" "$work/pkg/"
cp "$repo/examples/massif.out.example" "$work/pkg/"

# What runs inside the clean system, as root, in the overlay.
cat >"$work/pkg/check.sh" <<'CHECK'
set -euo pipefail
fail() {
    echo "check-package: FAILED: $*" >&2
    exit 1
}
step() { echo "check-package: $*" >&2; }
export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 LC_ALL=C.UTF-8
cd /check

step "installing $(ls quillmap_*.deb) with apt"
apt-get update -qq >/dev/null || fail "apt-get update failed (is a Debian mirror reachable?)"
# Recommends (graphviz, valgrind) are left out: no check here runs them.
apt-get install -y -qq --no-install-recommends ./quillmap_*.deb >apt.log 2>&1 || {
    tail -n 30 apt.log >&2
    fail "apt could not install the package"
}

step "installed files"
for file in /usr/bin/quillmap /usr/bin/quillmap-report \
    /usr/lib/x86_64-linux-gnu/quillmap/plugins/kf6/parts/kgraphviewerpart.so \
    /usr/share/applications/org.quillmap.quillmap.desktop \
    /usr/share/metainfo/org.quillmap.quillmap.metainfo.xml \
    /usr/share/mime/packages/quillmap-massif.xml \
    /usr/share/icons/hicolor/scalable/apps/quillmap.svg \
    /usr/share/doc/HTML/en/quillmap/index.cache.bz2 \
    /usr/share/doc/HTML/en/quillmap/index.html \
    /usr/share/man/man1/quillmap.1.gz /usr/share/man/man1/quillmap-report.1.gz; do
    [ -e "$file" ] || fail "$file is missing from the package"
done
MANWIDTH=80 man -l /usr/share/man/man1/quillmap-report.1.gz 2>/dev/null | col -b >man-quillmap-report.txt
grep -q -- '--fail-if-peak' man-quillmap-report.txt || fail "man quillmap-report does not list --fail-if-peak"
grep -q 'EXIT STATUS' man-quillmap-report.txt || fail "man quillmap-report has no exit statuses"

step "quillmap-report on the example file"
status=0
quillmap-report --depth 1 --top 3 massif.out.example >report.txt 2>report.err || status=$?
[ "$status" = 0 ] || { cat report.err >&2; fail "quillmap-report exited with $status"; }
for line in 'Command:          ./example' 'Snapshots:        79, 32 with a heap tree' \
    'Peak:             422.8 KiB (432,946 B) at snapshot #42' 'render (example.c:73)'; do
    grep -qF "$line" report.txt || { cat report.txt >&2; fail "the report lacks \"$line\""; }
done
status=0
quillmap-report --fail-if-peak 400KiB massif.out.example >/dev/null 2>gate.err || status=$?
[ "$status" = 3 ] || fail "--fail-if-peak 400KiB exited with $status, not 3"
grep -q 'above the limit' gate.err || fail "--fail-if-peak gave no reason"

step "quillmap --version"
version=$(QT_QPA_PLATFORM=offscreen quillmap --version 2>&1) || fail "quillmap --version failed: $version"
echo "$version" | grep -Eq '^quillmap [0-9]+\.[0-9]+' || fail "quillmap --version printed \"$version\""

step "the metadata"
appstreamcli validate --no-net --pedantic /usr/share/metainfo/org.quillmap.quillmap.metainfo.xml >appstream.txt 2>&1 \
    || { cat appstream.txt >&2; fail "appstreamcli validate failed"; }
desktop-file-validate /usr/share/applications/org.quillmap.quillmap.desktop \
    || fail "desktop-file-validate failed"

step "the GUI on the example file, under Xvfb"
export XDG_RUNTIME_DIR=/tmp/runtime-check HOME=/tmp/home
mkdir -p -m 0700 "$XDG_RUNTIME_DIR" "$HOME"
Xvfb :42 -screen 0 1400x900x24 -nolisten tcp >xvfb.log 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X42 ] && break; sleep 0.1; done
[ -e /tmp/.X11-unix/X42 ] || fail "Xvfb did not start"
DISPLAY=:42 quillmap /check/massif.out.example >gui.log 2>&1 &
gui=$!
shot_ok=0
for attempt in 1 2 3 4 5 6; do
    sleep 5
    kill -0 "$gui" 2>/dev/null || { cat gui.log >&2; fail "quillmap ended on its own"; }
    DISPLAY=:42 import -window root screenshot.png
    # The chart's functions are areas of strong colours; a blank window, the
    # start page or an error page has almost none. Count the hues (in 12
    # buckets) that cover at least 0.3% of the screen among saturated pixels.
    hues=$(convert screenshot.png -colorspace HSL -format '%c' histogram:info:- \
        | awk -v total=$((1400 * 900)) '
            match($0, /\(([0-9.]+)%?,([0-9.]+)%?,([0-9.]+)%?\)/, m) {
                count = $1 + 0
                split(substr($0, RSTART + 1, RLENGTH - 2), hsl, ",")
                h = hsl[1] + 0; s = hsl[2] + 0; l = hsl[3] + 0
                # ImageMagick prints 0-255 or percentages; bring both to 0-1.
                if (index(hsl[1], "%")) h = h / 100; else h = h / 255
                if (index(hsl[2], "%")) s = s / 100; else s = s / 255
                if (index(hsl[3], "%")) l = l / 100; else l = l / 255
                if (s > 0.35 && l > 0.2 && l < 0.85) bucket[int(h * 12) % 12] += count
            }
            END {
                n = 0
                for (b in bucket) if (bucket[b] > total * 0.003) n++
                print n
            }')
    if [ "${hues:-0}" -ge 3 ]; then
        shot_ok=1
        break
    fi
done
kill "$gui" 2>/dev/null || true
wait "$gui" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
[ "$shot_ok" = 1 ] || fail "the screenshot shows no chart: ${hues:-0} strong hues, 3 wanted (see dist/check/screenshot.png)"
step "all checks passed"
CHECK

# A private mount namespace: the overlay and every mount in it vanish with it.
inner=$(
    cat <<'INNER'
set -e
root=$1 work=$2 archives=$3
merged=$work/merged
if ! mount -t overlay overlay -o "lowerdir=$root,upperdir=$work/upper,workdir=$work/work" "$merged" 2>/dev/null; then
    # No overlay here: a copy does as well, more slowly.
    cp -a "$root/." "$merged/"
fi
mount --rbind /dev "$merged/dev"
mount -t proc proc "$merged/proc"
mount --rbind /sys "$merged/sys"
mount -t tmpfs -o mode=1777 tmpfs "$merged/tmp"
mount --bind /etc/resolv.conf "$merged/etc/resolv.conf" 2>/dev/null || cp /etc/resolv.conf "$merged/etc/resolv.conf"
mount --bind "$archives" "$merged/var/cache/apt/archives"
mkdir -p "$merged/check"
mount --bind "$work/pkg" "$merged/check"
exec chroot "$merged" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb /bin/bash /check/check.sh
INNER
)
status=0
unshare --mount --propagation private -- /bin/bash -c "$inner" check-package "$root" "$work" "$archives" || status=$?
for file in screenshot.png report.txt man-quillmap-report.txt appstream.txt gui.log apt.log; do
    [ ! -e "$work/pkg/$file" ] || cp "$work/pkg/$file" "$out/"
done
[ "$status" = 0 ] || die "the package failed its checks (files in $out)."
echo "check-package: $(basename "$deb") installs and runs on a clean Debian 13 (screenshot: $out/screenshot.png)"
