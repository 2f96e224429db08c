#!/usr/bin/env python3
"""Documents of the Debian package: the terms of use as UTF-8 with LF line
ends, and the changelog compressed without a time stamp."""
import gzip
import sys


def main() -> int:
    terms_in, terms_out, changelog_in, changelog_out = sys.argv[1:5]
    with open(terms_in, "rb") as f:
        text = f.read().decode("cp932").replace("\r\n", "\n")
    with open(terms_out, "w", encoding="utf-8") as f:
        f.write(text if text.endswith("\n") else text + "\n")
    with open(changelog_in, "rb") as f:
        data = f.read()
    with open(changelog_out, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as gz:
            gz.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
