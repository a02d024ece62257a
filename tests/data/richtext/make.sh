#!/bin/sh
# The rich-text fixtures, written once by pandoc from their sources here.
set -e
cd "$(dirname "$0")"
for m in *.md; do pandoc -s -f markdown -t rtf "$m" -o "${m%.md}.rtf"; done
