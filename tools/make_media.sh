#!/bin/bash
# Regenerate every picture, font, sound and the icon of Brindle Alarm Clock,
# then compose the previews and check the results.  Same bytes on every run.
#   usage: bash tools/make_media.sh        (from anywhere in the repository)
# Installs what it needs when missing (python3-pil, python3-fonttools, python3-numpy,
# fonts-liberation); gcc with libsdl-ttf2.0-dev adds the SDL_ttf font check.
set -eu
cd "$(dirname "$0")/.."
source scripts/setup.sh
install_packages "${MEDIA_PACKAGES[@]}"
PY=/usr/bin/python3
LIBERATION=/usr/share/fonts/truetype/liberation

mkdir -p media docs tools/preview
cp "$LIBERATION/LiberationSans-Bold.ttf" "$LIBERATION/LiberationSans-Regular.ttf" media/
cp /usr/share/doc/fonts-liberation/copyright media/LICENSE.liberation

$PY tools/make_font.py media/DS_DIGI.TTF      # seven-segment digit font
$PY tools/make_art.py                         # pictures and docs/icon.bmp
$PY tools/make_window_art.py                  # the window's controls and help card
$PY tools/make_sounds.py media                # ring.wav, beep.wav
$PY tools/preview.py                          # tools/preview/*.png
$PY tools/check_media.py
