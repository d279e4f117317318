#!/usr/bin/env python3
"""Turns a dictd dictionary (NAME.index and NAME.dict.dz) into a TAB word list.

    dictd_to_tab.py NAME.index NAME.dict.dz > list.tab

One line per article: the headword of its first index entry, a TAB and the
article, CR LF (index entries that point to an article already taken, such as
its other spellings, are left out). Line breaks inside an article become the
two characters backslash and n, TABs and CRs spaces; the database's own
entries (00-database-...) are left out.
"""
import gzip
import sys

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def number(text):
    value = 0
    for c in text:
        value = value * 64 + ALPHABET.index(c)
    return value


def main():
    index_path, dict_path = sys.argv[1], sys.argv[2]
    with gzip.open(dict_path, "rb") as f:
        text = f.read()
    out = sys.stdout.buffer
    taken = set()
    with open(index_path, "rb") as index:
        for line in index:
            fields = line.rstrip(b"\r\n").split(b"\t")
            if len(fields) < 3 or fields[0].startswith(b"00-database") or fields[0].startswith(b"00database"):
                continue
            start, size = number(fields[1].decode()), number(fields[2].decode())
            if (start, size) in taken:
                continue
            taken.add((start, size))
            body = text[start:start + size].strip(b"\n")
            body = body.replace(b"\r", b" ").replace(b"\t", b" ").replace(b"\n", b"\\n")
            head = fields[0].replace(b"\r", b" ")
            out.write(head + b"\t" + body + b"\r\n")


if __name__ == "__main__":
    main()
