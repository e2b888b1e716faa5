#!/usr/bin/env python3
"""Reads ctest's output on standard input and shows it short.

    ctest ... | python3 scripts/suite-progress.py LOG [LAST_TEST_LOG]

On a terminal one line keeps the count up to date; elsewhere (CI) a line every tenth of the
suite. A test that fails is named at once; ctest's closing lines pass as they are, and after
them the output of every failed test, taken from ctest's per-test log (LAST_TEST_LOG). LOG gets
everything ctest printed. The exit code is ctest's, read from the environment's pipe status by
the caller.
"""
import os
import re
import shutil
import sys

# " 12/2127 Test  #398: Suite.Name/Param  # GetParam() = x .......***Failed    0.13 sec"
RESULT = re.compile(r"^\s*(\d+)/(\d+) Test\s+#\d+: (.*?) \.*\s*(\**[A-Z][A-Za-z :]*?)\s+([\d.]+) sec\s*$")
START = re.compile(r"^\s*Start\s+\d+: ")


def failed_outputs(path, names):
    """The output of each named test in ctest's LastTest.log."""
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return {}
    out = {}
    # Each test: 'N/M Testing: NAME' ... 'Output:' ruler, the output, '<end of output>'.
    for m in re.finditer(r"^\d+/\d+ Testing: ([^\n]*)\n(.*?)<end of output>", text, re.S | re.M):
        name = m.group(1)
        if name in names:
            body = m.group(2)
            ruler = body.find("----------------------------------------------------------\n")
            out[name] = body[ruler + 59:] if ruler >= 0 else body
    return out


def main():
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    log = open(sys.argv[1], "w", encoding="utf-8")
    last_log = sys.argv[2] if len(sys.argv) > 2 else None
    tty = sys.stdout.isatty()
    width = shutil.get_terminal_size((100, 24)).columns if tty else 0
    failed = []
    shown_step = -1
    in_tail = False
    for line in sys.stdin:
        log.write(line)
        log.flush()
        text = line.rstrip("\n")
        if in_tail:
            print(re.sub(r"\s{2,}", " ", text.rstrip()) if text.strip() else "", flush=True)
            continue
        if START.match(text):
            continue
        m = RESULT.match(text)
        if m:
            done, total, name, state, secs = m.groups()
            state = state.strip("*")
            done, total = int(done), int(total)
            if state not in ("Passed", "Skipped"):
                failed.append(name)
                if tty:
                    sys.stdout.write("\r\033[K")
                print(f"FAILED {name} ({state}, {secs} s)", flush=True)
            if tty:
                status = f"[{done}/{total}] {len(failed)} failed  {name}"
                sys.stdout.write("\r\033[K" + status[: max(width - 1, 10)])
                sys.stdout.flush()
            else:
                step = done * 10 // total
                if step != shown_step:
                    shown_step = step
                    print(f"[{done}/{total}] {len(failed)} failed", flush=True)
            continue
        if re.match(r"^\d+% tests passed", text) or text.startswith("No tests were found"):
            in_tail = True
            if tty:
                sys.stdout.write("\r\033[K")
            print(text, flush=True)
            continue
        if text.strip() and not text.startswith("Test project"):
            # Anything else ctest says (errors of its own) is shown as it comes.
            if tty:
                sys.stdout.write("\r\033[K")
            print(text, flush=True)
    if tty:
        sys.stdout.write("\r\033[K")
    if failed and last_log:
        outputs = failed_outputs(last_log, set(failed))
        for name in failed:
            print(f"\n===== output of {name}")
            print(outputs.get(name, "(not in the per-test log)").rstrip())
    print(f"Every line ctest printed: {sys.argv[1]}")
    if last_log:
        print(f"Every test's output: {last_log}")


if __name__ == "__main__":
    main()
