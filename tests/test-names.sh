#!/usr/bin/env bash
# Every test's name fits the test log in a 100-column terminal. ctest writes a line such as
#   " 12/360 Test  #26: <name> ........   Passed    0.05 sec"
# and pads every name to the longest one, so one long name widens every line: 19 columns
# before the name, 4 of dots, 21 after it leave 56 for the name; 55 keeps a column spare.
set -uo pipefail
ctest="$1"
limit=55
names=$("$ctest" -N) || { echo "ctest -N failed"; exit 1; }
long=$(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$names" | awk -v max="$limit" 'length($0) > max { print length($0) ": " $0 }')
if [ -n "$long" ]; then
  echo "test names longer than $limit characters:"
  echo "$long"
  exit 1
fi
echo "test names: every one fits in $limit characters"
