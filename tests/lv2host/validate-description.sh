#!/bin/sh
# The bundle's description checked against the LV2 schemas installed with the LV2 headers
# (lv2_validate, which runs sord_validate): any error fails, and the report is printed either way.
set -u
bundle="$1"
report=$(lv2_validate "$bundle"/*.ttl 2>&1)
status=$?
printf '%s\n' "$report"
if [ "$status" -ne 0 ]; then
    echo "lv2_validate failed with status $status" >&2
    exit 1
fi
if ! printf '%s\n' "$report" | grep -q '^Found 0 errors'; then
    echo "lv2_validate did not report 0 errors" >&2
    exit 1
fi
