#!/usr/bin/env bash
# The package checks, one per ctest test:
#   check-package.sh build    BUILD_DIR                 cpack, then unpack into BUILD_DIR/package/root
#   check-package.sh contents BUILD_DIR EXPECTED_FILES  file list, control fields, stripped binaries
#   check-package.sh lintian  BUILD_DIR                 no lintian errors and no warnings
set -euo pipefail
mode="$1"
build="$2"
out="$build/package"
root="$out/root"

fail() { echo "package: $*" >&2; exit 1; }
package() { ls "$out"/thudsmith_*_amd64.deb 2>/dev/null | head -n 1; }

case "$mode" in
build)
    rm -f "$out"/thudsmith_*.deb
    rm -rf "$root"
    cpack --config "$build/CPackConfig.cmake" > "$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack failed"; }
    deb="$(package)"
    [ -n "$deb" ] || fail "cpack made no .deb in $out"
    [ "$(basename "$deb")" = "thudsmith_1.0.0_amd64.deb" ] || fail "unexpected package name $(basename "$deb")"
    dpkg -x "$deb" "$root"
    echo "package: $deb unpacked into $root"
    ;;

contents)
    deb="$(package)"
    [ -n "$deb" ] || fail "no package in $out"
    # Every path with its mode, nothing more and nothing less than the list.
    dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | sed 's|^\(\S*\) \./|\1 /|' | sort > "$out/files.txt"
    if ! diff -u <(sort "$3") "$out/files.txt"; then
        fail "the package's files differ from $3 (- expected, + in the package)"
    fi

    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = "thudsmith" ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "1.0.0" ] || fail "Version: $(field Version)"
    [ "$(field Architecture)" = "amd64" ] || fail "Architecture: $(field Architecture)"
    [ "$(field Section)" = "sound" ] || fail "Section: $(field Section)"
    [ "$(field Priority)" = "optional" ] || fail "Priority: $(field Priority)"
    grep -Eq '^Brightoak Audio <[^@ ]+@[^@ ]+>$' <<< "$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
    description="$(field Description)"
    grep -q "^kick-drum instrument" <<< "$description" || fail "Description: $description"
    [ "$(wc -l <<< "$description")" -ge 5 ] || fail "no long description"
    # Dependencies from the binaries (dpkg-shlibdeps): the C library, libsodium and the codecs,
    # with versions; nothing JUCE-related, since JUCE is compiled in.
    depends="$(field Depends)"
    for lib in libc6 libstdc++6 libsodium23 libflac12 libvorbisenc2 libfreetype6; do
        grep -qF ", $lib (>= " <<< ", $depends" || fail "Depends lacks $lib: $depends"
    done
    grep -qi juce <<< "$depends" && fail "Depends names JUCE: $depends"
    # The libraries the framework opens by name at run time, which dpkg-shlibdeps cannot see.
    for lib in libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2 libxrender1 libxss1; do
        grep -qE "(^|, )$lib( |,|$)" <<< "$depends" || fail "Depends lacks $lib, which the app and editors open at run time: $depends"
    done
    grep -q "libjack-jackd2-0" <<< "$(field Recommends)" || fail "Recommends lacks the JACK library: $(field Recommends)"
    # (Captured first: grep -q stops reading early, which pipefail would count against dpkg-deb.)
    info="$(dpkg-deb -I "$deb")"
    grep -q "md5sums" <<< "$info" || fail "no md5sums in the control archive"

    # The binaries are stripped and run from where they were unpacked.
    for f in "$root/usr/bin/thudsmith" "$root/usr/bin/thudsmith-app" \
             "$root/usr/lib/vst3/THUDSMITH.vst3/Contents/x86_64-linux/THUDSMITH.so" \
             "$root/usr/lib/lv2/THUDSMITH.lv2/libTHUDSMITH.so"; do
        [ -f "$f" ] || fail "missing $f"
        grep -q "\.symtab" <<< "$(readelf -S "$f")" && fail "not stripped: $f"
    done
    [ "$("$root/usr/bin/thudsmith" --version)" = "thudsmith 1.0.0" ] || fail "the packaged thudsmith does not run"
    [ "$(env -u DISPLAY "$root/usr/bin/thudsmith-app" --version 2> /dev/null)" = "thudsmith-app 1.0.0" ] || fail "the packaged thudsmith-app does not answer --version"
    # Both commands have their manual page; the manual is there.
    for page in thudsmith thudsmith-app; do
        zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH' || fail "no manual page for $page"
    done
    # thudsmith's page holds every command's help, as the manual says.
    commands="$("$root/usr/bin/thudsmith" --help | awk '/^commands:/ { listing = 1; next } listing && /^  [a-z]/ { print $1 } /^$/ { listing = 0 }')"
    [ -n "$commands" ] || fail "thudsmith --help lists no commands"
    page="$(zcat "$root/usr/share/man/man1/thudsmith.1.gz")"
    for command in $commands; do
        grep -qF ".SS \"$command command:\"" <<< "$page" || fail "the thudsmith manual page lacks the $command command's help"
    done
    grep -q "^# THUDSMITH" "$root/usr/share/doc/thudsmith/MANUAL.md" || fail "no manual in /usr/share/doc/thudsmith"

    # The desktop entry starts the packaged app and shows the logo.
    desktop="$root/usr/share/applications/thudsmith.desktop"
    grep -qx "Exec=thudsmith-app" "$desktop" || fail "desktop entry does not start thudsmith-app"
    grep -qx "Icon=thudsmith" "$desktop" || fail "desktop entry has another icon"
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/thudsmith.svg" ] || fail "no icon for Icon=thudsmith"
    echo "package: $(basename "$deb") has the expected files and fields"
    echo "Depends: $depends"
    ;;

lintian)
    deb="$(package)"
    [ -n "$deb" ] || fail "no package in $out"
    command -v lintian > /dev/null || fail "lintian is not installed (scripts/setup.sh installs it)"
    status=0
    lintian --fail-on error --tag-display-limit 0 --display-info "$deb" > "$out/lintian.txt" 2>&1 || status=$?
    cat "$out/lintian.txt"
    grep -q '^E: ' "$out/lintian.txt" && fail "lintian reports errors"
    grep -q '^W: ' "$out/lintian.txt" && fail "lintian reports warnings"
    [ "$status" -eq 0 ] || fail "lintian failed ($status)"
    echo "package: lintian: no errors, no warnings"
    ;;

*)
    fail "unknown mode $mode"
    ;;
esac
