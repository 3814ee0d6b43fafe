#!/usr/bin/env bash
# Every option that a program's --help names is in its manual page: a new
# option without a word in `man` fails here.
# Usage: check-manpages.sh PROGRAM MANPAGE [PROGRAM MANPAGE ...]
set -uo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_CONFIG_HOME=$scratch/.config XDG_RUNTIME_DIR=$scratch QT_QPA_PLATFORM=offscreen
failures=0
while (($# >= 2)); do
  program=$1 page=$2
  shift 2
  help=$("$program" --help 2>&1) || { echo "FAIL: $program --help"; failures=$((failures + 1)); continue; }
  manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null)
  [ -n "$manual" ] || { echo "FAIL: $page renders empty"; failures=$((failures + 1)); continue; }
  # Long options anywhere in the help, short ones where a line lists them.
  mapfile -t options < <({ grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help"
                           grep -oE -- '^ +-[a-zA-Z]\b' <<<"$help" | tr -d ' '; } | sort -u)
  ((${#options[@]})) || { echo "FAIL: $program --help names no options"; failures=$((failures + 1)); }
  for option in "${options[@]}"; do
    grep -qE -- "(^|[^a-zA-Z0-9-])$option([^a-zA-Z0-9-]|\$)" <<<"$manual" \
      || { echo "FAIL: $(basename "$page") lacks $option of $(basename "$program") --help"; failures=$((failures + 1)); }
  done
  echo "$(basename "$page"): ${#options[@]} options of --help: ${options[*]}"
done
((failures == 0)) || { echo "$failures option(s) missing"; exit 1; }
