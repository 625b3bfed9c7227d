#!/bin/sh
# Writes one error line for each input line; an empty input line gives an empty one.
while IFS= read -r line; do
  printf '%s\n' "$line" | sed 's/.*"platform":"\([^"]*\)".*/\1/' >&2
done
