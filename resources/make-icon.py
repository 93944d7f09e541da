#!/usr/bin/env python3
"""Draws the launcher's icon (a blue tile with a white arrow over a tray)
and writes it as a .ico with 16x16 and 32x32 images of 16 colours: every
user downloads the stub, and the tile's gradient needs no more than 14
shades (a 32-bit icon would be five times the size)."""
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


# Palette: 0 transparent (black under the mask), 1 white, then the tile's
# shades from dark to light.
SHADES = 14
PALETTE = [(0, 0, 0), (255, 255, 255)] + [
    (30, 90, 150 + round(60 * i / (SHADES - 1))) for i in range(SHADES)]


def colour_index(rgba):
    r, g, b, a = rgba
    if a == 0:
        return 0
    if (r, g, b) == (255, 255, 255):
        return 1
    return 2 + round((b - 150) * (SHADES - 1) / 60)


def image(size):
    rows = []
    masks = []
    for y in range(size - 1, -1, -1):  # bottom-up
        indices = [colour_index(pixel(size, x + 0.5, y + 0.5)) for x in range(size)]
        row = bytes((indices[x] << 4) | indices[x + 1] for x in range(0, size, 2))
        rows.append(row + b"\0" * ((-len(row)) % 4))
        mask = bytearray(((size + 31) // 32) * 4)
        for x, index in enumerate(indices):
            if index == 0:
                mask[x // 8] |= 0x80 >> (x % 8)
        masks.append(bytes(mask))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    return header + palette + b"".join(rows) + b"".join(masks)


def main(path):
    sizes = [16, 32]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
