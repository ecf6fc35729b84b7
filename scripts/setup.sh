# Installs the Debian packages the clock needs, when missing: sourced by run.sh and test.sh.
# Usage: install_packages PACKAGE...
install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Building and running the clock; libsndfile and libsamplerate decode and resample the user's
# own sound (--sound).
RUN_PACKAGES=(
    build-essential cmake pkg-config
    libsdl1.2-dev libsdl-image1.2-dev libsdl-mixer1.2-dev libsdl-ttf2.0-dev libsdl-gfx1.2-dev
    libsystemd-dev libx11-dev libsndfile1-dev libsamplerate0-dev
)

# The tests: GoogleTest and Google Benchmark, a virtual X server driven by xdotool, an X
# client library for the close-request and key-sending helpers, ImageMagick for screenshots,
# the system Python with the libraries the media checks read pictures and fonts with,
# sdl12-compat to run the end-to-end tests a second time on, with Mesa's OpenGL, which SDL 2
# draws through unless told otherwise (the tests check that the clock leaves it out and that a
# user may still choose it), the validators and package tools the installation is checked
# with (lintian judges the package; readelf, in binutils, reads its hardening), a session bus
# with a stand-in notification service and a sound server with no card for the desktop
# notification and the resting sound device, sox (with its MP3 and other formats), lame,
# opusenc and oggenc for the sound files the tests of --sound make, libfaketime (faketime),
# which starts the program's clocks at a chosen moment for the tests of --at, and a Wayland
# compositor (weston, nested in the Xvfb) with the window frames SDL draws there (libdecor's
# cairo plugin) and the EGL that SDL's Wayland driver shows a window through.
TEST_PACKAGES=(
    googletest libgtest-dev libbenchmark-dev
    xvfb xauth xdotool x11-utils libx11-dev imagemagick
    python3 python3-numpy python3-pil python3-fonttools
    util-linux
    libsdl1.2-compat libgl1 libgl1-mesa-dri
    desktop-file-utils appstream dpkg-dev file man-db groff-base lintian binutils
    dbus dbus-daemon dbus-bin python3-dbus python3-dbusmock pulseaudio pulseaudio-utils
    vorbis-tools sox libsox-fmt-all lame opus-tools faketime
    weston libdecor-0-plugin-1-cairo libegl1 libegl-mesa0
)
# Past Debian 13 sdl12-compat is SDL 1.2 itself (libsdl1.2debian, which libsdl1.2-dev brings),
# and the package of its own beside classic SDL 1.2 is gone.
if [ "$(cut -d. -f1 /etc/debian_version 2>/dev/null)" != 12 ] &&
    ! apt-cache policy libsdl1.2-compat 2>/dev/null | grep -q 'Candidate: [0-9]'; then
    kept=()
    for package in "${TEST_PACKAGES[@]}"; do
        [ "$package" = libsdl1.2-compat ] || kept+=("$package")
    done
    TEST_PACKAGES=("${kept[@]}")
    unset kept package
fi

# Running the tests on Debian 13 from a Debian 12 machine (scripts/test-debian13.sh): the
# tree's maker, and git, flock, findmnt and mountpoint to fill, guard and release it.
DEBIAN13_PACKAGES=(debootstrap git util-linux mount)
# The same for Debian unstable (scripts/test-debian-unstable.sh).
DEBIAN_UNSTABLE_PACKAGES=("${DEBIAN13_PACKAGES[@]}")

# Remaking the media (tools/make_media.sh).
MEDIA_PACKAGES=(python3-pil python3-fonttools python3-numpy fonts-liberation)
