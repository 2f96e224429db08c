#!/usr/bin/env python3
"""Documents of the Debian package.

  package_docs.py terms IN OUT   the terms of use (Shift-JIS, CR LF) as UTF-8 with LF
  package_docs.py gzip IN OUT    compressed as Debian wants: best, without name or time
"""
import gzip
import sys


def terms(source: str, target: str) -> None:
    with open(source, "rb") as f:
        text = f.read().decode("cp932").replace("\r\n", "\n")
    with open(target, "w", encoding="utf-8") as f:
        f.write(text if text.endswith("\n") else text + "\n")


def compress(source: str, target: str) -> None:
    with open(source, "rb") as f:
        data = f.read()
    with open(target, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as gz:
            gz.write(data)


def main() -> int:
    mode, source, target = sys.argv[1:4]
    {"terms": terms, "gzip": compress}[mode](source, target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
