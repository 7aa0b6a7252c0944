#!/usr/bin/env python3
"""docs/tmhost.md from docs/tmhost.1: the man page's content as a Markdown page, for reading where there is
no man (Windows). Knows the requests and escapes the page uses and refuses any other, so that a new one
is added here rather than lost.
   man_to_markdown.py PAGE.1 [OUT.md]      (standard output without OUT.md)"""
import re
import sys

ESCAPES = {r"\-": "-", r"\(dq": '"', r"\(aq": "'", r"\(em": "—", r"\(en": "–", r"\e": "\\", r"\&": "", r"\ ": " "}
FONTS = {"B": "**", "I": "*", "R": "", "P": ""}
MARKDOWN = re.compile(r"([\\`*_\[\]<>|#])")
CYRILLIC = re.compile("[\u0400-\u04FF]")


def words(line):
    """A request's arguments: blank-separated, "quoted" ones holding blanks."""
    out, at = [], 0
    while at < len(line):
        if line[at] == " ":
            at += 1
        elif line[at] == '"':
            end = line.find('"', at + 1)
            end = len(line) if end < 0 else end
            out.append(line[at + 1:end])
            at = end + 1
        else:
            end = line.find(" ", at)
            end = len(line) if end < 0 else end
            out.append(line[at:end])
            at = end
    return out


def segments(roff, font="", code=False):
    """Inline roff as (Markdown marker, text) pieces: escapes replaced, \\f font changes followed (\\fP
    back to the one before), Markdown's own characters escaped outside code."""
    out, current, previous = [], font, font
    for part in re.split(r"(\\f[BIRP]|\\\(..|\\.)", roff):
        if not part:
            continue
        if re.fullmatch(r"\\f[BIRP]", part):
            current, previous = (previous if part[2] == "P" else FONTS[part[2]]), current
            continue
        if part.startswith("\\"):
            if part not in ESCAPES:
                raise SystemExit(f"man_to_markdown: unknown escape {part!r} in: {roff}")
            part = ESCAPES[part]
        out.append(("" if code else current, part if code else MARKDOWN.sub(r"\\\1", part)))
    return out


def render(pieces):
    """Pieces joined, each font run marked, blanks at a run's ends kept outside its markers."""
    runs = []
    for marker, piece in pieces:
        if runs and runs[-1][0] == marker:
            runs[-1][1] += piece
        else:
            runs.append([marker, piece])
    out = []
    for marker, piece in runs:
        core = piece.strip(" ")
        # Punctuation alone between marked words (A:B:C, KEY=VALUE) stays plain: "*A***:***B*" is no
        # emphasis Markdown reads alike everywhere.
        if not marker or not any(c.isalnum() for c in core):
            out.append(piece)
            continue
        lead, trail = piece[: len(piece) - len(piece.lstrip(" "))], piece[len(piece.rstrip(" ")):]
        out.append(lead + marker + core + marker + trail)
    return "".join(out)


def text(roff, font="", code=False):
    return render(segments(roff, font, code))


def alternate(request, args):
    """.BR, .IR, .RB, .BI, .IB, .RI: the arguments in turn in the two fonts, with no space between."""
    fonts = [FONTS[request[0]], FONTS[request[1]]]
    return render([p for i, a in enumerate(args) for p in segments(a, fonts[i % 2])])


# The Markdown page's opening note, in the man page's language (a Cyrillic manual title: Russian).
HEADERS = {
    "en": "<!-- Made from the man page tmhost.1, the one to edit (the project's README says how to remake\n"
          "     this page from it). -->",
    "ru": "<!-- Сделано из страницы man tmhost.1, которую и следует править (как пересоздать эту страницу\n"
          "     из неё, сказано в README проекта). -->",
}


def language(lines):
    title = next((l for l in lines if l.startswith(".TH ")), "")
    return "ru" if CYRILLIC.search(title) else "en"


def convert(lines):
    out = [HEADERS[language(lines)]]
    para, indent, code, tag_next, in_item = [], 0, False, False, False

    def pad():
        return "  " * (indent + (1 if in_item else 0))

    def flush():
        nonlocal para
        if para:
            body = " ".join(p for p in para if p)
            body = re.sub(r"\\\n ", "\\\n", body)
            out.append("")
            out.extend(pad() + l for l in body.split("\n"))
            para = []

    def place(piece):
        """Text: the tag of a .TP item when one is due, else part of the paragraph."""
        nonlocal tag_next, in_item
        if tag_next:
            flush()
            out.append("")
            out.append("  " * indent + "- " + piece)
            tag_next, in_item = False, True
        else:
            para.append(piece)

    for raw in lines:
        line = raw.rstrip("\n")
        if code:
            if line == ".fi":
                out.append(pad() + "```")
                code = False
            elif line.startswith("."):
                raise SystemExit(f"man_to_markdown: request in an example: {line}")
            else:
                out.append(pad() + text(line, code=True))
            continue
        if line.startswith('.\\"'):
            continue
        if not line.startswith("."):
            place(text(line))
            continue
        request, *rest = line[1:].split(" ", 1)
        args = words(rest[0]) if rest else []
        if request == "TH":
            out.append("")
            out.append(f"# {args[0].lower()}({args[1]}) — {args[3] if len(args) > 3 else ''}".rstrip(" —"))
        elif request == "SH":
            flush()
            indent, in_item = 0, False
            out.append("")
            out.append("## " + text(" ".join(args)))
        elif request == "PP":
            flush()
            if indent == 0:
                in_item = False
        elif request == "TP":
            flush()
            tag_next = True
        elif request == "RS":
            flush()
            indent += 1
        elif request == "RE":
            flush()
            indent = max(0, indent - 1)
        elif request == "br":
            if para:
                para[-1] += "\\\n"
        elif request == "nf":
            flush()
            out.append("")
            out.append(pad() + "```")
            code = True
        elif request in ("B", "I"):
            place(text(" ".join(args), FONTS[request]))
        elif re.fullmatch(r"[BIR][BIR]", request) and request[0] != request[1]:
            place(alternate(request, args))
        else:
            raise SystemExit(f"man_to_markdown: unknown request .{request}")
    flush()
    # A hard break before a space-joined piece: "...\\\n" then " next" reads "\\\nnext".
    return "\n".join(out).replace("\\\n ", "\\\n") + "\n"


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        markdown = convert(f.readlines())
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            f.write(markdown)
    else:
        sys.stdout.write(markdown)


if __name__ == "__main__":
    main()
