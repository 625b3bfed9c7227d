#!/bin/sh
# A line that is not UTF-8 ends the relay; later writes to standard output then fail.
trap '' PIPE
printf '{"before":1}\n'
printf '{"bad":"\377"}\n'
printf '{"after":1}\n'
while :; do
  sleep 0.05
  printf '{"again":1}\n' 2>/dev/null || { echo "stdout closed" >&2; break; }
done
exec cat > /dev/null
