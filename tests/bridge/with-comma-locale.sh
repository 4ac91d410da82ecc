#!/usr/bin/env bash
# Runs the command under a locale whose decimal separator is a comma, as a
# user's environment may set it for the Java virtual machine; exits 77 (the
# test is skipped) with a message where no such locale is installed.
for l in $(locale -a 2>/dev/null); do
  if [ "$(LC_ALL=$l locale decimal_point 2>/dev/null)" = "," ]; then
    LC_ALL=$l exec "$@"
  fi
done
echo "no locale with a decimal comma is installed (./test makes one): skipped"
exit 77
