#!/bin/sh
# Run by ctest after its tests: why each skipped case was skipped, from the reports the cases left
# in REPORTS (ctest itself calls them "Skipped" and no more).
# Usage: skip_reasons.sh REPORTS
cd "$1" 2>/dev/null || exit 0
skipped=$(find . -name '*.xml' -exec grep -l '<skipped' {} + | sort)
[ -n "$skipped" ] || exit 0
echo "Why they did not run:"
echo "$skipped" | while read -r report; do
  name=${report#./}
  # The message follows the line that names where the case skipped.
  awk -v name="${name%.xml}" '
    /<skipped / { taking = 1; why = ""; next }
    taking {
      done = sub(/]]><\/skipped>.*/, "")
      if (NF) why = why (why == "" ? "" : " ") $0
      if (done) { print "\t" name ": " (why == "" ? "no reason given" : why); taking = 0 }
    }
  ' "$report"
done
exit 0
