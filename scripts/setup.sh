#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the program and the tests need.
# Runs as root (uses sudo when started by another user).
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config git ca-certificates ccache \
  libwxgtk3.2-dev libglib2.0-dev libx11-dev libgtk-3-dev \
  libserialport-dev \
  libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev \
  libutf8proc-dev \
  libfreexl-dev libminizip-dev libexpat1-dev \
  libhowardhinnant-date-dev tzdata \
  locales \
  libgtest-dev libgmock-dev googletest \
  xdg-utils xvfb xauth xdotool fonts-dejavu-core adwaita-icon-theme \
  python3 python3-xlrd python3-xlwt python3-openpyxl \
  libreoffice-calc-nogui \
  faketime \
  imagemagick \
  clang-format \
  desktop-file-utils appstream lintian mandoc fakeroot dpkg-dev file \
  >/dev/null
echo "setup: packages installed"
