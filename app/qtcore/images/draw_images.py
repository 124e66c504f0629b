#!/usr/bin/env python3
"""Draws the library's small PNG images (and their "@2x" variants) into this
folder: the drop-down arrow in four states (normal, hovered, pressed and
disabled), the slider handle circles and the white check mark. Run it again
after changing a shape."""

import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
SAMPLES = 4  # supersampling per axis


def write_png(path, width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y * width + x])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    path.write_bytes(png)


def render(width, height, scale, inside, rgb):
    """inside(x, y) in 1x units tells whether a point is covered."""
    pixels = []
    for py in range(height * scale):
        for px in range(width * scale):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / scale
                    y = (py + (sy + 0.5) / SAMPLES) / scale
                    if inside(x, y):
                        hits += 1
            alpha = round(255 * hits / (SAMPLES * SAMPLES))
            pixels.append((rgb[0], rgb[1], rgb[2], alpha))
    return pixels


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def polyline(points, half_width):
    def inside(x, y):
        return any(segment_distance(x, y, *points[i], *points[i + 1]) <= half_width for i in range(len(points) - 1))

    return inside


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


IMAGES = [
    # name, width, height, shape, colour
    ("arrowDown_active", 11, 7, polyline([(1.5, 1.5), (5.5, 5.5), (9.5, 1.5)], 1.0), (200, 200, 200)),
    ("arrowDown_mouseover", 11, 7, polyline([(1.5, 1.5), (5.5, 5.5), (9.5, 1.5)], 1.0), (255, 255, 255)),
    ("arrowDown_mousedown", 11, 7, polyline([(1.5, 1.5), (5.5, 5.5), (9.5, 1.5)], 1.0), (150, 150, 150)),
    # The colour of disabled icons (#4d4d4d).
    ("arrowDown_disabled", 11, 7, polyline([(1.5, 1.5), (5.5, 5.5), (9.5, 1.5)], 1.0), (77, 77, 77)),
    ("slider_circle_white", 13, 13, circle(6.5, 6.5, 6.0), (255, 255, 255)),
    ("slider_circle_gray", 13, 13, circle(6.5, 6.5, 6.0), (102, 102, 102)),
    ("whiteCheck", 18, 18, polyline([(4.5, 9.5), (7.5, 12.5), (13.5, 5.5)], 1.1), (255, 255, 255)),
]

for name, width, height, shape, colour in IMAGES:
    for scale, suffix in ((1, ""), (2, "@2x")):
        write_png(HERE / f"{name}{suffix}.png", width * scale, height * scale,
                  render(width, height, scale, shape, colour))
