#!/bin/sh
# Writes two error lines, then keeps every byte of its standard input.
echo "$$" >> launches.log
echo "first trouble" >&2
echo "second trouble" >&2
exec cat > input.log
