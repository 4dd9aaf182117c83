#!/usr/bin/env python3
"""Draws the two logo pictures (program and maker) as PNG files.

Run by hand when the logos change; the outputs are committed in ui/assets/public/.
"""
import math
import struct
import sys
import zlib

SIZE = 256
SS = 3  # supersampling factor per axis for smooth edges


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def render(shade):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    px = (x + (sx + 0.5) / SS) / SIZE
                    py = (y + (sy + 0.5) / SS) / SIZE
                    r, g, b, a = shade(px, py)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                row += [round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3])]
            else:
                row += [0, 0, 0]
            row.append(round(alpha * 255))
        rows.append(row)
    return rows


def rounded_square(px, py, radius):
    dx = max(abs(px - 0.5) - (0.5 - radius), 0)
    dy = max(abs(py - 0.5) - (0.5 - radius), 0)
    return math.hypot(dx, dy) <= radius


def app_logo(px, py):
    if not rounded_square(px, py, 0.22):
        return (0, 0, 0, 0)
    # Teal to blue background.
    t = (px + py) / 2
    base = (int(13 + 24 * t), int(148 - 60 * t), int(136 + 90 * t))
    # A wallet body with a clasp and a coin.
    in_body = 0.2 <= px <= 0.8 and 0.32 <= py <= 0.74 and rounded_square(
        (px - 0.2) / 0.6, (py - 0.32) / 0.42, 0.12)
    in_flap = 0.2 <= px <= 0.72 and 0.26 <= py <= 0.36
    in_clasp = 0.58 <= px <= 0.84 and 0.46 <= py <= 0.6
    coin = math.hypot(px - 0.68, py - 0.53) <= 0.045
    if coin:
        return (250, 204, 21, 1)
    if in_clasp:
        return (226, 232, 240, 1)
    if in_body or in_flap:
        return (255, 255, 255, 1)
    return base + (1,)


def maker_logo(px, py):
    d = math.hypot(px - 0.5, py - 0.5)
    if d > 0.48:
        return (0, 0, 0, 0)
    if d > 0.44:
        return (56, 189, 248, 1)
    # Three rising bars on a dark disc.
    for i, h in enumerate((0.22, 0.34, 0.46)):
        left = 0.28 + i * 0.16
        if left <= px <= left + 0.11 and 0.72 - h <= py <= 0.72:
            return (56, 189, 248, 1) if i == 2 else (226, 232, 240, 1)
    return (15, 23, 42, 1)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "ui/assets/public"
    png(f"{out}/qelvo-logo.png", render(app_logo))
    png(f"{out}/trevanholm-logo.png", render(maker_logo))
