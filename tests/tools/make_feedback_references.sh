#!/usr/bin/env bash
# Records the frames of the feedback packages (tests/support/vt_feedback_demo.h)
# that Vtframes.FeedbackFramesAsRecordedWithAndWithoutWarmUp compares with,
# into tests/data/feedback/vtframes.txt. Run it only after a change that is
# meant to alter them, and look at the frames first.
#   make_feedback_references.sh [BUILDDIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
out=$root/tests/data/feedback/vtframes.txt
mkdir -p "$(dirname "$out")"
VT_WRITE_FEEDBACK_REFERENCES=$out "$build/tests/test_tools" \
  --gtest_filter=Vtframes.FeedbackFramesAsRecordedWithAndWithoutWarmUp
echo "references written to $out"
