#!/usr/bin/env bash
# Installs what the build needs on Debian 12 and unpacks JUCE 8 into the cache folder.
# Idempotent: a second run installs nothing and downloads nothing.
#
#   --host-tools   also install the hosts used to check the plug-ins by hand, which neither the
#                  build nor the tests need: Ardour 7 (headless rendering and session round trips
#                  of both formats), lilv-utils (lv2info, lv2apply) and python3-numpy (reading
#                  the renders).
#   --fuzz         also install clang and its libFuzzer runtime, which tests/fuzz/run.sh builds
#                  the fuzzing harnesses with (it passes this option itself).
set -euo pipefail

hostTools=0
fuzz=0
for argument in "$@"; do
    case "$argument" in
        --host-tools) hostTools=1 ;;
        --fuzz) fuzz=1 ;;
        *) echo "setup: unknown option $argument (known: --host-tools, --fuzz)" >&2; exit 2 ;;
    esac
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${THUDSMITH_CACHE:-$root/.cache}"
juceVersion="8.0.6+ds-2"
juceDir="$cache/juce"

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

packages=(
    build-essential cmake ninja-build ccache pkg-config dpkg-dev
    libasound2-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libfreetype-dev libfontconfig-dev
    zlib1g-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev
    libsodium-dev libexpat1-dev
    libfftw3-dev libnlopt-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    liblilv-dev lv2-dev sordi patch
    xvfb xauth
    valgrind
    lintian file
    libjack-jackd2-dev jackd2
    help2man
    clang-format
)
if [ "$hostTools" -eq 1 ]; then
    packages+=(ardour lilv-utils python3-numpy)
fi
if [ "$fuzz" -eq 1 ]; then
    # clang-14 only recommends the runtime that holds libFuzzer.
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f "$juceDir/.thudsmith-ready" ]; then
    exit 0
fi

# JUCE 8 comes from Debian's newer stable suite as a source package: bookworm only has JUCE 7,
# and the newer suite's binaries need a newer C library. A private apt configuration keeps the
# machine's own apt state untouched; it reuses the mirror this machine already trusts.
mirror=""
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list /etc/apt/sources.list; do
    [ -f "$f" ] || continue
    case "$f" in
        *.sources)
            mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$f")
            ;;
        *)
            mirror=$(awk '/^deb(-src)?[ \t]/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\// && $i ~ /\/debian\/?$/) { print $i; exit } }' "$f")
            ;;
    esac
    [ -n "$mirror" ] && break
done
if [ -z "$mirror" ]; then
    echo "setup: could not find a Debian mirror in this machine's apt sources" >&2
    exit 1
fi

aptRoot="$cache/apt"
mkdir -p "$aptRoot/lists/partial" "$aptRoot/archives/partial" "$aptRoot/sources.list.d" "$aptRoot/preferences.d"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$aptRoot/sources.list"
aptOpts=(
    -o "Dir::Etc::SourceList=$aptRoot/sources.list"
    -o "Dir::Etc::SourceParts=$aptRoot/sources.list.d"
    -o "Dir::Etc::Preferences=$aptRoot/preferences"
    -o "Dir::Etc::PreferencesParts=$aptRoot/preferences.d"
    -o "Dir::State::Lists=$aptRoot/lists"
    -o "Dir::Cache=$aptRoot"
    -o "Dir::Cache::Archives=$aptRoot/archives"
    -o "APT::Sandbox::User=root"
)

download="$cache/juce-src"
rm -rf "$download"
mkdir -p "$download"
apt-get "${aptOpts[@]}" update -qq
(
    cd "$download"
    if ! apt-get "${aptOpts[@]}" source --download-only "juce=$juceVersion"; then
        echo "setup: juce $juceVersion is gone; taking the suite's current JUCE 8 source" >&2
        apt-get "${aptOpts[@]}" source --download-only juce
    fi
    dsc=$(ls juce_*.dsc | head -n 1)
    case "$dsc" in
        juce_8.*) ;;
        *) echo "setup: expected a JUCE 8 source package, got $dsc" >&2; exit 1 ;;
    esac
    dpkg-source -x "$dsc" tree
)
rm -rf "$juceDir"
mv "$download/tree" "$juceDir"
rm -rf "$download"
touch "$juceDir/.thudsmith-ready"
echo "setup: JUCE unpacked in $juceDir"
