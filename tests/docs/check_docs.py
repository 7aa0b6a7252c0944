#!/usr/bin/env python3
"""Keeps the manual in step with the driver.

  check_docs.py texts SOURCE_DIR CATALOGUE   every text the driver's code holds is in the message catalogue
  check_docs.py keys SOURCE_DIR REFERENCE    every configuration key and node tag is in the configuration reference
  check_docs.py bench SOURCE_DIR TABLE      the bench host's table of what the driver reads names every key and tag, and no other
  check_docs.py links README DOCS_DIR [--pending PAGE,...]
                                           the README links the manual, and every page's relative links resolve
                                             (the pages below DOCS_DIR too: the Russian manual in ru/)
  check_docs.py self-test                    the two checks above catch a text and a key added to a driver

The driver's sources are scanned recursively (any .cpp or .h below SOURCE_DIR, the operating-system layer
excepted) and read as C++: comments are dropped, adjacent string literals are joined (the <inttypes.h>
conversion macros between them become their conversion: PRIu64 -> I64u, as the DLL prints it), and the
literals of #include, extern "C", attributes ([[...]] and __attribute__), static_assert and asm are left
out. What remains is what the
driver can show to people, in whatever table or call it stands.

A literal is a configuration name when it carries one of the key prefixes (xalt, qrb, rqbTcor followed by a
capital) or is a node tag (TMO_...), or is the key argument of a property reader, unless it names a guard
(an argument of a ...Guard..., ...Lock... or ...ExceptionFilter... call: a guard's name is shown in its fault report); it must appear as a code
span in the configuration reference. Any other literal that holds a letter once its printf conversions
are taken out must occur in a code span of the catalogue, whole or as a piece of a longer text (the driver
composes some texts from pieces). The catalogue's code spans are read as written, except that the
escapes \\n, \\r and \\t stand for those characters.
"""
import pathlib
import re
import sys
import tempfile

SKIPPED_DIRS = {"platform"}
KEY = re.compile(r"^(?:xalt[A-Z]\w*|qrb[A-Z]\w*|rqbTcor[A-Z]\w*|TMO_[A-Z0-9_]+)$")
READER = re.compile(r"^(?:ktGet\w+|qvtNPropGetText)$")
GUARD = re.compile(r"[Gg]uard|Lock|ExceptionFilter")
CONVERSION = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?(?:I64|ll|l|h|z)?[a-zA-Z%]")
HEX_ONLY = re.compile(r"^[0-9A-Fa-f]+$")
LETTER = re.compile(r"[A-Za-z\u0400-\u04FF]")
PRI_MACRO = re.compile(r"^PRI([diouxX])(8|16|32|64|PTR|MAX|LEAST\d+|FAST\d+)$")
SKIP_PARENS = {"static_assert", "_Static_assert", "asm", "__asm__", "__asm", "__attribute__", "alignas", "_Pragma"}
# A macro whose body asserts at compile time is skipped like the assertion itself.
ASSERT_MACRO = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)[ \t]*\([^)]*\)[^\n]*\b(?:_Static_assert|static_assert)\b", re.M)


def tokens(text):
    """C++ tokens: ('str', value) for literals, ('id', name), ('punct', ch); comments dropped."""
    i, n = 0, len(text)
    out = []
    line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if line_start and c == "#":
            # A preprocessor line: #include and #pragma hold no texts; others (#define) are read on.
            m = re.match(r"#\s*(\w+)", text[i:])
            directive = m.group(1) if m else ""
            if directive in ("include", "pragma", "error", "warning", "line"):
                while i < n and text[i] != "\n":
                    if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                        i += 1
                    i += 1
                continue
            i += len(m.group(0)) if m else 1
            line_start = False
            continue
        line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(', text[i:])
        if m:
            end = text.find(")" + m.group(1) + '"', i + len(m.group(0)))
            end = n if end < 0 else end
            out.append(("str", text[i + len(m.group(0)):end]))
            i = end + len(m.group(1)) + 2
            continue
        m = re.match(r'(?:u8|u|U|L)?"', text[i:])
        if m:
            j = i + len(m.group(0))
            raw = []
            while j < n and text[j] != '"':
                if text[j] == "\\" and j + 1 < n:
                    raw.append(text[j:j + 2])
                    j += 2
                else:
                    raw.append(text[j])
                    j += 1
            out.append(("str", decode("".join(raw))))
            i = j + 1
            continue
        m = re.match(r"(?:u8|u|U|L)?'(?:[^'\\]|\\.)*'", text[i:])
        if m:
            out.append(("char", m.group(0)))
            i += len(m.group(0))
            continue
        m = re.match(r"[A-Za-z_]\w*", text[i:])
        if m:
            out.append(("id", m.group(0)))
            i += len(m.group(0))
            continue
        m = re.match(r"\d[\w.']*", text[i:])
        if m:
            out.append(("num", m.group(0)))
            i += len(m.group(0))
            continue
        out.append(("punct", c))
        i += 1
    return out


def decode(raw):
    """The characters of a literal's body as written between its quotes (UTF-8 source)."""
    simple = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "\\": "\\", '"': '"', "'": "'", "?": "?",
              "a": "\a", "b": "\b", "f": "\f", "v": "\v"}
    out, i = [], 0
    while i < len(raw):
        c = raw[i]
        if c != "\\" or i + 1 >= len(raw):
            out.append(c)
            i += 1
            continue
        e = raw[i + 1]
        if e == "x":
            m = re.match(r"[0-9A-Fa-f]+", raw[i + 2:])
            value = int(m.group(0), 16) if m else 0
            out.append(bytes([value & 0xFF]).decode("cp1251", "replace"))
            i += 2 + (len(m.group(0)) if m else 0)
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", raw[i + 1:])
            out.append(bytes([int(m.group(0), 8) & 0xFF]).decode("cp1251", "replace"))
            i += 1 + len(m.group(0))
        else:
            out.append(simple.get(e, e))
            i += 2
    return "".join(out)


def literals(text, skipped=frozenset()):
    """The driver's string literals in one source text: (value, name of the call it is an argument of, or None).
    skipped: more names whose parenthesised arguments hold no texts (compile-time assertion macros)."""
    toks = tokens(text)
    result = []
    i = 0
    depth_skip = []  # paren depth at which a skipped construct ends
    depth = 0
    calls = []  # (name, depth) of the calls whose arguments we are in
    while i < len(toks):
        kind, value = toks[i]
        if kind == "id" and (value in SKIP_PARENS or value in skipped):
            j = i + 1
            while j < len(toks) and toks[j][0] == "id" and toks[j][1] in ("volatile", "__volatile__", "goto"):
                j += 1
            if j < len(toks) and toks[j] == ("punct", "("):
                depth_skip.append(depth)
                calls.append((value, depth))
                depth += 1
                i = j + 1
                continue
        if (kind, value) == ("punct", "[") and i + 1 < len(toks) and toks[i + 1] == ("punct", "["):
            # An attribute, [[...]]: its texts (a section name) are for the compiler.
            j, nest = i + 2, 0
            while j + 1 < len(toks) and not (nest == 0 and toks[j] == ("punct", "]") and toks[j + 1] == ("punct", "]")):
                nest += {("punct", "["): 1, ("punct", "]"): -1}.get(toks[j], 0)
                j += 1
            i = j + 2
            continue
        if kind == "id" and value == "extern" and i + 1 < len(toks) and toks[i + 1][0] == "str":
            i += 2
            continue
        if kind == "id" and i + 1 < len(toks) and toks[i + 1] == ("punct", "("):
            calls.append((value, depth))
            depth += 1
            i += 2
            continue
        if kind == "punct" and value == "(":
            calls.append(("", depth))
            depth += 1
        elif kind == "punct" and value == ")":
            depth -= 1
            if calls:
                calls.pop()
            if depth_skip and depth_skip[-1] == depth:
                depth_skip.pop()
        elif kind == "str":
            # Adjacent literals with conversion macros between them make one text.
            parts = [value]
            j = i + 1
            while j < len(toks):
                if toks[j][0] == "str":
                    parts.append(toks[j][1])
                    j += 1
                    continue
                m = PRI_MACRO.match(toks[j][1]) if toks[j][0] == "id" else None
                if m:
                    conv = m.group(1)
                    parts.append(("I64" + conv) if m.group(2) == "64" else conv)
                    j += 1
                    continue
                break
            if not depth_skip:
                result.append(("".join(parts), calls[-1][0] if calls else None))
            i = j
            continue
        i += 1
    return result


def driver_texts(source_dir):
    """(keys, texts): every configuration name and every other literal of the driver, each with a place."""
    keys, texts = {}, {}
    sources = []
    for path in sorted(pathlib.Path(source_dir).rglob("*")):
        if path.suffix not in (".cpp", ".h", ".hpp", ".cc", ".c") or not path.is_file():
            continue
        if SKIPPED_DIRS & set(path.relative_to(source_dir).parts[:-1]):
            continue
        sources.append((path, path.read_text(encoding="utf-8")))
    skipped = frozenset(m.group(1) for _, text in sources for m in ASSERT_MACRO.finditer(text))
    for path, text in sources:
        for value, call in literals(text, skipped):
            where = str(path.relative_to(source_dir))
            guard = bool(call and GUARD.search(call))  # a guard's name, shown in its fault report
            reader = bool(call and READER.match(call))
            if not guard and (KEY.match(value) or (reader and re.match(r"^[A-Za-z_]\w*$", value))):
                keys.setdefault(value, where)
            elif LETTER.search(CONVERSION.sub("", value)) and not HEX_ONLY.match(value):
                texts.setdefault(value, where)
    return keys, texts


def written_code_spans(markdown):
    """The contents of the code spans of a Markdown page as written (one blank of padding dropped)."""
    spans = []
    for m in re.finditer(r"(`+)(.+?)\1", markdown, re.S):
        span = m.group(2)
        if span.startswith(" ") and span.endswith(" ") and span.strip():
            span = span[1:-1]
        spans.append(span)
    return spans


def code_spans(markdown):
    """The contents of the code spans of a Markdown page, escapes \\n \\r \\t read as those characters."""
    escapes = {"\\n": "\n", "\\r": "\r", "\\t": "\t"}
    return [re.sub(r"\\[nrt]", lambda m: escapes[m.group(0)], s) for s in written_code_spans(markdown)]


def shown(text):
    return text.replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def check_texts(source_dir, catalogue):
    _, texts = driver_texts(source_dir)
    spans = code_spans(pathlib.Path(catalogue).read_text(encoding="utf-8"))
    joined = "\x00".join(spans)
    missing = [(t, w) for t, w in texts.items() if t not in joined]
    for text, where in missing:
        print(f"{where}: the text `{shown(text)}` is not in {catalogue}")
    if not texts:
        print(f"no texts found below {source_dir}: the scan is broken")
        return 1
    print(f"{len(texts)} texts of the driver, {len(missing)} missing from the catalogue")
    return 1 if missing else 0


def check_keys(source_dir, reference):
    keys, _ = driver_texts(source_dir)
    spans = set(code_spans(pathlib.Path(reference).read_text(encoding="utf-8")))
    missing = [(k, w) for k, w in keys.items() if k not in spans]
    for key, where in missing:
        print(f"{where}: the configuration name `{key}` is not in {reference}")
    if not keys:
        print(f"no configuration names found below {source_dir}: the scan is broken")
        return 1
    print(f"{len(keys)} configuration names of the driver, {len(missing)} missing from the reference")
    return 1 if missing else 0


def check_bench(source_dir, table):
    """The bench host's table (a C++ source) holds every configuration name the driver reads, and holds
    no configuration name the driver does not read."""
    keys, _ = driver_texts(source_dir)
    table_text = pathlib.Path(table).read_text(encoding="utf-8")
    names = {value for value, _ in literals(table_text)}
    missing = sorted(k for k in keys if k not in names)
    extra = sorted(n for n in names if KEY.match(n) and n not in keys)
    for key in missing:
        print(f"{keys[key]}: the driver reads `{key}`, which {table} does not name")
    for name in extra:
        print(f"{table}: `{name}` is no configuration name the driver reads")
    # Where the driver hands a key straight to a typed reader, the table gives it that reader's form.
    forms = dict(re.findall(r'\{"(\w+)",\s*Form::(\w+)', table_text))
    # (A control address falls back to the number reader.)
    typed = {"ktGetNumber": ("Number", "ControlTma"), "ktGetFlag": ("Flag",), "ktGetChar": ("Char",)}
    wrong = 0
    for path in sorted(pathlib.Path(source_dir).rglob("*.cpp")):
        for value, call in literals(path.read_text(encoding="utf-8")):
            if call in typed and value in forms and forms[value] not in typed[call]:
                print(f"{path}: `{value}` is read by {call}, but {table} gives it Form::{forms[value]}")
                wrong += 1
    if not keys:
        print(f"no configuration names found below {source_dir}: the scan is broken")
        return 1
    print(f"{len(keys)} configuration names of the driver, {len(missing)} missing from the bench host's table, "
          f"{len(extra)} there that the driver does not read, {wrong} with another reader's form")
    return 1 if missing or extra or wrong else 0


def anchors(markdown):
    """The anchors of a page's headings, as the usual Markdown renderers make them."""
    out = set()
    for m in re.finditer(r"^#+\s+(.+?)\s*$", markdown, re.M):
        slug = re.sub(r"[^\w\- ]", "", m.group(1).strip().lower().replace("`", ""))
        out.add(slug.replace(" ", "-"))
    return out


def check_links(readme, docs_dir, pending=()):
    """Every relative link of the README and the manual's pages names a file (and heading) that exists;
    the README links the manual. A link to a Russian page still being translated (its name in pending)
    counts once that page exists."""
    docs_dir = pathlib.Path(docs_dir)
    waiting = {(docs_dir / "ru" / name).resolve() for name in pending}
    pages = [pathlib.Path(readme)] + sorted(docs_dir.rglob("*.md"))
    bad = 0
    readme_text = pathlib.Path(readme).read_text(encoding="utf-8")
    if not re.search(r"\]\(docs/", readme_text):
        print(f"{readme}: no link into docs/")
        bad += 1
    for page in pages:
        text = page.read_text(encoding="utf-8")
        text = re.sub(r"```.*?```", "", text, flags=re.S)
        for m in re.finditer(r"\]\(([^)\s]+)\)", text):
            target = m.group(1)
            if re.match(r"^[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            file = (page.parent / path) if path else page
            if not file.exists() and file.resolve() in waiting:
                continue
            if not file.exists():
                print(f"{page}: link to {target}: no such file")
                bad += 1
            elif anchor and file.suffix == ".md" and anchor not in anchors(file.read_text(encoding="utf-8")):
                print(f"{page}: link to {target}: no such heading")
                bad += 1
    print(f"{len(pages)} pages, {bad} broken links")
    return 1 if bad else 0


def self_test():
    """A tiny driver and a manual that lacks one text and one key of it: both checks must notice."""
    source = r'''
#include "host/diag/diag.h"
// "A text in a comment is no text of the driver"
static_assert(sizeof(int) == 4, "nor is an assertion's");
[[gnu::used, gnu::section(".nor_a_section")]] const int kept = 1;
#define CHECK_LAYOUT(c, what) _Static_assert(c, what " layout")
CHECK_LAYOUT(sizeof(int) == 4, "nor a layout's name");
extern "C" int f();
void g(void* node) {
    ktErrorf(nullptr, ktLang("Known text %u!\n", "Известный текст %u!\n"), 1u);
    ktDebugf(nullptr, "Shift = %" PRId64 " mcs", 0);
    ktGetNumber(node, "qrbKnownKey", 0);
    ktGetChar(node, "plainKey", '1');
    ktErrorf(nullptr, "Unlisted text!\n");
    ktGetFlag(node, "xaltUnlistedKey", 1);
    ktGuard("xaltGuardName", [] {});
}
'''
    catalogue = "`Known text %u!\\n` `Известный текст %u!\\n` `Shift = %I64d mcs` `xaltGuardName`\n"
    reference = "`qrbKnownKey` `plainKey`\n"
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "driver" / "deep" / "er").mkdir(parents=True)
        (root / "driver" / "deep" / "er" / "any_name.cpp").write_text(source, encoding="utf-8")
        (root / "messages.md").write_text(catalogue, encoding="utf-8")
        (root / "configuration.md").write_text(reference, encoding="utf-8")
        keys, texts = driver_texts(root / "driver")
        expected_texts = {"Known text %u!\n", "Известный текст %u!\n", "Shift = %I64d mcs", "Unlisted text!\n",
                          "xaltGuardName"}
        expected_keys = {"qrbKnownKey", "plainKey", "xaltUnlistedKey"}
        ok = set(texts) == expected_texts and set(keys) == expected_keys
        if not ok:
            print("scan found", sorted(texts), sorted(keys))
        ok &= check_texts(root / "driver", root / "messages.md") == 1
        ok &= check_keys(root / "driver", root / "configuration.md") == 1
        table = root / "table.cpp"
        table.write_text('{"qrbKnownKey", Form::Number}, {"plainKey", Form::Char}, {"xaltUnlistedKey"}\n')
        ok &= check_bench(root / "driver", table) == 0
        table.write_text('{"qrbKnownKey", Form::Text}, {"plainKey", Form::Char}, {"xaltUnlistedKey"}\n')
        ok &= check_bench(root / "driver", table) == 1
        table.write_text('{"qrbKnownKey", Form::Number}, {"xaltUnlistedKey"}, {"qrbStaleKey"}\n')
        ok &= check_bench(root / "driver", table) == 1
        (root / "messages.md").write_text(catalogue + "`Unlisted text!\\n`\n", encoding="utf-8")
        (root / "configuration.md").write_text(reference + "`xaltUnlistedKey`\n", encoding="utf-8")
        ok &= check_texts(root / "driver", root / "messages.md") == 0
        ok &= check_keys(root / "driver", root / "configuration.md") == 0
    print("self-test", "passed" if ok else "FAILED")
    return 0 if ok else 1


def main(argv):
    if len(argv) == 2 and argv[1] == "self-test":
        return self_test()
    if len(argv) == 4 and argv[1] == "texts":
        return check_texts(argv[2], argv[3])
    if len(argv) in (4, 6) and argv[1] == "links" and argv[4:5] in ([], ["--pending"]):
        return check_links(argv[2], argv[3], argv[5].split(",") if len(argv) == 6 else ())
    if len(argv) == 4 and argv[1] == "bench":
        return check_bench(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "keys":
        return check_keys(argv[2], argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
