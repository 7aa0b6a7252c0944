#!/usr/bin/env python3
"""Every line the bench host writes itself is in Russian: the output of a run in Russian (text mode) has
no line of the bench host's own without a Cyrillic letter.

    russian_lines.py OUTPUT.txt

A line of an event names its kind, which must be Russian too; what follows is the bench host's, apart from
the driver's own texts, told apart as the output shows them: a message is the level (the bench host's
word) and the driver's text, a trace and a tree line are the driver's altogether, and a data record of
text is "текст" and the driver's line. What holds only numbers and addresses needs no letter. Prints each
offending line; exit 1 when there is one."""
import re
import sys

CYRILLIC = re.compile('[\u0400-\u04ff]')
EVENT = re.compile(r'^ *[0-9]+\.[0-9]{3} (\S+) +(.*)$')
NUMERIC = re.compile(r'^[0-9A-Fa-f,.:;/ +\-()\[\]>=]*$')
DRIVER_KINDS = {'трасса', 'дерево'}  # trace, tree


def offending(line):
    if not line.strip():
        return None
    if line.startswith('== '):
        return None if CYRILLIC.search(line) else 'a heading in English'
    m = EVENT.match(line)
    if not m:
        # Output of the bench host's own outside events (an error on stderr, ...).
        return None if CYRILLIC.search(line) or NUMERIC.match(line) else 'no Cyrillic'
    kind, rest = m.group(1), m.group(2)
    if not CYRILLIC.search(kind):
        return 'the kind "%s" in English' % kind
    if kind in DRIVER_KINDS:
        return None
    if kind == 'сообщение':  # message: LEVEL  [ADDRESS ]DRIVER'S TEXT
        return None if CYRILLIC.search(rest.split(' ', 1)[0]) else 'the level in English'
    if kind == 'данные':  # data: NODE  DESCRIPTION, a text record's description being the driver's line
        description = rest.split('  ', 1)[1] if '  ' in rest else rest
        if description.startswith('текст  '):
            return None
        rest = description
    if NUMERIC.match(rest) or CYRILLIC.search(rest):
        return None
    return 'no Cyrillic'


def main():
    bad = 0
    lines = 0
    with open(sys.argv[1], encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\r\n')
            lines += 1
            why = offending(line)
            if why:
                bad += 1
                print('%s:%d: %s: %s' % (sys.argv[1], number, why, line))
    if lines == 0:
        print('%s: no output' % sys.argv[1])
        return 1
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
