#!/usr/bin/env bash
# The Debian package made from a build: its file name, its files (dpkg-deb -c) and its fields
# with the dependencies that dpkg-shlibdeps found (dpkg-deb -I).
#   package_test.sh BUILD_DIR VERSION
set -uo pipefail
build_dir=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# What the package target does, into a folder of the test's own.
if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/quindle_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
    ls "$work"
    echo "FAIL: no $(basename "$deb")"
    exit 1
fi

# The files, each with its mode; nothing else but the folders that hold them.
dpkg-deb -c "$deb" | awk '{ print $1, $6 }' >"$work/contents"
expected_files=(
    "-rwxr-xr-x ./usr/bin/quindle"
    "-rwxr-xr-x ./usr/bin/quindle-simboard"
    "-rw-r--r-- ./usr/share/applications/quindle.desktop"
    "-rw-r--r-- ./usr/share/doc/quindle/README.md"
    "-rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/quindle.png"
    "-rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/quindle.png"
)
printf '%s\n' "${expected_files[@]}" | sort >"$work/expected"
grep -v '^d' "$work/contents" | sort >"$work/files"
if ! diff -u "$work/expected" "$work/files"; then
    fail "the package's files differ from the list above (- wanted, + found)"
fi

# The fields.
dpkg-deb -I "$deb" >"$work/info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quindle ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# The dependencies come from the binaries: the Qt libraries the window links and the C and C++
# run-time, each with a lowest version; no development package.
depends=$(field Depends)
echo "$depends" | sed 's/, /\n/g' >"$work/depends"
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -Eq "^${library//+/\\+} \(>= [0-9][^)]*\)$" "$work/depends" ||
        fail "Depends lacks $library with a version: $depends"
done
echo "$depends" | grep -q -- '-dev' && fail "Depends names a development package: $depends"

# The desktop entry starts a program of the package and names its icon.
dpkg-deb -x "$deb" "$work/root"
desktop="$work/root/usr/share/applications/quindle.desktop"
exec_line=$(grep '^Exec=' "$desktop" | cut -d= -f2 | cut -d' ' -f1)
[ -x "$work/root/usr/bin/$exec_line" ] || fail "the desktop entry starts '$exec_line', not in /usr/bin"
icon=$(grep '^Icon=' "$desktop" | cut -d= -f2)
[ -f "$work/root/usr/share/icons/hicolor/64x64/apps/$icon.png" ] ||
    fail "the desktop entry's icon '$icon' is not in the package"
# The packaged programs are the built ones, stripped.
file "$work/root/usr/bin/quindle" | grep -q 'not stripped' && fail "quindle is not stripped"

if [ "$failures" -ne 0 ]; then
    cat "$work/info"
    cat "$work/contents"
    exit 1
fi
echo "$(basename "$deb"): every check passed"
echo "Depends: $depends"
