#!/bin/sh
# The awkward standard-output lines, the last one without a line break.
printf '  {"type":"info","message":"hi"}  \r\n'
printf '\n   \n'
printf 'plain words\n'
printf '{"a":1} trailing\n'
printf '42\n"text"\nnull\n[1,{"b":2,"a":1}]\n'
printf '{"k":1,"k":2}\n'
printf '{"n":18446744073709551615,"m":-9223372036854775808,"f":1.5}\n'
printf '\342\200\203{"type":"wide"}\302\240\n'
awk 'BEGIN { for (i = 0; i < 10000; i++) printf "["; for (i = 0; i < 10000; i++) printf "]"; print "" }'
printf '{"last":true}'
exec 1>&-
exec cat > /dev/null
