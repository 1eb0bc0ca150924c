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
#   - the GUI opens the example file under Xvfb; on its Memory Chart tab a
#     screenshot must show the chart's coloured areas;
#   - F1 opens the installed handbook in a browser (there is no help centre);
#   - appstreamcli and desktop-file-validate check the installed metadata;
#   - the man pages, the handbook and the graph viewer plug-in are in place,
#     and the recommended packages exist in Debian.
# Needs root (chroot and mounts). Exits non-zero, saying why, on any failure.
# The screenshots, the report and the rendered man page are left in
# dist/check/.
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
# dillo, a small browser, shows the handbook that F1 opens where no help
# centre is installed; xdg-open is how Qt finds it.
check_tools="xvfb xauth xdotool imagemagick appstream desktop-file-utils man-db dillo xdg-utils ca-certificates"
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

# Recommends are left out above; they must be there to be had all the same.
for recommended in $(dpkg-deb -f quillmap_*.deb Recommends | tr -d ' ' | tr ',|' '  '); do
    apt-cache show "$recommended" >/dev/null 2>&1 || fail "the recommended package $recommended is not in Debian 13"
done

step "installed files"
for file in /usr/bin/quillmap /usr/bin/quillmap-report \
    /usr/lib/x86_64-linux-gnu/quillmap/plugins/kf6/parts/kgraphviewerpart.so \
    /usr/share/applications/org.quillmap.quillmap.desktop \
    /usr/share/metainfo/org.quillmap.quillmap.metainfo.xml \
    /usr/share/mime/packages/quillmap-massif.xml \
    /usr/share/icons/hicolor/scalable/apps/quillmap.svg \
    /usr/share/doc/HTML/en/quillmap/index.cache.bz2 \
    /usr/share/doc/HTML/en/quillmap/index.docbook \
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
DISPLAY=:42 BROWSER=dillo quillmap /check/massif.out.example >gui.log 2>&1 &
gui=$!
# The hues (in 12 buckets) of strong colours that each cover at least 0.3% of
# the image. The chart's functions are areas of such colours; the Summary,
# the start page or an error page have one or none.
strong_hues() {
    convert "$1" -format '%c' histogram:info:- | awk -v total="$2" '
        function hex(s,   i, v) { v = 0; s = tolower(s); for (i = 1; i <= 2; i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
        {
            p = index($0, "#"); if (p == 0) next
            r = hex(substr($0, p + 1, 2)) / 255; g = hex(substr($0, p + 3, 2)) / 255; b = hex(substr($0, p + 5, 2)) / 255
            max = r; if (g > max) max = g; if (b > max) max = b
            min = r; if (g < min) min = g; if (b < min) min = b
            l = (max + min) / 2; d = max - min
            if (d == 0) next
            s = l > 0.5 ? d / (2 - max - min) : d / (max + min)
            if (max == r) h = (g - b) / d; else if (max == g) h = 2 + (b - r) / d; else h = 4 + (r - g) / d
            h = h / 6; if (h < 0) h += 1
            if (s > 0.35 && l > 0.2 && l < 0.85) bucket[int(h * 12) % 12] += $1
        }
        END { n = 0; for (k in bucket) if (bucket[k] > total * 0.003) n++; print n }'
}
shot_ok=0
hues=0
for attempt in 1 2 3 4 5 6; do
    sleep 5
    kill -0 "$gui" 2>/dev/null || { cat gui.log >&2; fail "quillmap ended on its own"; }
    window=$(DISPLAY=:42 xdotool search --onlyvisible --class quillmap 2>/dev/null | tail -n1 || true)
    [ -n "$window" ] || continue
    eval "$(DISPLAY=:42 xdotool getwindowgeometry --shell "$window")"
    # A file opens on its Summary; the Memory Chart is the next tab, at the
    # bottom left of the document.
    DISPLAY=:42 xdotool mousemove $((X + 175)) $((Y + HEIGHT - 15)) click 1
    sleep 2
    DISPLAY=:42 import -window root screenshot.png
    # The document's part of the window, left of the data tree dock.
    width=$((WIDTH * 6 / 10))
    height=$((HEIGHT - 200))
    convert screenshot.png -crop "${width}x${height}+${X}+$((Y + 100))" +repage document.png
    hues=$(strong_hues document.png $((width * height)))
    if [ "${hues:-0}" -ge 4 ]; then
        shot_ok=1
        break
    fi
done
stop_gui() {
    kill "$gui" 2>/dev/null || true
    wait "$gui" 2>/dev/null || true
    # The browser, by the id of its window; it would end with the display anyway.
    [ -z "${handbook:-}" ] || kill "$(DISPLAY=:42 xdotool getwindowpid "$handbook" 2>/dev/null)" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
[ "$shot_ok" = 1 ] || {
    stop_gui
    fail "the screenshot shows no chart: ${hues:-0} strong hues in the document, 4 wanted (see dist/check/screenshot.png)"
}

step "F1 opens the handbook"
# Keys go to the window under the mouse: there is no window manager.
DISPLAY=:42 xdotool mousemove $((X + WIDTH / 3)) $((Y + HEIGHT / 2)) key F1
handbook=""
for _ in $(seq 30); do
    sleep 1
    handbook=$(DISPLAY=:42 xdotool search --onlyvisible --name 'Quillmap Handbook' 2>/dev/null | head -n1 || true)
    [ -z "$handbook" ] || break
done
sleep 2
DISPLAY=:42 import -window root handbook.png
stop_gui
[ -n "$handbook" ] || fail "F1 opened no window titled \"The Quillmap Handbook\" (see dist/check/handbook.png)"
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
for file in screenshot.png handbook.png report.txt man-quillmap-report.txt appstream.txt gui.log apt.log; do
    [ ! -e "$work/pkg/$file" ] || cp "$work/pkg/$file" "$out/"
done
[ "$status" = 0 ] || die "the package failed its checks (files in $out)."
echo "check-package: $(basename "$deb") installs and runs on a clean Debian 13 (screenshot: $out/screenshot.png)"
