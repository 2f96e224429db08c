#!/usr/bin/env python3
"""Writes one image of an .ico file as a PNG: ico_to_png.py ICON SIZE OUT.png

Handles the images an .ico holds: embedded PNGs, and bitmaps of 24 or 32 bits
a pixel with their transparency mask. Standard library only."""

import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def bitmap_to_png(data):
    size, width, height2, _, bits = struct.unpack_from("<IiiHH", data, 0)
    height = height2 // 2
    if bits not in (24, 32) or width <= 0 or height <= 0:
        raise ValueError(f"unsupported bitmap: {bits} bits, {width}x{height}")
    stride = (width * bits // 8 + 3) & ~3
    mask_stride = ((width + 31) // 32) * 4
    pixels = size
    mask = pixels + stride * height
    rows = []
    for y in range(height):
        src = height - 1 - y  # bitmaps are stored bottom-up
        row = bytearray()
        for x in range(width):
            at = pixels + src * stride + x * bits // 8
            b, g, r = data[at], data[at + 1], data[at + 2]
            if bits == 32:
                a = data[at + 3]
            else:
                masked = data[mask + src * mask_stride + x // 8] & (0x80 >> (x % 8))
                a = 0 if masked else 255
            row += bytes((r, g, b, a))
        rows.append(row)
    return png(width, height, rows)


def main(icon_path, size, out_path):
    icon = open(icon_path, "rb").read()
    _, kind, count = struct.unpack_from("<HHH", icon, 0)
    if kind != 1:
        raise ValueError("not an icon file")
    for i in range(count):
        w, h, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", icon, 6 + 16 * i)
        if (w or 256) != size or (h or 256) != size:
            continue
        data = icon[offset:offset + length]
        out = data if data.startswith(b"\x89PNG") else bitmap_to_png(data)
        open(out_path, "wb").write(out)
        return 0
    raise ValueError(f"no {size}x{size} image in {icon_path}")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], int(sys.argv[2]), sys.argv[3]))
