#!/usr/bin/python3
"""Checks every line of tmhost --json output files against the event schema; prints each bad line."""
import json
import sys

import jsonschema

with open(sys.argv[1], encoding="utf-8") as f:
    validator = jsonschema.Draft7Validator(json.load(f))
bad = 0
lines = 0
for name in sys.argv[2:]:
    with open(name, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            lines += 1
            try:
                errors = [e.message for e in validator.iter_errors(json.loads(line))]
            except json.JSONDecodeError as e:
                errors = [f"not JSON: {e}"]
            if errors:
                bad += 1
                if bad <= 10:
                    print(f"{name}:{number}: {errors[0]}: {line.strip()[:200]}")
print(f"{lines} lines, {bad} not valid")
sys.exit(1 if bad or not lines else 0)
