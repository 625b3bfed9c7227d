#!/bin/sh
# Takes one line, then ends.
echo "$$" >> launches.log
IFS= read -r line
printf '%s\n' "$line" >> input.log
exit 0
