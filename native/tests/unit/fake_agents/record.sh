#!/bin/sh
# Keeps every byte of its standard input in input.log, in its working folder.
echo "$$" >> launches.log
exec cat > input.log
