#!/usr/bin/env python3
"""The time view of a run as its decisions, device by device, checked against the expected ones.

    time_view_digest.py EXPECTED CASE RUN.json

RUN.json holds the JSON lines of `tmhost ... --json --time`. Each device's decisions are written in the
order of its time packets, a run of one decision as that decision and "+", a correction with how far
the clock moved, in seconds to a tenth: "16,1,1 RQ-BUS: first-packet, corrected +1.5 s, within-tolerance+". The lines
of EXPECTED that start with "CASE " are the digest expected; the Linux and the Windows build check the
same file, so their time views agree decision for decision. Prints the digest; exit 1 on a difference.
"""
import json
import sys


def digest(lines):
    devices = {}
    for line in lines:
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if event.get("event") != "time":
            continue
        step = event["decision"]
        if step == "corrected":
            step += " %+.1f s" % (event["movedMs"] / 1000)
        steps = devices.setdefault(event["port"] + " " + event["device"], [])
        if steps and steps[-1].rstrip("+") == step:
            steps[-1] = step + "+"
        else:
            steps.append(step)
    return ["%s: %s" % (device, ", ".join(steps)) for device, steps in sorted(devices.items())]


def main():
    expected_path, case, run_path = sys.argv[1:4]
    with open(run_path, encoding="utf-8", errors="replace") as run:
        got = digest(run)
    with open(expected_path, encoding="utf-8") as f:
        expected = [l[len(case) + 1:].rstrip("\n") for l in f if l.startswith(case + " ")]
    for line in got:
        print("    " + line)
    if not expected:
        print("no expected digest for %s in %s" % (case, expected_path))
        return 1
    if got != expected:
        print("expected:")
        for line in expected:
            print("    " + line)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
