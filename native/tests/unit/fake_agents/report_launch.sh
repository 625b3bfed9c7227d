#!/bin/sh
# Prints how it was started, then waits for its input to end.
printf '{"args":%d,"color":"%s","cwd":"%s"}\n' "$#" "$FORCE_COLOR" "$(pwd)"
exec cat > /dev/null
