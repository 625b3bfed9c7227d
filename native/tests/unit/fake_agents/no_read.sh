#!/bin/sh
# Never reads its standard input.
exec sleep 1000
