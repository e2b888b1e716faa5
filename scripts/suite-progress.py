#!/usr/bin/env python3
"""Reads ctest's output on standard input and shows it short.

    ctest ... | python3 scripts/suite-progress.py LOG [LAST_TEST_LOG]

On a terminal one line keeps the count up to date; elsewhere (CI) a line every tenth of the
suite. A test that ends in any way but a pass or a skip (failed, crashed, aborted, timed out, a
required expression missing or a forbidden one found, not run) is named at once with that end;
ctest's closing lines pass as they are, each skipped test there with the reason it gave (a reason
several share once, after them), and after them the end of every failed test's output (its last
lines, and before them the lines that name a failure, every line cut short), both taken from
ctest's per-test log (LAST_TEST_LOG), which holds all of it. LOG gets everything ctest printed. The
exit code is ctest's, read from the environment's pipe status by the caller.
"""
import os
import re
import shutil
import sys

# " 12/2127 Test  #398: Suite.Name/Param  # GetParam() = x .......***Failed    0.13 sec"; ctest pads
# the name with dots, and the end that follows may run over several lines (a required expression's
# text holds a line break) before the time closes it.
RESULT = re.compile(r"^\s*(\d+)/(\d+) Test\s+#(\d+): (.*)$")
RESULT_TIME = re.compile(r"\s+([\d.]+) sec\s*$")
RESULT_LINES = 50
START = re.compile(r"^\s*Start\s+(\d+): (.*)$")


# "	  2 - TftpTest.Gets (Skipped)" among ctest's closing lines.
SKIPPED_LINE = re.compile(r"^\s*(\d+) - (.*) \(Skipped\)\s*$")

RULER = "-" * 58


def outputs_of(path, names):
    """The output of each named test in ctest's LastTest.log, as a list of its lines.

    A record: 'N/M Testing: NAME', 'Output:' and a ruler, the output, '<end of output>' and
    'Test time = ...', ctest's verdict, '"NAME" end time: ...' and '"NAME" time elapsed: ...'. The
    output ends at the last '<end of output>' before the record's end, so a test that prints that
    text itself is not cut there.
    """
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except OSError:
        return {}
    out = {}
    name = None
    body = None
    i = 0
    while i < len(lines):
        line = lines[i]
        if name is None:
            m = re.match(r"^\d+/\d+ Testing: (.*)$", line)
            if m:
                name, body = m.group(1), None
        elif body is None:
            if line == "Output:" and i + 1 < len(lines) and lines[i + 1] == RULER:
                body = []
                i += 1
        elif line.startswith(f'"{name}" time elapsed: '):
            if name in names:
                end = len(body)
                for j in range(len(body) - 2, -1, -1):
                    if body[j] == "<end of output>" and body[j + 1].startswith("Test time ="):
                        end = j
                        break
                out[name] = body[:end]
            name = body = None
        elif name in names:
            body.append(line)
        i += 1
    return out


# A failed test's output is shown by its last lines; a fuzz target's can run to tens of thousands.
TAIL_LINES = 150
# Lines before the tail that name what failed (gtest's, a sanitizer's, libFuzzer's, ctest's own).
FAILURE_LINE = re.compile(
    r"Failure$|\[  FAILED  \]|==\d+==\s*ERROR|^SUMMARY: |deadly signal|runtime error:|Too many open files|"
    r"; exiting|Assertion .* failed|\*\*\*Timeout|Test timeout|Segmentation fault|Aborted|terminate called")
FAILURE_LINES_SHOWN = 20
# Every line shown is cut to this many characters, so the block stays small whatever a test printed.
LINE_CHARS = 1000


def cut(line, chars=LINE_CHARS):
    if len(line) <= chars:
        return line
    return f"{line[:chars]} ... ({len(line) - chars} more characters)"


def short_form(lines, log):
    """The end of a failed test's output, led by the lines before it that name a failure."""
    while lines and not lines[-1].strip():
        lines = lines[:-1]
    if not lines:
        return "(the test printed nothing)"
    if len(lines) <= TAIL_LINES + FAILURE_LINES_SHOWN:
        return "\n".join(cut(line) for line in lines)
    head = lines[:-TAIL_LINES]
    named = [(i, line) for i, line in enumerate(head, 1) if FAILURE_LINE.search(line)]
    shown = []
    if named:
        shown.append(f"(lines that name a failure, of the {len(head)} before the last {TAIL_LINES}:)")
        for i, line in named[:FAILURE_LINES_SHOWN]:
            shown.append(f"{i:>7}: {cut(line, 400)}")
        if len(named) > FAILURE_LINES_SHOWN:
            shown.append(f"   ... and {len(named) - FAILURE_LINES_SHOWN} more such lines")
    shown.append(f"(... {len(head)} lines left out; all {len(lines)} lines: {log})")
    shown.extend(cut(line) for line in lines[-TAIL_LINES:])
    return "\n".join(shown)


def parse_result(text, names):
    """(done, total, name, end, seconds) of a whole result line, its end as ctest put it."""
    m = RESULT.match(text)
    done, total, number, rest = m.groups()
    t = RESULT_TIME.search(rest)
    secs = t.group(1)
    rest = rest[: t.start()]
    name = names.get(number)
    if name is not None and rest.startswith(name + " "):
        rest = rest[len(name) + 1:]
    else:
        n = re.match(r"(.*?) \.{3,}", rest)
        name, rest = (n.group(1), rest[n.end():]) if n else (rest, "")
    end = rest.lstrip(".")
    return int(done), int(total), name, end, secs


def end_said(end):
    """ctest's end of a test in words: "Subprocess aborted, Exception", "Timeout", ..."""
    # "***Failed  Required regular expression ...": a word, two spaces, what it means.
    parts = [": ".join(" ".join(w.split()) for w in re.split(r"\s{2,}", p.strip())).rstrip(":")
             for p in end.split("***")]
    return cut(", ".join(p for p in parts if p), 300)


def passed_or_skipped(end):
    said = end.strip("*").strip()
    return said == "Passed" or said.startswith("Skipped") or said == "Not Run (Disabled)"


def skip_reason(lines):
    """What a skipped test said: gtest's lines after "file:line: Skipped", in one line."""
    for i, line in enumerate(lines):
        if line.rstrip().endswith(": Skipped"):
            said = []
            for rest in lines[i + 1:]:
                if rest.startswith("[  SKIPPED ]"):
                    break
                if rest.strip():
                    said.append(rest.strip())
            return cut(" ".join(said)) or "(no reason given)"
    return "(no reason given)"


def print_shared(skips):
    """One line per reason of the skipped tests just listed: which of them, and why."""
    by_reason = {}
    for number, name, reason in skips:
        by_reason.setdefault(reason, []).append((number, name))
    for reason, tests in by_reason.items():
        prefix = os.path.commonprefix([name for _, name in tests])
        which = prefix + "*" if len(prefix) >= 3 else ", ".join(number for number, _ in tests)
        print(f" {len(tests)} skipped ({which}): {reason}")


def main():
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    log = open(sys.argv[1], "w", encoding="utf-8")
    last_log = sys.argv[2] if len(sys.argv) > 2 else None
    tty = sys.stdout.isatty()
    width = shutil.get_terminal_size((100, 24)).columns if tty else 0
    failed = []
    skipped = []
    # The test of each number, from ctest's "Start N: NAME".
    names = {}
    # A result line that ctest has not ended yet (its end runs over several lines).
    pending = None
    # ctest's list of the places it looked for a program it did not find stays in the log.
    in_places = False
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
        if pending is not None:
            pending.append(text)
            if not RESULT_TIME.search(text) and len(pending) < RESULT_LINES:
                continue
            text, pending = " ".join(pending), None
        if in_places:
            in_places = not text.startswith("Unable to find executable")
            if in_places:
                continue
        if text == "Looked in the following places:":
            in_places = True
            continue
        m = START.match(text)
        if m:
            names[m.group(1)] = m.group(2).rstrip()
            continue
        if RESULT.match(text) and not RESULT_TIME.search(text):
            pending = [text]
            continue
        if RESULT.match(text) and RESULT_TIME.search(text):
            done, total, name, end, secs = parse_result(text, names)
            if end.strip("*").strip().startswith("Skipped"):
                skipped.append(name)
            elif not passed_or_skipped(end):
                failed.append(name)
                if tty:
                    sys.stdout.write("\r\033[K")
                print(f"FAILED {name} ({end_said(end)}, {secs} s)", flush=True)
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
    if pending is not None:
        print("\n".join(pending))
    reasons = outputs_of(last_log, set(skipped)) if skipped and last_log else {}
    why = {name: skip_reason(lines) for name, lines in reasons.items()}
    # A reason that several skipped tests share is said once, after them.
    held = {}
    for reason in why.values():
        held[reason] = held.get(reason, 0) + 1
    shared = []
    for text in tail:
        shown = re.sub(r"\s{2,}", " ", text.rstrip()) if text.strip() else ""
        m = SKIPPED_LINE.match(text)
        if m and m.group(2) in why:
            reason = why[m.group(2)]
            if held[reason] == 1:
                shown += ": " + reason
            else:
                shared.append((m.group(1), m.group(2), reason))
        elif shared:
            print_shared(shared)
            shared = []
        print(shown)
    print_shared(shared)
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
