# Sourced by the scripts that make release files: SOURCE_DATE_EPOCH, the date those files carry,
# is the last commit's time unless the caller set it, so that a rebuild of a commit gives the
# same bytes whenever it runs. Outside a git checkout it stays unset.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=""
fi
if [ -n "$SOURCE_DATE_EPOCH" ]; then
    export SOURCE_DATE_EPOCH
else
    unset SOURCE_DATE_EPOCH
fi
