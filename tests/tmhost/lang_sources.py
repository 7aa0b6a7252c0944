#!/usr/bin/env python3
"""Every text the bench host looks up (tr("..."), trf("...", ...) and trLater("...") in tools/tmhost/*.cpp
and its subfolders) has an entry in each language's table (lang_*.cpp): a text without one would be shown in English.
    lang_sources.py TMHOST_DIR          exit 1 naming each text missing, with its FILE:LINE
    lang_sources.py TMHOST_DIR --list   the texts missing, one a line, as C literals"""
import glob
import os
import re
import sys

LITERAL = r'"(?:[^"\\\n]|\\.)*"'
# A call whose first argument is one literal or several adjacent ones (as clang-format splits them).
CALL = re.compile(r'\b(?:trf?|trLater|trBoth|trfIn1251|in1251)\(\s*((?:' + LITERAL + r'\s*)+)[,)]')
ENTRY = re.compile(r'\{\s*((?:' + LITERAL + r'\s*)+),\s*((?:' + LITERAL + r'\s*)+)\}')
ESCAPES = {'n': '\n', 't': '\t', '"': '"', '\\': '\\', "'": "'", 'r': '\r'}


def unquote(run):
    text = ''
    for lit in re.findall(LITERAL, run):
        body, i = lit[1:-1], 0
        while i < len(body):
            if body[i] == '\\':
                text += ESCAPES.get(body[i + 1], body[i + 1])
                i += 2
            else:
                text += body[i]
                i += 1
    return text


def strip_comments(source):
    # Blanks comments out, keeping lines (and literals holding "//") as they are.
    out, i, n = [], 0, len(source)
    while i < n:
        if source[i] == '"':
            m = re.compile(LITERAL).match(source, i)
            out.append(m.group(0) if m else '"')
            i = m.end() if m else i + 1
        elif source.startswith('//', i):
            j = source.find('\n', i)
            j = n if j < 0 else j
            i = j
        elif source.startswith('/*', i):
            j = source.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * source.count('\n', i, j))
            i = j
        elif source[i] == "'":
            m = re.compile(r"'(?:[^'\\\n]|\\.)*'").match(source, i)
            out.append(m.group(0) if m else "'")
            i = m.end() if m else i + 1
        else:
            out.append(source[i])
            i += 1
    return ''.join(out)


def main():
    folder = sys.argv[1]
    tables = {}
    for path in sorted(glob.glob(os.path.join(folder, 'lang_*.cpp'))):
        source = strip_comments(open(path, encoding='utf-8').read())
        tables[os.path.basename(path)] = {unquote(m.group(1)) for m in ENTRY.finditer(source)}
    if not tables:
        print('no language table (lang_*.cpp) in ' + folder)
        return 1
    missing = []
    # Subfolders too: the console in a browser (web/) prints texts of its own.
    for path in sorted(glob.glob(os.path.join(folder, '**', '*.cpp'), recursive=True)):
        if os.path.dirname(path) == folder.rstrip(os.sep) and os.path.basename(path).startswith('lang'):
            continue
        source = strip_comments(open(path, encoding='utf-8').read())
        for m in CALL.finditer(source):
            text = unquote(m.group(1))
            line = source.count('\n', 0, m.start()) + 1
            for table, keys in tables.items():
                if text not in keys:
                    missing.append((os.path.relpath(path, folder), line, table, text))
    if '--list' in sys.argv:
        seen = set()
        for _, _, _, text in missing:
            if text not in seen:
                seen.add(text)
                print('"' + text.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n') + '"')
        return 0
    for path, line, table, text in missing:
        print('%s:%d: no entry in %s for "%s"' % (path, line, table, text))
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
