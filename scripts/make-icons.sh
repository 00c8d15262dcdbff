#!/usr/bin/env bash
# Renders the app icons from apps/larkspan/native/icons/logo.svg. Run by hand after changing
# the logo and commit the results; the build only embeds icon-32.rgba.
# Needs rsvg-convert (librsvg2-bin), ImageMagick's convert and python3.
set -euo pipefail
cd "$(dirname "$0")/../apps/larkspan/native/icons"
svg=logo.svg
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() { rsvg-convert --width "$1" --height "$1" --format png --output "$2" "$svg"; }

render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png

# Window icon: 32 x 32 straight (not premultiplied) RGBA, rows top to bottom, 4096 bytes.
convert 32x32.png -depth 8 rgba:icon-32.rgba
size=$(stat -c %s icon-32.rgba)
[ "$size" -eq 4096 ] || { echo "icon-32.rgba has $size bytes, expected 4096" >&2; exit 1; }

for s in 16 24 48 64 512 1024; do render "$s" "$tmp/$s.png"; done
cp 32x32.png "$tmp/32.png"
cp 128x128.png "$tmp/128.png"
cp 128x128@2x.png "$tmp/256.png"

convert "$tmp/16.png" "$tmp/24.png" "$tmp/32.png" "$tmp/48.png" "$tmp/64.png" "$tmp/256.png" icon.ico

# macOS icon file: PNG payloads under their icns type codes.
python3 - "$tmp" icon.icns <<'PY'
import struct, sys
src, out = sys.argv[1], sys.argv[2]
types = [("icp4", 16), ("icp5", 32), ("ic07", 128), ("ic08", 256), ("ic09", 512), ("ic10", 1024)]
chunks = b""
for code, size in types:
    data = open(f"{src}/{size}.png", "rb").read()
    chunks += code.encode() + struct.pack(">I", len(data) + 8) + data
with open(out, "wb") as f:
    f.write(b"icns" + struct.pack(">I", len(chunks) + 8) + chunks)
PY
ls -l 32x32.png 128x128.png 128x128@2x.png icon.icns icon.ico icon-32.rgba
