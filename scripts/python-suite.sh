#!/usr/bin/env bash
# Runs CPython's own tests of the process (signals, threads, subprocesses, faulthandler, sys)
# and of the prompt (pdb, code, getpass, tkinter) inside the console, from a start-up
# script, and with python3 itself, and lists every test whose outcome differs. Not part of
# the test suite: it takes minutes, and what it finds is read by a person (some differences
# are the console's on purpose).
#
#   scripts/python-suite.sh [module ...]     default: the nine modules above (tkinter's
#                                            need a display: run it under
#                                            tests/x11/with-xvfb.sh)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
version=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
"$here/scripts/deps.sh" "libpython$version-testsuite"
build="${CORVANE_BUILD_DIR:-$here/build}"
[ -x "$build/console" ] || "$here/scripts/build.sh"
modules=("$@")
[ ${#modules[@]} -gt 0 ] || modules=(test_signal test_threading test_subprocess test_faulthandler test_sys test_pdb test_code test_getpass test_tkinter)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/harness.py" <<'PY'
import json, os, sys, unittest

def ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from ids(test)
        else:
            yield test.id()

def run(modules, out):
    outcome = {}
    for name in modules:
        suite = unittest.defaultTestLoader.loadTestsFromName('test.' + name)
        # A suite lets go of its tests as it runs them.
        for test_id in list(ids(suite)):
            outcome[test_id] = 'ok'
        result = unittest.TestResult()
        suite.run(result)
        for test, _ in result.failures:
            outcome[test.id()] = 'failed'
        for test, _ in result.errors:
            outcome[test.id()] = 'error'
        for test, _ in result.skipped:
            outcome[test.id()] = 'skipped'
        for test, _ in result.expectedFailures:
            outcome[test.id()] = 'ok'
        with open(out, 'w') as f:
            json.dump(outcome, f, indent=1, sort_keys=True)

if __name__ == '__main__':
    run(sys.argv[2:], sys.argv[1])
PY
list=$(printf "'%s', " "${modules[@]}")
cat >"$work/suite.cvn" <<CVN
import sys; sys.path.insert(0, '$work'); import harness
harness.run([$list], '$work/console.json')
exit
CVN
echo "python3 ..."
(cd "$work" && /usr/bin/python3 harness.py "$work/python3.json" "${modules[@]}" >"$work/python3.log" 2>&1) || true
echo "console ..."
(cd "$work" && QT_QPA_PLATFORM=offscreen "$build/console" suite.cvn >"$work/console.log" 2>&1) || true
/usr/bin/python3 - "$work/python3.json" "$work/console.json" <<'PY'
import json, sys
a = json.load(open(sys.argv[1]))
try:
    b = json.load(open(sys.argv[2]))
except (OSError, ValueError):
    b = {}
differ = sorted(k for k in a.keys() | b.keys() if a.get(k) != b.get(k))
print(f"{len(a)} tests; python3: {sum(v == 'ok' for v in a.values())} ok, "
      f"console: {sum(v == 'ok' for v in b.values())} ok; {len(differ)} differ")
for k in differ:
    print(f"  {k}: python3 {a.get(k, 'not run')}, console {b.get(k, 'not run')}")
PY
