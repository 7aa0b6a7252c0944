"""Checks values inside the dissector trees that tshark -T json prints: items, quality bits, controls,
the 32 statuses and the expert info of malformed packets."""
import json
import sys


class Pairs(list):
    """A JSON object as its (key, value) pairs: tshark repeats keys (one per item of a frame)."""

    def get(self, key, default=None):
        return next((v for k, v in self if k == key), default)


def walk(node, key):
    """Every value stored under `key`, depth first, in order."""
    if isinstance(node, Pairs):
        for k, v in node:
            if k == key:
                yield v
            yield from walk(v, key)
    elif isinstance(node, list):
        for v in node:
            yield from walk(v, key)


def load(path):
    with open(path) as f:
        return json.load(f, object_pairs_hook=Pairs)


def layer(packets, number, proto):
    return packets[number - 1].get("_source").get("layers").get(proto, Pairs())


failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: {got!r}, expected {want!r}")


rqbus = load(sys.argv[1])
korven = load(sys.argv[2])
expect("rqbus packets", len(rqbus), 23)
expect("korven packets", len(korven), 11)

p1 = layer(rqbus, 1, "rqbus")
expect("frame 1 numbers", list(walk(p1, "rqbus.item.number")), ["5", "6", "7"])
expect("frame 1 two-bit states", list(walk(p1, "rqbus.q.state")), ["2", "0"])
expect("frame 1 invalid bits", list(walk(p1, "rqbus.q.iv")), ["0", "0", "1"])
expect("frame 1 valid", list(walk(p1, "rqbus.q.valid")), ["1", "1", "0"])
p3 = layer(rqbus, 3, "rqbus")
expect("frame 3 flagged", list(walk(p3, "rqbus.q.flagged")), ["1"])
expect("frame 3 stamp marks", (list(walk(p3, "rqbus.stamp.iv")), list(walk(p3, "rqbus.stamp.r1"))), (["1"], ["1"]))
p4 = layer(rqbus, 4, "rqbus")
expect("frame 4 select", list(walk(p4, "rqbus.control.select")), ["1"])
expect("frame 4 on", list(walk(p4, "rqbus.control.on")), ["1"])
p6 = layer(rqbus, 6, "rqbus")
expect("frame 6 select", list(walk(p6, "rqbus.control.select")), ["0"])
p12 = layer(rqbus, 12, "rqbus")
expect("frame 12 ms", list(walk(p12, "rqbus.time.ms")), ["250"])
expect("frame 12 check good", list(walk(p12, "rqbus.check.good")), ["1"])
p15 = layer(rqbus, 15, "rqbus")
expect("frame 15 check good", list(walk(p15, "rqbus.check.good")), ["0"])

for n, key in ((14, "rqbus.malformed"), (19, "rqbus.malformed"), (20, "rqbus.stamp.rejected"),
               (21, "rqbus.truncated"), (22, "rqbus.malformed"), (15, "rqbus.check.bad")):
    if not list(walk(layer(rqbus, n, "rqbus"), key)):
        failures.append(f"frame {n}: no expert info {key}")
for n, key in ((4, "korven.dropped"), (7, "korven.malformed"), (8, "korven.malformed"),
               (9, "korven.truncated"), (10, "korven.malformed")):
    if not list(walk(layer(korven, n, "korven"), key)):
        failures.append(f"korven packet {n}: no expert info {key}")

k5 = layer(korven, 5, "korven")
statuses = list(walk(k5, "korven.status"))
expect("korven 5 statuses", statuses, [str(i) for i in range(32)])
expect("korven 5 on", [s for s, v in zip(statuses, walk(k5, "korven.status.value")) if v == "1"], ["0", "2", "31"])
k3 = layer(korven, 3, "korven")
expect("korven 3 unit", list(walk(k3, "korven.unit")), ["fa:ce:cc:01:02:03"])
expect("korven 3 values", list(walk(k3, "korven.value")), ["100", "-5"])

for text in (open(sys.argv[1]).read(), open(sys.argv[2]).read()):
    if "Lua Error" in text or "Dissector fault" in text:
        failures.append("a Lua error in the tree")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
