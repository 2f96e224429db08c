#!/usr/bin/env python3
"""Documents of the Debian package and of the Windows installer.

  package_docs.py terms IN OUT   the terms of use (Shift-JIS, CR LF) as UTF-8 with LF
  package_docs.py gzip IN OUT    compressed as Debian wants: best, without name or time
  package_docs.py windows-terms IN OUT
                                 the terms of use as UTF-8 with a byte order mark and
                                 CR LF, which every Windows editor reads right
  package_docs.py windows-text IN OUT NAME=VALUE...
                                 a UTF-8 text the same way, each @NAME@ replaced
"""
import gzip
import sys


def terms(source: str, target: str) -> None:
    with open(source, "rb") as f:
        text = f.read().decode("cp932").replace("\r\n", "\n")
    with open(target, "w", encoding="utf-8") as f:
        f.write(text if text.endswith("\n") else text + "\n")


def write_windows(text: str, target: str) -> None:
    text = text.replace("\r\n", "\n")
    if not text.endswith("\n"):
        text += "\n"
    with open(target, "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write(text)


def windows_terms(source: str, target: str) -> None:
    with open(source, "rb") as f:
        write_windows(f.read().decode("cp932"), target)


def windows_text(source: str, target: str, *values: str) -> None:
    with open(source, encoding="utf-8") as f:
        text = f.read()
    for value in values:
        name, _, replacement = value.partition("=")
        text = text.replace("@" + name + "@", replacement)
    write_windows(text, target)


def compress(source: str, target: str) -> None:
    with open(source, "rb") as f:
        data = f.read()
    with open(target, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as gz:
            gz.write(data)


def main() -> int:
    mode, source, target = sys.argv[1:4]
    modes = {"terms": terms, "gzip": compress, "windows-terms": windows_terms, "windows-text": windows_text}
    modes[mode](source, target, *sys.argv[4:])
    return 0


if __name__ == "__main__":
    sys.exit(main())
