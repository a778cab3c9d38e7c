#!/usr/bin/env python3
"""Writes every character of every string literal in the given C++ sources, once each.

The page carries only the glyphs of the game's texts. Those are the text tables and the
texts the screens write themselves, some as escapes ("\\u2192"): a literal is read as the
compiler reads it, so an escaped character counts as much as a written one.

    drawn_text.py OUT SOURCE...
"""
import sys

SIMPLE = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v",
          "\\": "\\", "'": "'", '"': '"', "?": "?"}


def decode(body):
    """The text of a narrow literal's body: its bytes are UTF-8, escapes included."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        e = body[i + 1]
        if e in SIMPLE:
            out += SIMPLE[e].encode()
            i += 2
        elif e == "x":
            j = i + 2
            while j < len(body) and body[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(body[i + 2:j], 16) & 0xFF)
            i = j
        elif e in "uU":
            n = 4 if e == "u" else 8
            out += chr(int(body[i + 2:i + 2 + n], 16)).encode("utf-8")
            i += 2 + n
        elif e in "01234567":
            j = i + 1
            while j < len(body) and j < i + 4 and body[j] in "01234567":
                j += 1
            out.append(int(body[i + 1:j], 8) & 0xFF)
            i = j
        else:
            out += e.encode("utf-8")
            i += 2
    return out.decode("utf-8", errors="replace")


def literals(src):
    """The decoded string literals of a C++ source, comments and character literals skipped."""
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith("//", i):
            i = src.find("\n", i)
            i = n if i < 0 else i
        elif src.startswith("/*", i):
            i = src.find("*/", i + 2)
            i = n if i < 0 else i + 2
        elif c == "R" and src.startswith('R"', i):
            open_ = src.find("(", i + 2)
            close = ")" + src[i + 2:open_] + '"'
            end = src.find(close, open_)
            yield src[open_ + 1:end]
            i = end + len(close)
        elif c == '"':
            j = i + 1
            while src[j] != '"':
                j += 2 if src[j] == "\\" else 1
            yield decode(src[i + 1:j])
            i = j + 1
        elif c == "'":
            # A digit separator (1'000) follows a digit; a character literal is skipped whole.
            if i > 0 and (src[i - 1].isalnum() or src[i - 1] == "_"):
                i += 1
                continue
            j = i + 1
            while src[j] != "'":
                j += 2 if src[j] == "\\" else 1
            i = j + 1
        else:
            i += 1


def main():
    out, sources = sys.argv[1], sys.argv[2:]
    chars = set()
    for path in sources:
        with open(path, encoding="utf-8") as f:
            for text in literals(f.read()):
                chars.update(ch for ch in text if ch >= " ")
    with open(out, "w", encoding="utf-8") as f:
        f.write("".join(sorted(chars)) + "\n")


if __name__ == "__main__":
    main()
