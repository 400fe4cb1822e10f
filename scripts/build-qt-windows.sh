#!/usr/bin/env bash
# Builds Qt 6.4.2 for 64-bit Windows from Debian's own source package with Debian's MinGW-w64
# (POSIX threads) and Debian's host Qt tools, and installs it into a cache outside the clone,
# where later runs on the same machine find it. Nothing prebuilt is downloaded: only Debian's
# source package, whose files are checked against the checksums below.
#
#   scripts/build-qt-windows.sh [--print-prefix]
# prints the installed Qt's folder (the CMAKE_PREFIX_PATH); with --print-prefix, only prints
# where it is or would be, building nothing. REESTRON_JOBS sets the build's parallel jobs.
#
# Only what the program and its window tests need is built, static (one exe, like the -static
# toolchain): Core, Gui, Widgets and Test; the `windows` and `offscreen` platform plugins; the
# Windows style. The cache is ${REESTRON_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/reestron}, one
# folder per Qt version and toolchain; the install goes to a temporary folder renamed at the end,
# so a killed build is never taken for a cache. The build's output is in the work folder's log,
# with the lines this script prints; a failure ends with a line that says what failed.
# As root, it installs what it needs and adds a deb-src entry for the Debian archive the machine's
# packages come from (scripts/debian-archive.sh), so that apt fetches the source; anyone else who
# has the packages (scripts/setup.sh windows) takes it through apt where a deb-src entry has it,
# otherwise from that archive's pool (REESTRON_DEBIAN_ARCHIVE names another archive).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
source "$top/scripts/lib.sh"
say_stops

qt_version=6.4.2
debian_version=6.4.2+dfsg-10
# Debian's source package of that version: its three files and their SHA-256 sums (they vouch
# for the files wherever they come from, as the archive's signed index does for apt).
checksums="\
1b4b5c8610a553d4211fa81e268b1a3b0a6339ae5444fdb7e60d7616da651970  qt6-base_6.4.2+dfsg-10.dsc
4f14b89a9463a540fd84a6718b8519a2297119b454ef547721015a9e9019ae9e  qt6-base_6.4.2+dfsg.orig.tar.xz
d1a2621b1acb1606db7274ccdb96654564cea04af836c5b86da94e150714d16c  qt6-base_6.4.2+dfsg-10.debian.tar.xz"

toolchain="$top/cmake/mingw-w64-x86_64.cmake"
cxx=x86_64-w64-mingw32-g++-posix
jobs="${REESTRON_JOBS:-$(nproc)}"

# What is built. A change here, in the patches or in the compiler makes a new cache folder.
configure_options=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_GENERATE_SBOM=OFF
  # Modules: Core, Gui, Widgets and Test only.
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF
  -DFEATURE_dynamicgl=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON
  # Libraries: Qt's own copies, none from the system; no ICU, zstd, JPEG or GIF.
  -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_libb2=OFF -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_png=ON
  # Debian's "+dfsg" source has no src/3rdparty/wintab: no tablets.
  -DFEATURE_tabletevent=OFF
  # DirectWrite fonts stay (the windows plugin needs them); no Direct2D platform plugin.
  -DFEATURE_direct2d1_1=OFF
  -DFEATURE_sql_sqlite=OFF -DFEATURE_openssl=OFF
)

log=""
# A line on standard error, and in the log once there is one.
say() {
  echo "build-qt-windows: $*" >&2
  [ -z "$log" ] || echo "build-qt-windows: $*" >>"$log"
}

# As root, what is missing is installed first: the compiler's version goes into the cache's name.
if [ "$(id -u)" -eq 0 ] && [ "${1:-}" != "--print-prefix" ]; then
  "$top/scripts/setup.sh" windows >&2
fi

cache="${REESTRON_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/reestron}"
compiler_version="$("$cxx" -dumpfullversion 2>/dev/null || echo none)"
fingerprint="$( {
  echo "$debian_version $compiler_version"
  printf '%s\n' "${configure_options[@]}"
  # The toolchain's lines that decide the code: the system, the compilers and the link.
  grep -E '^set\(CMAKE_(SYSTEM_NAME|SYSTEM_PROCESSOR|C_COMPILER|CXX_COMPILER|EXE_LINKER_FLAGS_INIT) ' \
    "$toolchain"
  cat "$top"/scripts/qt-windows/*.patch 2>/dev/null || true
} | sha256sum | cut -c1-10)"
prefix="$cache/qt-$qt_version-mingw-w64-gcc${compiler_version%-posix}-posix-static-$fingerprint"

if [ "${1:-}" = "--print-prefix" ] || [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  echo "$prefix"
  exit 0
fi

release="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
if [ "$(id -u)" -eq 0 ]; then
  # apt-get source needs a deb-src entry for the archive the machine's packages come from. Without
  # one that apt can use, the source comes from the archive's pool below, as for anyone else.
  if ! apt-cache showsrc qt6-base 2>/dev/null | grep -qx "Version: $debian_version" &&
    archive="$("$top/scripts/debian-archive.sh")"; then
    say "adding a deb-src entry for the Debian archive $archive"
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    options=""
    [ ! -f "$keyring" ] || options=" [signed-by=$keyring]"
    rm -f /etc/apt/sources.list.d/reestron-deb-src.sources
    echo "deb-src$options $archive $release main" >/etc/apt/sources.list.d/reestron-deb-src.list
    apt-get -o DPkg::Lock::Timeout=900 update -qq >&2 ||
      say "apt-get update failed; the source package will come from the archive's pool"
  fi
fi

# Fetches FILE of the source package from the Debian archive's pool into the current folder.
fetch() {
  local address="$archive/pool/main/q/qt6-base/$1"
  case "$archive" in
    file:*) cp "/$(sed 's:^file\:/*::' <<<"$address")" "$1" >>"$log" 2>&1 ;;
    *) wget -nv -O "$1" "$address" >>"$log" 2>&1 ;;
  esac
}

for tool in "$cxx" cmake ninja perl dpkg-source /usr/lib/qt6/libexec/moc; do
  command -v "$tool" >/dev/null || { say "$tool is missing: run scripts/setup.sh windows as root"; exit 1; }
done

work="$cache/work-qt-$qt_version"
mkdir -p "$work"
log="$work/build.log"
say "building Qt $qt_version for Windows into $prefix (log: $log); about half an hour on two cores"
started=$SECONDS

# A build that was stopped goes on where it was: the unpacked source is kept while it has the same
# patches, the build folder is configured again when the options changed.
cd "$work"
source_stamp="$( { echo "$debian_version"; cat "$top"/scripts/qt-windows/*.patch 2>/dev/null || true; } |
  sha256sum | cut -c1-10)"
if [ "$(cat src/reestron-source-stamp 2>/dev/null)" != "$source_stamp" ]; then
  # The source: Debian's source package, checked, then unpacked with Debian's patches.
  # Without a deb-src entry (one root adds), the same files come from the Debian archive's pool.
  if ! sha256sum --quiet -c <<<"$checksums" >/dev/null 2>&1; then
    rm -f qt6-base_*
    if ! apt-get source --download-only "qt6-base=$debian_version" >>"$log" 2>&1; then
      # Without a deb-src entry apt has none of it: "You must put some 'deb-src' URIs...".
      say "apt could not fetch the source of qt6-base $debian_version (no deb-src entry has it?)"
      archive="$("$top/scripts/debian-archive.sh" 2>&1)" || { say "$archive"; exit 1; }
      say "taking Debian's source package from $archive/pool"
      if [[ "$archive" != file:* ]] && ! command -v wget >/dev/null; then
        say "wget is missing: run scripts/setup.sh windows as root"
        exit 1
      fi
      for file in $(awk '{ print $2 }' <<<"$checksums"); do
        fetch "$file" || {
          rm -f "$file"
          say "$file could not be fetched from $archive (log: $log); REESTRON_DEBIAN_ARCHIVE" \
            "names another Debian archive, the address a 'deb' line gives (http://HOST/debian)"
          exit 1
        }
      done
    fi
  fi
  sha256sum -c <<<"$checksums" >>"$log" 2>&1 ||
    { say "Qt's source package differs from the checksums of qt6-base $debian_version (log: $log)"; exit 1; }
  rm -rf src build
  dpkg-source -x "qt6-base_$debian_version.dsc" src >>"$log" 2>&1 ||
    { say "unpacking Qt's source package failed (log: $log)"; exit 1; }
  for patch in "$top"/scripts/qt-windows/*.patch; do
    [ -e "$patch" ] || continue
    say "applying $(basename "$patch")"
    patch -d src -p1 --forward <"$patch" >>"$log" 2>&1 ||
      { say "$(basename "$patch") does not apply (log: $log)"; exit 1; }
  done
  echo "$source_stamp" >src/reestron-source-stamp
fi
if [ "$(cat build/reestron-fingerprint 2>/dev/null)" != "$fingerprint" ] || [ ! -f build/build.ninja ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S src -B build "${configure_options[@]}" "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; say "configuring Qt failed (log: $log)"; exit 1; }
  echo "$fingerprint" >build/reestron-fingerprint
fi
# The whole output goes to the log; a line at every tenth of the way, and at least every 20 s,
# shows progress.
cmake --build build -j"$jobs" 2>&1 | progress "building Qt for Windows" "$log" >&2 ||
  { tail -n 40 "$log" >&2; say "building Qt failed (log: $log)"; exit 1; }

# Installed beside its final name, then renamed: a folder with that name is always whole.
partial="$prefix.partial-$$"
rm -rf "$partial"
cmake --install build --prefix "$partial" >>"$log" 2>&1 ||
  { tail -n 20 "$log" >&2; say "installing Qt failed (log: $log)"; exit 1; }
# The licence texts that Qt and the third-party code built into it ask to ship.
licences="$partial/share/licences/qtbase"
mkdir -p "$licences"
cp src/LICENSES/LGPL-3.0-only.txt src/LICENSES/GPL-3.0-only.txt src/LICENSES/GPL-2.0-only.txt \
  src/LICENSES/BSD-3-Clause.txt src/LICENSES/MIT.txt "$licences/"
for part in freetype harfbuzz-ng pcre2 libpng zlib double-conversion md4c blake2 sha1 sha3 \
    rfc6234 md4 md5 easing tinycbor pixman icc; do
  [ -d "src/src/3rdparty/$part" ] || continue
  mkdir -p "$licences/3rdparty/$part"
  find "src/src/3rdparty/$part" -maxdepth 1 -type f \
    \( -name 'qt_attribution.json' -o -iname '*LICENSE*' -o -iname 'COPYING*' -o -iname 'COPYRIGHT*' \) \
    -exec cp {} "$licences/3rdparty/$part/" \;
done
echo "Qt $qt_version ($debian_version), $compiler_version, built in $(((SECONDS - started) / 60)) min" \
  >"$partial/reestron-qt-build.txt"
rm -rf "$prefix"
mv "$partial" "$prefix"
say "done in $(((SECONDS - started) / 60)) min; build folder $(du -sh build | cut -f1), install $(du -sh "$prefix" | cut -f1)"
# The unpacked source and the build folder are not kept; the checked source package is.
rm -rf src build
echo "$prefix"
