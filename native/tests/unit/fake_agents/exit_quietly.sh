#!/bin/sh
# Ends at once, with nothing on its error output.
exit 3
