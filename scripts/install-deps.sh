#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the application need.
# Quiet and quick when everything is already present.
set -euo pipefail

# Real package names only: a virtual one (libqt6svg6-dev is qt6-svg-dev) never
# shows as installed, and every run would update the package lists for it.
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git clang-format clang-tidy
  # the one compiler of every build (see README, "Notes on the build"): Clang 19, its linker and
  # its sanitizer runtimes, over GCC 12's standard library
  clang-19 lld-19 libclang-rt-19-dev
  # the sanitizers' stack symboliser of the same version (an older one cannot read their requests)
  llvm-19
  # GCC's libbacktrace (crash and failure stacks); build-essential brings it, named here as used
  libgcc-12-dev
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-httpserver-dev qt6-svg-dev
  qt6-l10n-tools libgl-dev libxkbcommon-dev
  # Qt's own texts (file dialogs, standard buttons) in the interface language
  qt6-translations-l10n
  qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev libqt6sql6-sqlite libgumbo-dev
  libsodium-dev libsignal-protocol-c-dev libsecp256k1-dev libssl-dev libgcrypt20-dev libpam0g-dev
  libqrencode-dev libzxing-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  gnome-keyring dbus dbus-x11 libsecret-tools xvfb xauth x11-apps imagemagick
  fonts-noto-cjk fonts-firacode
  # colour glyph stickers and reactions; WebP for the animated stickers (played through
  # the image-formats plugins, made with the webp tools and python3-pil); HEIC photos
  fonts-noto-color-emoji qt6-image-formats-plugins webp python3-pil libheif-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  # on-device presence check: the TFLite parser and the reference CPU backend
  libarmnn-dev libarmnntfliteparser-dev libarmnn-cpuref-backend22
  # the fake chain's Keccak-256, independent of the one the client signs with
  libcrypto++-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
