#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the application need.
# Idempotent: asks apt only for what is missing, and refreshes the package lists only then.
set -euo pipefail

packages=(
  # build and test
  cmake ninja-build g++ lld ccache pkg-config git libgtest-dev libgmock-dev libbenchmark-dev
  # formatting and include checks
  clang-format python3
  # fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # the model converter (tools/): Debian's PyTorch, YAML, NumPy, SentencePiece
  python3-torch python3-yaml python3-numpy python3-sentencepiece
  # pip downloads the published voice-activity weights' wheel (never installs it)
  python3-pip
  # the benchmarks' ONNX Runtime reference runs in a virtual environment of its own
  python3-venv
  # LuxTTS's pronunciation lexicon: espeak-ng's readings of the word list, written at build time
  espeak-ng wamerican
  # the voice-activity converter reads the published ONNX graph; real speech for its tests
  python3-onnx pocketsphinx-testdata
  # neural models on the OpenMP build of OpenBLAS, vector maths and FFT
  libtorch-dev libdnnl-dev ocl-icd-opencl-dev libopenblas0-openmp libopenblas-dev libkissfft-dev
  # Unicode, calendars, part-of-speech tagging, JSON
  libicu-dev liblink-grammar-dev link-grammar-dictionaries-en nlohmann-json3-dev
  # HTTP, SHA-256, test servers
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev curl
  # audio files, resampling, capture
  libsndfile1-dev libsoxr-dev libpulse-dev pulseaudio pulseaudio-utils
  # weighted FSTs, gzip
  libfst-dev zlib1g-dev
  # windows, tray, menus, clipboard, PNG
  qt6-base-dev qt6-svg-dev qcoro-qt6-dev libgl-dev
  libxkbcommon-dev  # the keyboard library Qt's GUI package looks up when it is configured
  # the system bus (a thread priority the desktop grants)
  libdbus-1-dev
  # X11 hot keys, synthesized keys, focus; accessibility
  libx11-dev libx11-xcb-dev libxtst-dev libxi-dev libatspi2.0-dev at-spi2-core dbus dbus-x11 xvfb xauth x11-utils
  openbox  # a window manager, for the self-test's windows under one
  desktop-file-utils  # checks the application menu's entry that the install lays out
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# libtorch runs orders of magnitude slower on the reference BLAS; the OpenMP build of
# OpenBLAS is the one that cooperates with libtorch's own OpenMP threads. Its libblas.so.3
# loads libopenblas.so.0 through the generic path, so that alternative is switched too,
# or the pthread kernels end up in the process after all.
arch=$(dpkg --print-architecture)
case "$arch" in amd64) triplet=x86_64-linux-gnu ;; arm64) triplet=aarch64-linux-gnu ;; *) triplet="" ;; esac
if [ -n "$triplet" ]; then
  for alt in "libblas.so.3-$triplet" "liblapack.so.3-$triplet" "libopenblas.so.0-$triplet"; do
    lib=${alt%%-*}
    want="/usr/lib/$triplet/openblas-openmp/$lib"
    if [ -e "$want" ] && [ "$(readlink -f "/etc/alternatives/$alt" 2>/dev/null)" != "$(readlink -f "$want")" ]; then
      "${sudo_cmd[@]}" update-alternatives --set "$alt" "$want" >/dev/null
    fi
  done
fi

# The public Silero voice-activity weights ship in the publisher's wheel on PyPI; only its ONNX
# file is taken (nothing else of the package is kept), and converted into the user's models
# folder.
vad_onnx=$("$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/fetch-vad-model.sh")
models_home=${XDG_DATA_HOME:-$HOME/.local/share}/Rivulet/Models
# A set converted from the v5 weights, as earlier installs made it, is replaced by the v6 one.
vad_description="$models_home/silero-vad/silero-vad-unified-256ms-v6.2.1.mlmodelc/model.json"
if ! grep -q '"silero_vad_v6.onnx"' "$vad_description" 2>/dev/null; then
  "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/convert-model.sh" --force "$vad_onnx" >/dev/null
  echo "Converted the voice-activity model $(basename "$vad_onnx") into $(dirname "$(dirname "$vad_description")")"
fi
