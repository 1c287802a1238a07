#!/bin/sh
# Installs what building, running and testing Kestrel Tester needs on Debian 12.
# Run as root; does nothing when every package is already there. Xvfb, xdotool and ImageMagick
# are for tools/take-screenshot.sh; qt6-translations-l10n gives the dialog buttons the
# system's language. clang and libclang-rt-14-dev build the fuzz targets (tools/fuzz.sh).
set -e
packages="cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev fonts-dejavu-core fonts-nanum-coding python3 qt6-translations-l10n xvfb xdotool imagemagick clang libclang-rt-14-dev libx11-dev libxdamage-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends $missing
