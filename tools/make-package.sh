#!/usr/bin/env bash
# Builds the Debian 13 (trixie) binary package of the committed tree, HEAD,
# inside the project's environment (tools/kf6-env), with debian/ as it is in
# the repository:
#
#   tools/make-package.sh
#
# The source is a fresh export (git archive), so neither build/ nor
# uncommitted changes reach the package; the tests are left out of its build.
# The package lands in dist/ (ignored by git); tools/check-package.sh then
# installs it into a clean system and checks it.
set -euo pipefail

die() {
    echo "make-package: $*" >&2
    exit 1
}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
cd "$repo"

version=$(sed -n '1s/^quillmap (\([^)]*\)).*/\1/p' debian/changelog)
project_version=$(sed -n 's/^project(quillmap VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "debian/changelog names no version."
[ "${version%%-*}" = "$project_version" ] \
    || die "debian/changelog is at $version, CMakeLists.txt at $project_version: add a changelog entry."

dist=$repo/dist
mkdir -p "$dist"
# Under the repository, which the environment shows at the same path.
work=$(mktemp -d "$dist/.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
git archive --format=tar --prefix="quillmap-$version/" HEAD | tar -x -C "$work"

echo "make-package: building quillmap $version from $(git rev-parse --short HEAD) in the Debian 13 environment" >&2
jobs=${QUILLMAP_PACKAGE_JOBS:-$(nproc)}
# dpkg-buildpackage checks the build dependencies of debian/control against
# the environment, and dh_shlibdeps finds the run-time ones.
tools/kf6-env env DEB_BUILD_OPTIONS="parallel=$jobs nocheck" bash -c '
set -euo pipefail
cd "$1"
dpkg-buildpackage --build=binary --no-sign >"$2" 2>&1 || { tail -n 40 "$2" >&2; exit 1; }
' make-package "$work/quillmap-$version" "$work/build.log" || {
    cp "$work/build.log" "$dist/build.log" 2>/dev/null || true
    die "the package did not build (log: dist/build.log)."
}
cp "$work/build.log" "$dist/build.log"

rm -f "$dist"/quillmap_*.deb "$dist"/quillmap-dbgsym_*.deb
debs=("$work"/*.deb)
[ -e "${debs[0]}" ] || die "dpkg-buildpackage wrote no package."
cp "${debs[@]}" "$dist/"
for deb in "${debs[@]}"; do
    echo "make-package: dist/$(basename "$deb")" >&2
done
