#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libfftw3-dev nlohmann-json3-dev
  libclang-rt-19-dev python3
  libhwy-dev
  libsoxr-dev libsamplerate0-dev libzita-convolver-dev libsleef-dev
  libflac-dev flac zlib1g-dev
  juce-modules-source juce-tools lv2-dev sordi libvorbis-dev libogg-dev
  # The plain lilv host of the multi-instance benchmark.
  liblilv-dev
  jalv jackd2 xvfb
  # lv2info: the LV2 bundle as lilv (what most LV2 hosts use) reads it.
  lilv-utils
  # Ardour's headless Lua host and export tool, for the tests of both formats in a real host.
  ardour
  libcairo2-dev libpango1.0-dev libharfbuzz-dev libfribidi-dev libfreetype-dev libfontconfig-dev
  fonts-inter-variable fonts-dejavu-core python3-fonttools
  # The language menu names each language in its own script; text falls back through fontconfig
  # to a face covering Chinese, Japanese and Korean.
  fonts-wqy-microhei
  libgl-dev libgl1-mesa-dri mesa-utils libx11-dev libxtst-dev
  # The locale tests compile a decimal-comma locale (de_DE.UTF-8) from its sources into a private
  # folder with localedef; the machine's own locales are left alone.
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
