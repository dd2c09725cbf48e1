#!/usr/bin/env python3
"""Tells whether every failed test of the last ctest run failed only because LeakSanitizer's own
stop-the-world tracer crashed at exit, after the test itself had passed (a known intermittent
fault of the leak checker, not of the program: it reports no leak and names no frame of ours).

Usage: lsan_tracer_crashes.py BUILD_DIR
Exit 0 and the names on standard output when that is so; exit 1 when any failure is anything
else, or when the logs cannot be read."""
import re
import sys
from pathlib import Path

TRACER_CRASH = re.compile(r"^Tracer caught signal \d+", re.M)
LSAN_FATAL = "LeakSanitizer has encountered a fatal error"
TEST_PASSED = "[  PASSED  ]"
TEST_FAILED = "[  FAILED  ]"


def outputs_by_test(log_text):
    """Each test's output in LastTest.log, by name."""
    outputs = {}
    for section in re.split(r"^(?=\d+/\d+ Testing: )", log_text, flags=re.M):
        name = re.search(r"^\d+/\d+ Testing: (.+)$", section, re.M)
        if name:
            outputs[name.group(1).strip()] = section
    return outputs


def is_tracer_crash_only(output):
    return (TRACER_CRASH.search(output) is not None and LSAN_FATAL in output
            and TEST_PASSED in output and TEST_FAILED not in output
            and "ERROR: LeakSanitizer: detected" not in output
            and "ERROR: AddressSanitizer" not in output and "runtime error:" not in output)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    temporary = Path(sys.argv[1]) / "Testing" / "Temporary"
    try:
        failed = [line.split(":", 1)[1].strip()
                  for line in (temporary / "LastTestsFailed.log").read_text().splitlines() if ":" in line]
        outputs = outputs_by_test((temporary / "LastTest.log").read_text(errors="replace"))
    except OSError:
        return 1
    if not failed or not all(is_tracer_crash_only(outputs.get(name, "")) for name in failed):
        return 1
    print("\n".join(failed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
