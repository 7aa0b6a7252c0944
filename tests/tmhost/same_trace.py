"""The round trip of a recording: what the driver traced of the packets it received in a run (JSON lines
of `tmhost ... --json`) comes back the same from `tmhost decode --json` of its recording.
   same_trace.py RUN.json DECODED.json"""
import json
import sys


def received(path):
    out = []
    for line in open(path, encoding="utf-8"):
        if not line.startswith("{"):
            continue
        e = json.loads(line)
        # Clock messages depend on the PC clock of each run; everything else the driver traced of the
        # packets it received must come back the same.
        if e.get("event") == "trace" and e["dir"] == "rx" and "SYSTIME" not in e["text"]:
            out.append((e["type"], e["text"], e["frame"]))
    return out


run, decoded = received(sys.argv[1]), received(sys.argv[2])
if not run or run != decoded:
    print(f"run: {len(run)} received traces, decoded: {len(decoded)}")
    for a, b in zip(run, decoded):
        if a != b:
            print("  run:    ", a)
            print("  decoded:", b)
            break
    sys.exit(1)
print(f"round trip: {len(run)} received traces alike")
