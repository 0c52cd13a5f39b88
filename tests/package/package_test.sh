#!/usr/bin/env bash
# The Debian package made from a build: its file name, its files (dpkg-deb -c), its fields
# with the dependencies that dpkg-shlibdeps found (dpkg-deb -I), and the documents it installs:
# copyright, changelog, manual pages, user guide and AppStream metadata, checked with the
# tools Debian checks them with (lintian, appstreamcli, desktop-file-validate, man, groff).
#   package_test.sh BUILD_DIR VERSION SOURCE_DIR
set -uo pipefail
build_dir=$1
version=$2
source_dir=$3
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
    "-rwxr-xr-x ./usr/bin/quindle-capture"
    "-rwxr-xr-x ./usr/bin/quindle-simboard"
    "-rw-r--r-- ./usr/share/applications/quindle.desktop"
    "-rw-r--r-- ./usr/share/doc/quindle/changelog.Debian.gz"
    "-rw-r--r-- ./usr/share/doc/quindle/copyright"
    "-rw-r--r-- ./usr/share/doc/quindle/measurements.png"
    "-rw-r--r-- ./usr/share/doc/quindle/playback.png"
    "-rw-r--r-- ./usr/share/doc/quindle/reference.png"
    "-rw-r--r-- ./usr/share/doc/quindle/scopeview-persistence.png"
    "-rw-r--r-- ./usr/share/doc/quindle/scopeview-recalled.png"
    "-rw-r--r-- ./usr/share/doc/quindle/scopeview.png"
    "-rw-r--r-- ./usr/share/doc/quindle/user-guide.md"
    "-rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/quindle.png"
    "-rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/quindle.png"
    "-rw-r--r-- ./usr/share/man/man1/quindle-capture.1.gz"
    "-rw-r--r-- ./usr/share/man/man1/quindle-simboard.1.gz"
    "-rw-r--r-- ./usr/share/man/man1/quindle.1.gz"
    "-rw-r--r-- ./usr/share/metainfo/org.example.quindle.metainfo.xml"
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
for program in quindle quindle-capture quindle-simboard; do
    file "$work/root/usr/bin/$program" | grep -q 'not stripped' && fail "$program is not stripped"
done
# md5sums: one line for every file, each sum right.
dpkg-deb -e "$deb" "$work/control"
if [ ! -f "$work/control/md5sums" ]; then
    fail "no md5sums in the control part"
else
    (cd "$work/root" && md5sum --check --quiet "$work/control/md5sums") ||
        fail "md5sums does not match the files"
    (cd "$work/root" && find . -type f | sed 's|^\./||' | sort) >"$work/all-files"
    sed 's/^[0-9a-f]*  //' "$work/control/md5sums" | sort >"$work/summed-files"
    diff -u "$work/all-files" "$work/summed-files" >/dev/null ||
        fail "md5sums does not list every file: $(diff "$work/all-files" "$work/summed-files" | tr '\n' ' ')"
fi

# Each compressed file as gzip -9n makes it: maximum compression (XFL 2), no stored name and
# no time stamp, so the same source gives the same bytes.
doc="$work/root/usr/share/doc/quindle"
while IFS= read -r gz; do
    name=${gz#"$work/root"}
    gzip -t "$gz" || { fail "$name is not a good gzip file"; continue; }
    read -r -a header < <(od -An -v -tu1 -N10 "$gz")
    [ $((header[3] & 8)) -eq 0 ] || fail "$name stores the file's name (gzip without -n)"
    [ "${header[4]}${header[5]}${header[6]}${header[7]}" = 0000 ] ||
        fail "$name stores a time stamp (gzip without -n)"
    [ "${header[8]}" = 2 ] || fail "$name is not compressed with gzip -9"
done < <(find "$work/root" -name '*.gz' -type f)

# No developer document: the README tells of ./tools/run.sh and of pictures not installed.
find "$work/root" -iname 'README*' | grep -q . && fail "a README is in the package"

# The copyright file in the machine-readable form, with the licence of the project, a text for
# every licence that a Files paragraph names, and the same contact as the package.
copyright="$doc/copyright"
if [ -f "$copyright" ]; then
    [ "$(head -n1 "$copyright")" = \
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "copyright does not start with the machine-readable Format line"
    # The first Files paragraph, the one of every file, is GPL-3+.
    awk '/^Files: \*$/ { files = 1 } files && /^License:/ { print; exit }' "$copyright" |
        grep -qx 'License: GPL-3+' || fail "copyright: Files: * is not License: GPL-3+"
    grep -q '"/usr/share/common-licenses/GPL-3"' "$copyright" ||
        fail "copyright does not point at /usr/share/common-licenses/GPL-3"
    [ -f /usr/share/common-licenses/GPL-3 ] || fail "/usr/share/common-licenses/GPL-3 is missing"
    grep -q 'either version 3 of the License, or' "$copyright" ||
        fail "copyright does not say 'version 3 or later'"
    # Every licence a Files paragraph names has a paragraph of its own with the text.
    awk '/^Files:/ { files = 1 } /^$/ { files = 0 } files && /^License:/ { print $2 }' \
        "$copyright" | sort -u >"$work/licences-used"
    awk '/^$/ { start = 1; next } start && /^License:/ { print $2 } { start = 0 }' \
        "$copyright" | sort -u >"$work/licences-given"
    missing=$(comm -23 "$work/licences-used" "$work/licences-given" | tr '\n' ' ')
    [ -z "$missing" ] || fail "copyright names licences without their text: $missing"
    [ -s "$work/licences-used" ] || fail "copyright has no Files paragraph with a License"
    contact=$(sed -n 's/^Upstream-Contact: //p' "$copyright")
    [ "$contact" = "$(field Maintainer)" ] ||
        fail "copyright's Upstream-Contact '$contact' is not the Maintainer '$(field Maintainer)'"
fi
# The licence's full text in the source, as GNU gives it.
grep -q 'GNU GENERAL PUBLIC LICENSE' "$source_dir/LICENSE" &&
    grep -q 'Version 3, 29 June 2007' "$source_dir/LICENSE" ||
    fail "LICENSE is not the GNU General Public License, version 3"

# The Debian changelog: its newest entry is the packaged version, by the package's maintainer.
changelog="$doc/changelog.Debian.gz"
if [ -f "$changelog" ]; then
    zcat "$changelog" >"$work/changelog"
    entry_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)
    [ "$entry_version" = "$version" ] ||
        fail "changelog.Debian.gz's newest entry is '$entry_version', not $version"
    entry_maintainer=$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer 2>&1)
    [ "$entry_maintainer" = "$(field Maintainer)" ] ||
        fail "changelog.Debian.gz's maintainer '$entry_maintainer' is not '$(field Maintainer)'"
    dpkg-parsechangelog -l "$work/changelog" -S Date >/dev/null 2>&1 ||
        fail "changelog.Debian.gz does not parse"
fi

# A manual page for every program, which renders without a single warning and names its
# program for whatis; the simulated board's options are the ones its --help lists.
for program in "$work"/root/usr/bin/*; do
    program=$(basename "$program")
    page="$work/root/usr/share/man/man1/$program.1.gz"
    [ -f "$page" ] || { fail "no manual page for $program"; continue; }
    zcat "$page" >"$work/$program.1"
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$work/$program.txt" </dev/null)
    [ -z "$warnings" ] || fail "man -l $program.1.gz warns: $warnings"
    grep -q '^SYNOPSIS' "$work/$program.txt" || fail "man -l $program.1.gz shows no SYNOPSIS"
    warnings=$(groff -man -ww -z "$work/$program.1" 2>&1)
    [ -z "$warnings" ] || fail "groff -man -ww $program.1 warns: $warnings"
    # `man <program>` finds the page by its name and section once the package is installed.
    found=$(man --manpath="$work/root/usr/share/man" -w "$program" </dev/null 2>&1)
    [ "$found" = "$page" ] || fail "man $program finds '$found', not the packaged page"
    whatis=$(lexgrog "$page" 2>&1)
    [[ "$whatis" == *": \"$program - "* ]] || fail "the whatis line of $program.1.gz: $whatis"
done
# Every program's options are the ones its --help lists (help needs no display): the long
# option of each line that starts an option, "  --name" or "  -h, --name", in the help and in
# the page's OPTIONS.
for program in quindle quindle-capture quindle-simboard; do
    [ -f "$work/$program.txt" ] || continue
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/$program" --help \
        </dev/null 2>/dev/null | grep -oE '^  (-[a-zA-Z?], )?--[a-z-]+' | sed 's/.*--/--/' |
        sort >"$work/$program-help-options"
    MANWIDTH=200 man -l "$work/root/usr/share/man/man1/$program.1.gz" </dev/null 2>/dev/null |
        sed -n '/^OPTIONS/,/^[A-Z]/p' | grep -oE '^ {7}(-[a-zA-Z?], )?--[a-z-]+' |
        sed 's/.*--/--/' | sort >"$work/$program-page-options"
    [ -s "$work/$program-help-options" ] || fail "$program --help lists no option"
    diff -u "$work/$program-help-options" "$work/$program-page-options" >"$work/options-diff" ||
        fail "$program.1's options differ from its --help (- --help, + page): $(grep -E '^[-+]--[a-z]' "$work/options-diff" | tr '\n' ' ')"
done

# The user guide with its pictures: every link to a file of its own resolves in the folder
# it is installed in.
guide="$doc/user-guide.md"
if [ -f "$guide" ]; then
    grep -oE '\]\([^)]+\)' "$guide" | sed 's/^](//; s/)$//; s/ .*//' >"$work/guide-links"
    grep -q '\.png$' "$work/guide-links" || fail "the user guide shows no picture"
    while IFS= read -r target; do
        case $target in
        http://* | https://* | mailto:* | '#'*) continue ;;
        esac
        [ -e "$doc/${target%%#*}" ] || fail "the user guide links '$target', not in /usr/share/doc/quindle"
    done <"$work/guide-links"
fi

# The AppStream metadata: valid without the network, its id the name of its file, the
# desktop entry it launches in the package, the licence GPL-3.0-or-later and its newest release
# the package's version.
metainfo=$(find "$work/root/usr/share/metainfo" -name '*.metainfo.xml' 2>/dev/null | head -n1)
if [ -z "$metainfo" ]; then
    fail "no AppStream metadata in /usr/share/metainfo"
else
    python3 - "$metainfo" >"$work/metainfo" <<'PY' || fail "the AppStream metadata does not parse"
import sys, xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
release = root.find("releases/release")
print(root.findtext("id", ""))
print(root.findtext("launchable[@type='desktop-id']", ""))
print(root.findtext("project_license", ""))
print("" if release is None else release.get("version", ""))
PY
    { read -r id; read -r launchable; read -r licence; read -r release; } <"$work/metainfo"
    [ "$(basename "$metainfo")" = "$id.metainfo.xml" ] ||
        fail "the AppStream file $(basename "$metainfo") is not named after its id '$id'"
    [ -n "$launchable" ] && [ -f "$work/root/usr/share/applications/$launchable" ] ||
        fail "the AppStream metadata launches '$launchable', not a desktop entry of the package"
    [ "$licence" = GPL-3.0-or-later ] || fail "the AppStream project_license is '$licence'"
    [ "$release" = "$version" ] || fail "the AppStream newest release is '$release', not $version"
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream" 2>&1 ||
            fail "appstreamcli validate --no-net: $(cat "$work/appstream")"
        appstreamcli validate-tree --no-net --pedantic "$work/root" >"$work/appstream" 2>&1 ||
            fail "appstreamcli validate-tree --no-net: $(cat "$work/appstream")"
    else
        echo "SKIP: appstreamcli is missing (tools/deps.sh installs appstream)"
    fi
fi
if command -v desktop-file-validate >/dev/null; then
    report=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$report" ] ||
        fail "desktop-file-validate: $report"
else
    echo "SKIP: desktop-file-validate is missing (tools/deps.sh installs desktop-file-utils)"
fi

# lintian: no error, and every warning that remains is listed with its reason in
# doc/development.md.
if command -v lintian >/dev/null; then
    lintian --pedantic --display-info "$deb" >"$work/lintian" 2>&1
    grep -v 'running with root privileges is not recommended' "$work/lintian"
    grep -q '^E: ' "$work/lintian" && fail "lintian reports errors: $(grep '^E: ' "$work/lintian" | tr '\n' ' ')"
    grep -q '^internal error\|^Died' "$work/lintian" && fail "lintian did not run to its end"
    while read -r tag; do
        grep -q -- "\`$tag\`" "$source_dir/doc/development.md" ||
            fail "lintian warns '$tag', which doc/development.md does not explain"
    done < <(sed -n 's/^W: quindle: \([a-z0-9-]*\).*/\1/p' "$work/lintian" | sort -u)
else
    echo "SKIP: lintian is missing (tools/deps.sh installs it)"
fi

if [ "$failures" -ne 0 ]; then
    cat "$work/info"
    cat "$work/contents"
    exit 1
fi
echo "$(basename "$deb"): every check passed"
echo "Depends: $depends"
