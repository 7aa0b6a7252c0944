#!/usr/bin/env python3
"""Keeps the Russian manual (docs/ru/) in step with the English one (docs/).

  check_translation.py ROOT [--pending PAGE,...]   every English page has its Russian page, alike in shape and names
  check_translation.py self-test                   the check catches a missing page, a lost heading, table or name

For every English page docs/*.md (and the man page docs/tmhost.1) there must be docs/ru/<the same name>,
and the two must agree in
  - the sequence of heading levels (Markdown #..., man .SH/.SS);
  - their tables, in order, each with as many columns and rows;
  - their code blocks, in order, each with the same language, and the same command lines: in a sh block
    every line (a trailing # comment may be translated), elsewhere the lines that start with "$ ",
    "tmhost " or a Windows prompt (C:\\...>), and their continuation lines (output lines may differ: the
    Russian bench host prints Russian);
  - the names: every code span of the English page is a code span of the Russian one (commands, options,
    properties, node tags, file names and the driver's message texts), and every option (--x), property
    or node tag (xalt..., qrb..., rqbTcor..., TMO_...) and file name the English page writes anywhere, its
    code blocks included, occurs in the Russian page. On the man page the names are its bold texts.
A page named with --pending is one whose translation is still to come: it is checked once it exists.
Each finding names the page and the English heading it stands under.
"""
import pathlib
import re
import sys
import tempfile

from check_docs import written_code_spans

KEY = re.compile(r"(?<![\w])(?:xalt[A-Z]\w*|qrb[A-Z]\w*|rqbTcor[A-Z]\w*|TMO_[A-Z0-9_]+)")
OPTION = re.compile(r"(?<![\w\\-])--[a-z][a-z0-9-]*")
FILE = re.compile(r"(?<![\w.-])[\w-]+(?:\.[\w-]+)*"
                  r"\.(?:md|dll|so|exe|xml|json|pcapng|svg|csv|lua|sh|py|txt|zip|tar\.gz|1)(?![\w])")
SHELL_LANGS = {"sh", "bash"}
# A command typed at a shell's or Windows' prompt, or the bench host's command line (not its "tmhost: ..."
# diagnostics).
COMMAND = re.compile(r"^\s*(?:\$ |tmhost(?:\.exe)?(?=\s|$)|[A-Za-z]:\\[^>]*>|PS [^>]*>)")


class Page:
    """What the check compares of one page: its headings, tables, code blocks and names, each with the
    heading it stands under."""

    def __init__(self):
        self.headings = []  # (level, text)
        self.tables = []  # (heading, columns, rows)
        self.blocks = []  # (heading, language, [command lines])
        self.spans = []  # (heading, text)
        self.names = []  # (heading, name)
        self.paragraphs = []  # (heading, text) of the prose
        self.text = ""


def commands(language, lines):
    out = []
    for i, line in enumerate(lines):
        continued = i > 0 and lines[i - 1].rstrip().endswith(("\\", "^")) and (out and out[-1][1] == i - 1)
        if language in SHELL_LANGS:
            line = re.sub(r"\s+#\s.*$", "", line) if not line.lstrip().startswith("#") else ""
            if line.strip():
                out.append((line.rstrip(), i))
        elif COMMAND.match(line) or continued:
            out.append((line.rstrip(), i))
    return [line for line, _ in out]


def loose_names(text):
    return KEY.findall(text) + OPTION.findall(text) + FILE.findall(text)


def read_markdown(text):
    page = Page()
    page.text = text
    heading = "(top)"
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^\s*(```+|~~~+)\s*([\w+-]*)", line)
        if fence:
            j = i + 1
            while j < len(lines) and not lines[j].strip().startswith(fence.group(1)):
                j += 1
            body = lines[i + 1:j]
            page.blocks.append((heading, fence.group(2), commands(fence.group(2), body)))
            for name in loose_names("\n".join(body)):
                page.names.append((heading, name))
            i = j + 1
            continue
        m = re.match(r"^(#{1,6})\s+(.*?)\s*#*\s*$", line)
        if m:
            heading = m.group(2)
            page.headings.append((len(m.group(1)), heading))
        elif line.lstrip().startswith("|"):
            j = i
            while j < len(lines) and lines[j].lstrip().startswith("|"):
                j += 1
            rows = [r for r in lines[i:j] if not re.match(r"^\s*\|[\s:|-]+\|?\s*$", r)]
            columns = len(cells(lines[i]))
            page.tables.append((heading, columns, len(rows) - 1))
            block = "\n".join(lines[i:j])
            for span in spans_of(block):
                page.spans.append((heading, span))
            for name in loose_names(block):
                page.names.append((heading, name))
            i = j
            continue
        i += 1
    # Code spans may run over a line's end: gather them per paragraph.
    page.paragraphs = paragraphs(lines)
    for heading, paragraph in page.paragraphs:
        for span in spans_of(paragraph):
            page.spans.append((heading, span))
        for name in loose_names(paragraph):
            page.names.append((heading, name))
    return page


def cells(row):
    row = row.strip()
    row = re.sub(r"`[^`]*`", lambda m: m.group(0).replace("|", "\x00"), row)
    row = row.replace("\\|", "\x00")
    return row.strip("|").split("|")


def paragraphs(lines):
    """(heading, text) of the prose outside code blocks and tables."""
    heading = "(top)"
    current = []
    fence = None
    out = []
    for line in lines + [""]:
        if fence:
            if line.strip().startswith(fence):
                fence = None
            continue
        m = re.match(r"^\s*(```+|~~~+)", line)
        if m:
            fence = m.group(1)
            out.append((heading, "\n".join(current)))
            current = []
            continue
        h = re.match(r"^(#{1,6})\s+(.*?)\s*#*\s*$", line)
        if h or not line.strip() or line.lstrip().startswith("|"):
            out.append((heading, "\n".join(current)))
            current = []
            if h:
                heading = h.group(2)
                out.append((heading, h.group(2)))
            continue
        current.append(line)
    return [(h, t) for h, t in out if t.strip()]


def spans_of(text):
    """Code spans as written, one that runs over a line's end read with one blank there."""
    return [re.sub(r"\s*\n\s*", " ", span) for span in written_code_spans(text)]


def man_plain(text):
    text = text.replace("\\-", "-").replace("\\(dq", '"').replace("\\e", "\\").replace("\\&", "")
    return text


def read_man(text):
    page = Page()
    text = man_plain(text)
    page.text = re.sub(r"\\f[BIRP]", "", text)
    heading = "(top)"
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r"^\.(SH|SS)\s+(.*)$", line)
        if m:
            heading = m.group(2).strip('"')
            page.headings.append((1 if m.group(1) == "SH" else 2, heading))
        elif re.match(r"^\.(nf|EX)\b", line):
            j = i + 1
            while j < len(lines) and not re.match(r"^\.(fi|EE)\b", lines[j]):
                j += 1
            body = [re.sub(r"\\f[BIRP]", "", b) for b in lines[i + 1:j]]
            page.blocks.append((heading, "", commands("", body)))
        elif line.startswith(".TS"):
            j = i + 1
            while j < len(lines) and not lines[j].startswith(".TE"):
                j += 1
            page.tables.append((heading, 0, j - i - 1))
        for bold in re.findall(r"\\fB(.*?)\\f[RP]", line):
            page.spans.append((heading, re.sub(r"\\f[BIRP]", "", bold).strip()))
        m = re.match(r"^\.(B|BR|BI)\s+(.*)$", line)
        if m:
            args = re.findall(r'"[^"]*"|\S+', m.group(2))
            bolds = [" ".join(args)] if m.group(1) == "B" else args[0::2]
            for bold in bolds:
                page.spans.append((heading, re.sub(r"\\f[BIRP]", "", bold).strip('"').strip()))
        m = re.match(r"^\.RB\s+(.*)$", line)
        if m:
            for bold in re.findall(r'"[^"]*"|\S+', m.group(1))[1::2]:
                page.spans.append((heading, re.sub(r"\\f[BIRP]", "", bold).strip('"').strip()))
        for name in loose_names(re.sub(r"\\f[BIRP]", "", line)):
            page.names.append((heading, name))
        i += 1
    page.spans = [(h, s) for h, s in page.spans if s]
    return page


def read(path):
    text = path.read_text(encoding="utf-8")
    return read_man(text) if path.suffix == ".1" else read_markdown(text)


def compare(english_path, russian_path, say, root):
    """Says every difference of the Russian page from the English one; returns their number."""
    en, ru = read(english_path), read(russian_path)
    found = 0

    def differ(where, what):
        nonlocal found
        found += 1
        say(f"{russian_path.relative_to(root)}: under \"{where}\": {what}")

    en_levels = [level for level, _ in en.headings]
    ru_levels = [level for level, _ in ru.headings]
    if en_levels != ru_levels:
        # Pair the sections that are alike (level, tables, code blocks, paragraphs, names) in order; the
        # headings left over are the lost and the added ones.
        en_sections, ru_sections = sections(en), sections(ru)
        paired_en, paired_ru = pair(en_sections, ru_sections)
        differ(en.headings[0][1] if en.headings else "(top)",
               f"English has {len(en_levels)} headings (levels {''.join(map(str, en_levels))}), Russian "
               f"{len(ru_levels)} (levels {''.join(map(str, ru_levels))})")
        for k, (level, heading) in enumerate(en.headings):
            if k not in paired_en:
                differ(heading, f"English heading {k + 1} (level {level}) has no Russian counterpart")
        for k, (level, heading) in enumerate(ru.headings):
            if k not in paired_ru:
                differ(heading, f"Russian heading {k + 1} (level {level}) has no English counterpart")
    for k in range(max(len(en.tables), len(ru.tables))):
        if k >= len(ru.tables):
            differ(en.tables[k][0], f"table {k + 1} ({en.tables[k][1]} columns, {en.tables[k][2]} rows) is missing")
        elif k >= len(en.tables):
            differ(ru.tables[k][0], f"table {k + 1} is not in the English page")
        elif en.tables[k][1:] != ru.tables[k][1:]:
            differ(en.tables[k][0], f"table {k + 1} has {ru.tables[k][1]} columns and {ru.tables[k][2]} rows, "
                   f"the English one {en.tables[k][1]} and {en.tables[k][2]}")
    for k in range(max(len(en.blocks), len(ru.blocks))):
        if k >= len(ru.blocks):
            differ(en.blocks[k][0], f"code block {k + 1} is missing")
            continue
        if k >= len(en.blocks):
            differ(ru.blocks[k][0], f"code block {k + 1} is not in the English page")
            continue
        (where, en_lang, en_cmds), (_, ru_lang, ru_cmds) = en.blocks[k], ru.blocks[k]
        if en_lang != ru_lang:
            differ(where, f"code block {k + 1} is `{ru_lang}`, the English one `{en_lang}`")
        for line in en_cmds:
            if line not in ru_cmds:
                differ(where, f"code block {k + 1} lacks the command line: {line}")
        for line in ru_cmds:
            if line not in en_cmds:
                differ(where, f"code block {k + 1} has a command line the English one lacks: {line}")
    ru_spans = {s for _, s in ru.spans}
    seen = set()
    for where, span in en.spans:
        if span not in ru_spans and span not in seen:
            seen.add(span)
            differ(where, f"the code span `{span}` is missing")
    for where, name in en.names:
        if name not in ru.text and name not in seen:
            seen.add(name)
            differ(where, f"the name {name} is missing")
    return found


def sections(page):
    """Per heading: its level, the number of tables, code blocks and paragraphs under it, and its code spans."""
    out = []
    for level, heading in page.headings:
        out.append((level, sum(1 for h, *_ in page.tables if h == heading),
                    sum(1 for h, *_ in page.blocks if h == heading),
                    sum(1 for h, _ in page.paragraphs if h == heading), {s for h, s in page.spans if h == heading}))
    return out


def pair(en, ru):
    """The longest run of alike sections in order: the indexes paired on either side."""
    n, m = len(en), len(ru)
    best = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            best[i][j] = best[i + 1][j + 1] + 1 if alike(en[i], ru[j]) else max(best[i + 1][j], best[i][j + 1])
    i = j = 0
    paired_en, paired_ru = set(), set()
    while i < n and j < m:
        if alike(en[i], ru[j]) and best[i][j] == best[i + 1][j + 1] + 1:
            paired_en.add(i)
            paired_ru.add(j)
            i, j = i + 1, j + 1
        elif best[i + 1][j] >= best[i][j + 1]:
            i += 1
        else:
            j += 1
    return paired_en, paired_ru


def alike(en, ru):
    spans_en, spans_ru = en[4], ru[4]
    return en[:4] == ru[:4] and (not spans_en or len(spans_en & spans_ru) * 2 >= len(spans_en))


def english_pages(root):
    docs = pathlib.Path(root) / "docs"
    return sorted(docs.glob("*.md")) + sorted(docs.glob("*.1"))


def check(root, pending=(), say=print):
    root = pathlib.Path(root)
    bad = 0
    pages = english_pages(root)
    checked = 0
    for english in pages:
        russian = root / "docs" / "ru" / english.name
        if not russian.exists():
            if english.name in pending:
                say(f"{russian.relative_to(root)}: not yet translated (pending)")
                continue
            say(f"{russian.relative_to(root)}: missing (the Russian page of {english.relative_to(root)})")
            bad += 1
            continue
        checked += 1
        bad += compare(english, russian, say, root)
    for russian in sorted((root / "docs" / "ru").glob("*")):
        if russian.suffix in (".md", ".1") and not (root / "docs" / russian.name).exists():
            say(f"{russian.relative_to(root)}: no English page docs/{russian.name}")
            bad += 1
    if not pages:
        say(f"{root}/docs: no pages found")
        return 1
    say(f"{len(pages)} English pages, {checked} Russian pages checked, {bad} differences")
    return 1 if bad else 0


SAMPLE_EN = """# Page

Use `tmhost run` with `--seconds` and `qrbBaseTma`; see [more](other.md) and bench.xml.

| name | meaning |
| --- | --- |
| `TMO_QRBUS` | a device |

## Part

```sh
tmhost run station.xml --seconds 5   # five seconds
```

```
   0.000 host      started
```

```bat
C:\\bench>tmhost.exe --version
tmhost 1.0.0
tmhost: station.xml:3: warning: an unknown tag
```
"""

SAMPLE_RU = """# Страница

Команда `tmhost run` с `--seconds` и `qrbBaseTma`; см. [ещё](other.md) и bench.xml.

| имя | смысл |
| --- | --- |
| `TMO_QRBUS` | устройство |

## Часть

```sh
tmhost run station.xml --seconds 5   # пять секунд
```

```
   0.000 host      запущен
```

```bat
C:\\bench>tmhost.exe --version
tmhost 1.0.0
tmhost: station.xml:3: предупреждение: неизвестный тег
```
"""

SAMPLE_MAN_EN = """.TH T 1
.SH NAME
t \\- a tool
.SH OPTIONS
.TP
.B \\-\\-time
Shows the time.
.SH EXAMPLES
.nf
tmhost run station.xml \\-\\-time
.fi
"""

SAMPLE_MAN_RU = """.TH T 1
.SH ИМЯ
t \\- инструмент
.SH ПАРАМЕТРЫ
.TP
.B \\-\\-time
Показывает время.
.SH ПРИМЕРЫ
.nf
tmhost run station.xml \\-\\-time
.fi
"""


def self_test():
    """A small manual and its translation, then one fault at a time: each must be found."""
    cases = [
        ("as translated", None, 0),
        ("Russian page removed", lambda r: (r / "docs/ru/page.md").unlink(), 1),
        ("Russian page removed but pending", lambda r: (r / "docs/ru/other.md").unlink(), 0),
        ("heading removed", change("page.md", "## Часть\n", ""), 1),
        ("heading level changed", change("page.md", "## Часть", "### Часть"), 1),
        ("code span missing", change("page.md", "`qrbBaseTma`", "qrbBaseTma"), 1),
        ("property missing", change("page.md", "`qrbBaseTma`", "`база`"), 1),
        ("file name missing", change("page.md", " и bench.xml", ""), 1),
        ("table row removed", change("page.md", "| `TMO_QRBUS` | устройство |\n", ""), 1),
        ("table column added", change("page.md", "| имя | смысл |", "| имя | смысл | ещё |"), 1),
        ("command line changed", change("page.md", "--seconds 5 ", "--seconds 6 "), 1),
        ("output line translated", change("page.md", "запущен", "started"), 0),
        ("Windows command changed", change("page.md", "bench>tmhost.exe --version", "bench>tmhost.exe"), 1),
        ("code block language changed", change("page.md", "```bat", "```"), 1),
        ("code block removed", change("page.md", "```\n   0.000 host      запущен\n```\n", ""), 1),
        ("man page removed", lambda r: (r / "docs/ru/t.1").unlink(), 1),
        ("man section removed", change("t.1", ".SH ПРИМЕРЫ\n", ""), 1),
        ("man option missing", change("t.1", ".B \\-\\-time\n", ".B время\n"), 1),
        ("Russian page without an English one", lambda r: (r / "docs/ru/extra.md").write_text("# x\n"), 1),
    ]
    ok = True
    for name, fault, expected in cases:
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            (root / "docs" / "ru").mkdir(parents=True)
            for base, en, ru in (("page.md", SAMPLE_EN, SAMPLE_RU), ("other.md", "# O\n", "# О\n"),
                                 ("t.1", SAMPLE_MAN_EN, SAMPLE_MAN_RU)):
                (root / "docs" / base).write_text(en, encoding="utf-8")
                (root / "docs" / "ru" / base).write_text(ru, encoding="utf-8")
            if fault:
                fault(root)
            said = []
            result = check(root, pending={"other.md"}, say=said.append)
            if result != expected:
                ok = False
                print(f"case \"{name}\": status {result}, expected {expected}")
                for line in said:
                    print("   ", line)
    print("self-test", "passed" if ok else "FAILED")
    return 0 if ok else 1


def change(page, old, new):
    """A fault: the Russian page's first old text replaced by new."""
    return lambda root: edit(root / "docs" / "ru" / page, old, new)


def edit(path, old, new):
    text = path.read_text(encoding="utf-8")
    assert old in text, old
    path.write_text(text.replace(old, new, 1), encoding="utf-8")


def main(argv):
    if argv[1:] == ["self-test"]:
        return self_test()
    if len(argv) == 2 or (len(argv) == 4 and argv[2] == "--pending"):
        pending = set(argv[3].split(",")) if len(argv) == 4 else set()
        return check(argv[1], pending)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
