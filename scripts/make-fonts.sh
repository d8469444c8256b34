#!/usr/bin/env bash
# Re-creates the two fonts embedded in the plug-in (resources/fonts):
#   NotoSansJP-Subset.ttf      Noto Sans JP Regular (TrueType outlines), cut down to the characters the UI needs
#   JetBrainsMono-Regular.ttf  copied unchanged from Debian's fonts-jetbrains-mono
# The build never runs this: the generated fonts are committed. Run it again after adding UI text.
#
# Usage: scripts/make-fonts.sh [--add-from FILE]...
#   --add-from FILE  first merge the non-ASCII characters of FILE (UTF-8, e.g. new UI strings or a
#                    translation) into resources/fonts/subset-characters.txt; characters the source font
#                    has no glyph for are listed and left out.
# Environment: NOTO_NPM_VERSION (default below) picks another release of the npm package.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fonts="$root/resources/fonts"
chars="$fonts/subset-characters.txt"

npmPackage="@expo-google-fonts/noto-sans-jp"
# Pinned so that a re-run gives the same glyphs; the committed font was made from this release.
npmVersion="${NOTO_NPM_VERSION:-0.4.3}"
npmFontPath="package/400Regular/NotoSansJP_400Regular.ttf"
jetbrains="/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf"

# Debian's fontTools lives in the system interpreter; a python3 earlier on PATH (pyenv, venv) may lack it.
py=/usr/bin/python3

addFrom=()
while [ $# -gt 0 ]; do
    case "$1" in
        --add-from) addFrom+=("$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"); shift 2 ;;
        -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
        *) echo "make-fonts: unknown argument: $1" >&2; exit 2 ;;
    esac
done

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

packages=(python3 python3-fonttools fonts-jetbrains-mono)
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "make-fonts: installing ${missing[*]}"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

echo "make-fonts: fetching $npmPackage@$npmVersion"
tarball="$(cd "$tmp" && npm pack --silent "$npmPackage@$npmVersion" | tail -n 1)"
tar -xzf "$tmp/$tarball" -C "$tmp" "$npmFontPath" package/LICENSE_FONT package/package.json
src="$tmp/$npmFontPath"

# The plug-in's font loader wants quadratic (glyf) outlines and the right face; refuse anything else
# rather than silently embedding a CFF font or another family.
"$py" - "$src" <<'EOF'
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
name = f["name"]
family, style = name.getDebugName(1), name.getDebugName(2)
if "glyf" not in f or "CFF " in f or "CFF2" in f:
    sys.exit("make-fonts: source font has no TrueType (glyf) outlines")
if family != "Noto Sans JP" or style != "Regular" or f["OS/2"].usWeightClass != 400:
    sys.exit(f"make-fonts: unexpected source face {family!r} {style!r} weight {f['OS/2'].usWeightClass}")
print(f"make-fonts: source {name.getDebugName(6)}, {name.getDebugName(5)}")
EOF

if [ ${#addFrom[@]} -gt 0 ]; then
    "$py" - "$src" "$chars" "${addFrom[@]}" <<'EOF'
import sys, unicodedata
from fontTools.ttLib import TTFont
src, listPath, inputs = sys.argv[1], sys.argv[2], sys.argv[3:]
cmap = TTFont(src)["cmap"].getBestCmap()
try:
    have = set(open(listPath, encoding="utf-8").read())
except FileNotFoundError:
    have = set()
found = set()
for path in inputs:
    found |= set(open(path, encoding="utf-8").read())
def wanted(ch):
    # Only visible non-ASCII characters: ASCII is always included, and whitespace or control
    # characters would be invisible noise in the list.
    return ord(ch) > 0x7E and not ch.isspace() and not unicodedata.category(ch).startswith("C")
found = {ch for ch in found if wanted(ch)}
lacking = sorted(ch for ch in found if ord(ch) not in cmap)
if lacking:
    print("make-fonts: not in Noto Sans JP, left out: " +
          " ".join(f"U+{ord(ch):04X} {ch}" for ch in lacking))
merged = sorted({ch for ch in have | found if wanted(ch) and ord(ch) in cmap}, key=ord)
with open(listPath, "w", encoding="utf-8") as out:
    for i in range(0, len(merged), 40):
        out.write("".join(merged[i:i + 40]) + "\n")
print(f"make-fonts: {len(merged)} characters in {listPath}")
EOF
fi

[ -s "$chars" ] || { echo "make-fonts: $chars is missing or empty" >&2; exit 1; }

# Fixed ranges on top of the UI texts, so new strings rarely need a new font:
# Basic Latin, Latin-1, Greek (parameter symbols), General Punctuation, super/subscripts,
# letterlike symbols, arrows, maths operators, misc technical, geometric shapes, misc symbols,
# dingbats (✓), CJK punctuation, all hiragana and katakana, and the fullwidth forms.
# Code points the font does not have are skipped by the subsetter.
unicodes="U+0020-007E,U+00A0-00FF,U+0370-03FF,U+2000-206F,U+2070-209F,U+2100-214F,U+2190-21FF"
unicodes+=",U+2200-22FF,U+2300-23FF,U+25A0-25FF,U+2600-26FF,U+2700-27BF,U+3000-303F,U+3040-30FF,U+FF00-FFEF"

mkdir -p "$fonts"
# No hinting: JUCE renders unhinted anyway, and the instructions are a large part of the file.
# Default layout features (kern, liga, ccmp, locl, mark …) stay for HarfBuzz; vertical-writing
# features and metrics go, as the UI only sets horizontal text. The name table keeps IDs 0–6
# (family "Noto Sans JP", subfamily "Regular") and the licence notice (13, 14).
"$py" -m fontTools.subset "$src" \
    --output-file="$fonts/NotoSansJP-Subset.ttf" \
    --text-file="$chars" \
    --unicodes="$unicodes" \
    --layout-features+=kern \
    --layout-features-=vert,vrt2,vkrn,vpal,valt,vhal,vkna \
    --no-hinting \
    --drop-tables+=BASE,STAT,vhea,vmtx,VORG \
    --name-IDs=0,1,2,3,4,5,6,13,14 \
    --notdef-outline \
    --recalc-bounds

cp "$jetbrains" "$fonts/JetBrainsMono-Regular.ttf"
cp "$tmp/package/LICENSE_FONT" "$fonts/OFL-NotoSansJP.txt"

# Check the result: glyf outlines, the right face, and a glyph for everything the UI may draw.
"$py" - "$fonts/NotoSansJP-Subset.ttf" "$chars" <<'EOF'
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
name = f["name"]
problems = []
if "glyf" not in f:
    problems.append("no glyf table")
if name.getDebugName(1) != "Noto Sans JP" or name.getDebugName(2) != "Regular":
    problems.append(f"name is {name.getDebugName(1)!r} {name.getDebugName(2)!r}")
if f["OS/2"].usWeightClass != 400:
    problems.append(f"weight class {f['OS/2'].usWeightClass}")
cmap = f["cmap"].getBestCmap()
listed = {ch for ch in open(sys.argv[2], encoding="utf-8").read() if not ch.isspace()}
required = listed | {chr(c) for c in range(0x20, 0x7F)}
absent = sorted(ch for ch in required if ord(ch) not in cmap)
if absent:
    problems.append("no glyph for " + " ".join(f"U+{ord(ch):04X}" for ch in absent))
if problems:
    sys.exit("make-fonts: subset check failed: " + "; ".join(problems))
print(f"make-fonts: subset ok, {len(cmap)} code points, {len(f.getGlyphOrder())} glyphs, "
      f"{len(listed)} listed characters covered")
EOF

ls -l "$fonts/NotoSansJP-Subset.ttf" "$fonts/JetBrainsMono-Regular.ttf"
