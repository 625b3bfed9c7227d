#!/bin/sh
# Closes its standard input at once and stays.
exec 0<&-
exec sleep 30
