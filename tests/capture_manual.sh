# The capture program's manual page documents every option its --help lists, and no other, in
# the same order: each long option of the help text has its entry in dist/frostlume-capture.1.in
# and the other way round. Usage: capture_manual.sh <build dir> <source dir>
set -u
build=${1:?usage: capture_manual.sh <build dir> <source dir>}
page=${2:?usage: capture_manual.sh <build dir> <source dir>}/dist/frostlume-capture.1.in
help=$("$build/frostlume-capture" --help) || { echo "FAIL: frostlume-capture --help failed" >&2; exit 1; }
from_help=$(echo "$help" | grep -oE '(^|[ ,])--[a-z][a-z-]*' | sed 's/^[ ,]*//' | sort -u)
# In the OPTIONS section an entry starts with .TP; its next line names the option as \-\-name.
from_page=$(awk '/^\.SH/ {options = ($2 == "OPTIONS")}
    options && previous == ".TP" {print} {previous = $0}' "$page" |
    grep -oE '\\-\\-[a-z][a-z-]*' | sed 's/\\-/-/g' | sort -u)
[ -n "$from_help" ] || { echo "FAIL: no options found in --help" >&2; exit 1; }
status=0
for option in $(comm -23 <(echo "$from_help") <(echo "$from_page")); do
    echo "FAIL: $option is in --help but has no entry in $page" >&2
    status=1
done
for option in $(comm -13 <(echo "$from_help") <(echo "$from_page")); do
    echo "FAIL: $page has an entry for $option, which --help does not list" >&2
    status=1
done
# Each option's first mention in --help starts its entry there.
in_order() { echo "$1" | grep -oE '(^|[ ,])--[a-z][a-z-]*' | sed 's/^[ ,]*//' | awk '!seen[$0]++'; }
help_order=$(echo "$help" | grep -E '^  +-' | { in_order "$(cat)"; })
page_order=$(awk '/^\.SH/ {options = ($2 == "OPTIONS")}
    options && previous == ".TP" {print} {previous = $0}' "$page" |
    grep -oE '\\-\\-[a-z][a-z-]*' | sed 's/\\-/-/g' | awk '!seen[$0]++')
if [ "$status" = 0 ] && [ "$help_order" != "$page_order" ]; then
    echo "FAIL: $page lists its entries as $(echo $page_order), not in --help's order" >&2
    status=1
fi
[ "$status" = 0 ] && echo "ok: the manual page has an entry for each of $(echo $from_help)"
exit $status
