#!/usr/bin/env bash
# Prints the address of the Debian archive this machine's packages come from, where Qt's source
# package is in the pool: the URI of the first apt source, deb or deb-src, of the release itself
# (bookworm, say; not bookworm-updates or bookworm-security) with the component main, without a
# trailing slash. The sources are read as apt reads them: sources.list in the one-line form, then
# the files of sources.list.d in the order of their names, *.list in the one-line form and
# *.sources in deb822 form; options in brackets, comments, disabled entries and sources other than
# http, https, ftp and file (cdrom:, say) are passed over. REESTRON_DEBIAN_ARCHIVE, when set, is
# taken instead. When no source names the archive, one line says so and what to set, and it fails.
# It reads files only: no root and no network.
#
#   scripts/debian-archive.sh [APT_FOLDER [RELEASE]]
#     APT_FOLDER  apt's settings (default: REESTRON_APT_FOLDER, or else /etc/apt)
#     RELEASE     the release's code name (default: VERSION_CODENAME of /etc/os-release)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
say_stops
folder="${1:-${REESTRON_APT_FOLDER:-/etc/apt}}"
release="${2:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}"

if [ -n "${REESTRON_DEBIAN_ARCHIVE:-}" ]; then
  echo "${REESTRON_DEBIAN_ARCHIVE%%/}"
  exit 0
fi

files=()
[ ! -f "$folder/sources.list" ] || files+=("$folder/sources.list")
for file in "$folder"/sources.list.d/*; do
  case "$file" in
    *.list | *.sources) [ ! -f "$file" ] || files+=("$file") ;;
  esac
done

archive=""
if [ -n "$release" ] && [ ${#files[@]} -gt 0 ]; then
  archive="$(awk -v release="$release" '
    function has(list, word,   n, i, words) {
      n = split(list, words, " ")
      for (i = 1; i <= n; i++) if (words[i] == word) return 1
      return 0
    }
    # An entry, its types, URIs, suites and components each a list of words: the first URI of
    # the first entry of the release with main, by http, https, ftp or file, is the archive.
    function entry(types, uris, suites, components, enabled,   n, i, list) {
      if (found || enabled == "no" || !(has(types, "deb") || has(types, "deb-src"))) return
      if (!has(suites, release) || !has(components, "main")) return
      n = split(uris, list, " ")
      for (i = 1; i <= n; i++) {
        if (list[i] !~ /^(https?|ftp|file):/) continue
        sub(/\/+$/, "", list[i])
        print list[i]
        found = 1
        return
      }
    }
    function flush() {
      if (seen) entry(fields["types"], fields["uris"], fields["suites"], fields["components"],
                      tolower(fields["enabled"]))
      split("", fields)
      seen = 0
      field = ""
    }
    FNR == 1 { flush(); deb822 = FILENAME ~ /[.]sources$/ }
    # The one-line form: TYPE [OPTIONS] URI SUITE COMPONENT...
    !deb822 {
      line = $0
      sub(/#.*/, "", line)
      if (split(line, words, " ") < 4 || (words[1] != "deb" && words[1] != "deb-src")) next
      sub(/^[[:space:]]*deb(-src)?[[:space:]]+/, "", line)
      if (line ~ /^[[]/) {
        if (!index(line, "]")) next
        line = substr(line, index(line, "]") + 1)
      }
      n = split(line, words, " ")
      components = ""
      for (i = 3; i <= n; i++) components = components " " words[i]
      entry("deb", words[1], words[2], components, "")
      next
    }
    # deb822: stanzas of "Field: value" lines apart by blank lines, where a line that begins
    # with white space goes on the field before it.
    /^[[:space:]]*$/ { flush(); next }
    /^#/ { next }
    /^[[:space:]]/ { if (field != "") fields[field] = fields[field] " " $0; next }
    /^[^:[:space:]]+:/ {
      field = tolower(substr($0, 1, index($0, ":") - 1))
      fields[field] = substr($0, index($0, ":") + 1)
      gsub(/^[[:space:]]+|[[:space:]]+$/, "", fields[field])
      seen = 1
    }
    END { flush() }' "${files[@]}")"
fi

if [ -z "$archive" ]; then
  echo "debian-archive.sh: no apt source in $folder names a Debian archive of ${release:-this release}" \
    "with main, where Qt's source package is: set REESTRON_DEBIAN_ARCHIVE to such an archive's" \
    "address, as a 'deb' line names it (http://HOST/debian)" >&2
  exit 1
fi
echo "$archive"
