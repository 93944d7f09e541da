#!/usr/bin/env python3
"""Draws the launcher's icon (a blue tile with a white arrow over a tray)
and writes it as a .ico with 16x16 and 32x32 32-bit images."""
import struct
import sys


def pixel(size, x, y):
    # Coordinates scaled to a 32-unit grid.
    u = x * 32.0 / size
    v = y * 32.0 / size
    inset, radius = 1.0, 6.0
    # Rounded tile.
    dx = max(inset + radius - u, 0, u - (32 - inset - radius))
    dy = max(inset + radius - v, 0, v - (32 - inset - radius))
    if dx * dx + dy * dy > radius * radius:
        return (0, 0, 0, 0)
    white = (255, 255, 255, 255)
    shaft = 13 <= u < 19 and 6 <= v < 16
    head = 15 <= v < 22 and abs(u - 16) < (22 - v) * 1.2
    tray = (23 <= v < 26 and 7 <= u < 25) or (18 <= v < 26 and (7 <= u < 10 or 22 <= u < 25))
    if shaft or head or tray:
        return white
    shade = int(150 + 60 * (1 - v / 32.0))
    return (30, 90, shade, 255)


def image(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(size):
            r, g, b, a = pixel(size, x + 0.5, y + 0.5)
            row += bytes((b, g, r, a))
        rows.append(row)
    mask_row = b"\0" * (((size + 31) // 32) * 4)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + mask_row * size


def main(path):
    sizes = [16, 32]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
