#!/bin/sh
# Cross-checks JSON path reads against jq on the same file.
#
#   check_paths_with_jq.sh --paths RECORD.json
#       prints every path of the record, one a line, in the program's path
#       form ("metadata.title[0]._text", "[0].pid"); members whose names hold
#       ".", "[" or "]" are left out, as that form cannot name them.
#   check_paths_with_jq.sh RECORD.json READS.json
#       READS.json is an array of {"path": ..., "value": ...}; every value must
#       equal what `jq -r` gives for that path: a string as it is, a number,
#       boolean, object or array as compact JSON, null or nothing as "".
#       Prints each difference and exits 1 when there is one.
set -eu

if [ "$1" = "--paths" ]; then
    exec jq -r '
      paths
      | select(all(.[]; type == "number" or (test("[.\\[\\]]") | not)))
      | map(if type == "number" then "[\(.)]" else ".\(.)" end)
      | join("") | ltrimstr(".")' "$2"
fi

diffs=$(jq -r -n --slurpfile doc "$1" --slurpfile reads "$2" '
  def steps: [scan("\\[[0-9]+\\]|[^.\\[\\]]+")
              | if startswith("[") then .[1:-1] | tonumber else . end];
  def text: if . == null then "" elif type == "string" then . else tojson end;
  $reads[0][] as $r
  | ($doc[0] | (try getpath($r.path | steps) catch null) | text) as $jq
  | select($jq != $r.value)
  | "\($r.path)\tread \($r.value | @json)\tjq \($jq | @json)"')
if [ -n "$diffs" ]; then
    printf '%s\n' "$diffs"
    exit 1
fi
