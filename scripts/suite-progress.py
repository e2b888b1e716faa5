#!/usr/bin/env python3
"""Reads ctest's output on standard input and shows it short.

    ctest ... | python3 scripts/suite-progress.py LOG [LAST_TEST_LOG]

On a terminal one line keeps the count up to date; elsewhere (CI) a line every tenth of the
suite. A test that fails is named at once; ctest's closing lines pass as they are, each skipped
test there with the reason it gave, and after them the end of every failed test's output (its last
lines, and before them the lines that name a failure), both taken from ctest's per-test log
(LAST_TEST_LOG), which holds all of it. LOG gets everything ctest printed. The exit code is ctest's, read from the environment's pipe status by
the caller.
"""
import os
import re
import shutil
import sys

# " 12/2127 Test  #398: Suite.Name/Param  # GetParam() = x .......***Failed    0.13 sec"
RESULT = re.compile(r"^\s*(\d+)/(\d+) Test\s+#\d+: (.*?) \.*\s*(\**[A-Z][A-Za-z :]*?)\s+([\d.]+) sec\s*$")
START = re.compile(r"^\s*Start\s+\d+: ")


# "	  2 - TftpTest.Gets (Skipped)" among ctest's closing lines.
SKIPPED_LINE = re.compile(r"^\s*\d+ - (.*) \(Skipped\)\s*$")


def outputs_of(path, names):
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


# A failed test's output is shown by its last lines; a fuzz target's can run to tens of thousands.
TAIL_LINES = 150
# Lines before the tail that name what failed (gtest's, a sanitizer's, libFuzzer's, ctest's own).
FAILURE_LINE = re.compile(
    r"Failure$|\[  FAILED  \]|==\d+==\s*ERROR|^SUMMARY: |deadly signal|runtime error:|Too many open files|"
    r"; exiting|Assertion .* failed|\*\*\*Timeout|Test timeout|Segmentation fault|Aborted|terminate called")
FAILURE_LINES_SHOWN = 20


def short_form(output, log):
    """The end of a failed test's output, led by the lines before it that name a failure."""
    lines = output.rstrip().splitlines()
    if len(lines) <= TAIL_LINES + FAILURE_LINES_SHOWN:
        return "\n".join(lines)
    head = lines[:-TAIL_LINES]
    named = [(i, line) for i, line in enumerate(head, 1) if FAILURE_LINE.search(line)]
    shown = []
    if named:
        shown.append(f"(lines that name a failure, of the {len(head)} before the last {TAIL_LINES}:)")
        for i, line in named[:FAILURE_LINES_SHOWN]:
            shown.append(f"{i:>7}: {line[:400]}")
        if len(named) > FAILURE_LINES_SHOWN:
            shown.append(f"   ... and {len(named) - FAILURE_LINES_SHOWN} more such lines")
    shown.append(f"(... {len(head)} lines left out; all {len(lines)} lines: {log})")
    shown.extend(line[:2000] for line in lines[-TAIL_LINES:])
    return "\n".join(shown)


def skip_reason(output):
    """What a skipped test said: gtest's lines after "file:line: Skipped", in one line."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.rstrip().endswith(": Skipped"):
            said = []
            for rest in lines[i + 1:]:
                if rest.startswith("[  SKIPPED ]"):
                    break
                if rest.strip():
                    said.append(rest.strip())
            return " ".join(said) or "(no reason given)"
    return "(no reason given)"


def main():
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    log = open(sys.argv[1], "w", encoding="utf-8")
    last_log = sys.argv[2] if len(sys.argv) > 2 else None
    tty = sys.stdout.isatty()
    width = shutil.get_terminal_size((100, 24)).columns if tty else 0
    failed = []
    skipped = []
    shown_step = -1
    in_tail = False
    in_labels = False
    # The closing lines, shown once ctest has ended and closed its per-test log.
    tail = []
    for line in sys.stdin:
        log.write(line)
        log.flush()
        text = line.rstrip("\n")
        if in_tail:
            # The time per label stays in the log.
            if text.startswith("Label Time Summary:"):
                in_labels = True
                continue
            if in_labels:
                in_labels = bool(text.strip())
                continue
            tail.append(text)
            continue
        if START.match(text):
            continue
        m = RESULT.match(text)
        if m:
            done, total, name, state, secs = m.groups()
            state = state.strip("*")
            done, total = int(done), int(total)
            if state == "Skipped":
                skipped.append(name)
            elif state != "Passed":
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
    reasons = outputs_of(last_log, set(skipped)) if skipped and last_log else {}
    for text in tail:
        shown = re.sub(r"\s{2,}", " ", text.rstrip()) if text.strip() else ""
        m = SKIPPED_LINE.match(text)
        if m and m.group(1) in reasons:
            shown += ": " + skip_reason(reasons[m.group(1)])
        print(shown)
    if failed and last_log:
        outputs = outputs_of(last_log, set(failed))
        for name in failed:
            print(f"\n===== output of {name}")
            if name in outputs:
                print(short_form(outputs[name], last_log))
            else:
                print("(not in the per-test log)")
    print(f"Every line ctest printed: {sys.argv[1]}")
    if last_log:
        print(f"Every test's output: {last_log}")


if __name__ == "__main__":
    main()
