#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. As root it installs what is missing
# through apt-get, printing one line, and apt-get's own output only when it fails; otherwise it
# prints the one apt-get line to run and fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libxkbcommon-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-paratype
)
# Extra packages a caller asks for, by name or by one of these groups:
#   windows      the MinGW-w64 cross compiler and wine, for the core's tests as a Windows program;
#                for Qt for Windows, the program and its installer (scripts/build-windows.sh)
#                Debian's host Qt tools and Qt's Russian texts, ccache, NSIS and zip; for the
#                tests under wine its fonts, an X server without a screen and xdotool
#   package      what building and checking the Debian package takes
#   screenshots  an X server without a screen, its settings daemon and a screenshot tool, for
#                scripts/screenshots.sh
#   reliability  clang with its sanitizer and libFuzzer runtimes, unshare and setpriv for the
#                tests that make real faults, setfacl for access control lists and mkfs.vfat for
#                a file system without hard links
#   format       clang-format, which checks every C++ file against .clang-format
for wanted in "$@"; do
  case "$wanted" in
    windows) packages+=(g++-mingw-w64-x86-64-posix googletest wine64 fonts-wine locales
                        qt6-base-dev-tools qt6-translations-l10n dpkg-dev ccache nsis zip unzip
                        xvfb xauth xdotool x11-utils imagemagick) ;;
    package) packages+=(dpkg-dev file desktop-file-utils) ;;
    screenshots) packages+=(xvfb xauth imagemagick xdotool xsettingsd) ;;
    reliability) packages+=(clang libclang-rt-14-dev util-linux mount acl dosfstools) ;;
    format) packages+=(clang-format) ;;
    *) packages+=("$wanted") ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  log="$(mktemp)"
  if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
      >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "apt-get failed; nothing else was done" >&2
    exit 1
  fi
  rm -f "$log"
else
  echo "Missing packages. Run as root (or with sudo):"
  echo "  apt-get update && apt-get install -y ${missing[*]}"
  exit 1
fi
