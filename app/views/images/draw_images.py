#!/usr/bin/env python3
"""Draws every image of the program's views into this folder (resource
prefix ":/images"): the SVG icons, the PNG pictures and style-sheet images
with their "@2x" variants, and the GIF animations. README.md lists them.
Standard-library Python only; run it again after changing a drawing:

    python3 app/views/images/draw_images.py

Every drawing is a list of filled outlines in the image's own units. SVG
files get them as path data; PNG and GIF files are rasterised here with
exact horizontal and 4x vertical coverage (antialiased edges).

Icons that the program recolours carry one colour only and use fills only
(strokes are turned into outlines here): the program's SVG painter paints
every drawn pixel in the wanted colour and keeps its coverage, so a second
colour inside an icon would vanish into the first. Marks inside a filled
shape (the "!" of an alert, the slash gap of a muted icon) are holes, never
a second colour.
"""

import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent

# ---------------------------------------------------------------------------
# Geometry: every shape becomes a list of closed polygons (lists of points).


def circle(cx, cy, r, start=0.0, steps=None):
    n = steps or max(24, int(r * 10))
    return [(cx + r * math.cos(start + 2 * math.pi * i / n), cy + r * math.sin(start + 2 * math.pi * i / n))
            for i in range(n)]


def ellipse(cx, cy, rx, ry, angle=0.0):
    n = max(32, int(max(rx, ry) * 10))
    ca, sa = math.cos(angle), math.sin(angle)
    points = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x, y = rx * math.cos(t), ry * math.sin(t)
        points.append((cx + x * ca - y * sa, cy + x * sa + y * ca))
    return points


def arc(cx, cy, r, a0, a1, steps=None):
    """Points on a circle from angle a0 to a1 (degrees, y down: 90 is below)."""
    n = steps or max(8, int(abs(a1 - a0) / 360 * r * 14))
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def rrect(x0, y0, x1, y1, r):
    if r <= 0:
        return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
    points = []
    for cx, cy, a in ((x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)):
        points += arc(cx, cy, r, a, a + 90, max(4, int(r * 4)))
    return points


def polygon_area(points):
    return sum(points[i][0] * points[(i + 1) % len(points)][1] - points[(i + 1) % len(points)][0] * points[i][1]
               for i in range(len(points))) / 2


def clockwise(points):
    """The polygon in clockwise order on screen (y down), so that a set of
    such polygons filled with the nonzero rule is their union."""
    return points if polygon_area(points) > 0 else list(reversed(points))


def bezier(p0, p1, p2, p3, steps=16):
    out = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        out.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return out


def curve(start, *segments):
    """A polyline from start through cubic segments (c1, c2, end)."""
    points = [start]
    for c1, c2, end in segments:
        points += bezier(points[-1], c1, c2, end)[1:]
    return points


def transform(points, dx=0.0, dy=0.0, scale=1.0, angle=0.0, cx=0.0, cy=0.0):
    """Rotates by angle (degrees) about (cx, cy), scales about it, then moves."""
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    out = []
    for x, y in points:
        x, y = (x - cx) * scale, (y - cy) * scale
        out.append((cx + x * ca - y * sa + dx, cy + x * sa + y * ca + dy))
    return out


def dedupe(points, closed=False):
    out = []
    for p in points:
        if not out or math.hypot(p[0] - out[-1][0], p[1] - out[-1][1]) > 1e-6:
            out.append(p)
    if closed and len(out) > 2 and math.hypot(out[0][0] - out[-1][0], out[0][1] - out[-1][1]) < 1e-6:
        out.pop()
    return out


def _offset_side(points, hw, closed):
    """The polyline offset by hw to its left (y down), with mitred joins
    (rounded where a mitre would grow too long)."""
    n = len(points)
    segments = []
    for i in range(n if closed else n - 1):
        (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
        length = math.hypot(x1 - x0, y1 - y0)
        nx, ny = (y1 - y0) / length, -(x1 - x0) / length
        segments.append(((x0 + nx * hw, y0 + ny * hw), (x1 + nx * hw, y1 + ny * hw), (nx, ny)))
    out = []
    count = len(segments)
    for i in range(count):
        a0, a1, na = segments[i]
        if not closed and i == 0:
            out.append(a0)
        if not closed and i == count - 1:
            out.append(a1)
            break
        b0, b1, nb = segments[(i + 1) % count]
        # Join at the shared vertex points[i + 1].
        vx, vy = points[(i + 1) % n]
        cross = na[0] * nb[1] - na[1] * nb[0]
        dot = na[0] * nb[0] + na[1] * nb[1]
        if abs(cross) < 1e-9 and dot > 0:
            out.append(a1)
            continue
        # Intersection of the two offset lines.
        dax, day = a1[0] - a0[0], a1[1] - a0[1]
        dbx, dby = b1[0] - b0[0], b1[1] - b0[1]
        denominator = dax * dby - day * dbx
        miter = None
        if abs(denominator) > 1e-12:
            t = ((b0[0] - a0[0]) * dby - (b0[1] - a0[1]) * dbx) / denominator
            miter = (a0[0] + dax * t, a0[1] + day * t)
        outer = cross > 0  # the offset side lies outside the turn
        if miter is not None and (not outer or math.hypot(miter[0] - vx, miter[1] - vy) <= 1.5 * hw):
            out.append(miter)
        else:
            a_start = math.degrees(math.atan2(na[1], na[0]))
            turn = (math.degrees(math.atan2(nb[1], nb[0])) - a_start + 180) % 360 - 180
            out += arc(vx, vy, hw, a_start, a_start + turn, 6)
    return out


def stroke(points, width, cap="round", closed=False):
    """The outline of a polyline of the given width as polygons, clockwise
    (a closed polyline gives a ring: its outer and inner outlines, for the
    even-odd rule)."""
    points = dedupe(points, closed)
    hw = width / 2
    if closed:
        return [_offset_side(points, hw, True), _offset_side(list(reversed(points)), hw, True)]
    left = _offset_side(points, hw, False)
    right = _offset_side(list(reversed(points)), hw, False)
    outline = list(left)
    (x0, y0), (x1, y1) = points[-2], points[-1]
    end_angle = math.degrees(math.atan2(y1 - y0, x1 - x0))
    if cap == "round":
        outline += arc(x1, y1, hw, end_angle - 90, end_angle + 90, 8)[1:-1]
    outline += right
    (x0, y0), (x1, y1) = points[1], points[0]
    start_angle = math.degrees(math.atan2(y1 - y0, x1 - x0))
    if cap == "round":
        outline += arc(x1, y1, hw, start_angle - 90, start_angle + 90, 8)[1:-1]
    return [clockwise(outline)]


def clip_half_plane(polygon, a, b, keep_left):
    """The part of a polygon on one side of the line through a and b
    (Sutherland-Hodgman); a concave polygon may keep zero-area bridges along
    the line, which fill nothing."""
    def side(p):
        value = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])
        return value if keep_left else -value

    out = []
    for i in range(len(polygon)):
        p, q = polygon[i], polygon[(i + 1) % len(polygon)]
        sp, sq = side(p), side(q)
        if sp >= 0:
            out.append(p)
        if (sp >= 0) != (sq >= 0):
            t = sp / (sp - sq)
            out.append((p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t))
    return out if len(out) > 2 else None


def slashed(drawing, a, b, width, clearance):
    """Crosses a drawing out: everything closer than clearance to the line
    a-b is cut away (a gap, not a second colour), then the slash is drawn."""
    length = math.hypot(b[0] - a[0], b[1] - a[1])
    nx, ny = -(b[1] - a[1]) / length * clearance, (b[0] - a[0]) / length * clearance
    layers = drawing.layers
    drawing.layers = []
    for polygons, colour, rule in layers:
        for shift, keep_left in ((-1, False), (1, True)):
            pa = (a[0] + shift * nx, a[1] + shift * ny)
            pb = (b[0] + shift * nx, b[1] + shift * ny)
            pieces = [piece for piece in (clip_half_plane(p, pa, pb, keep_left) for p in polygons) if piece]
            if pieces:
                drawing.fill(pieces, colour, rule)
    drawing.strokes([[a, b]], width, ICON)
    return drawing


def cross_polygon(cx, cy, arm, hw, angle=45.0):
    """A plus sign of arm length arm and half width hw as one polygon,
    rotated by angle (45 gives an x)."""
    pts = [(hw, -arm), (hw, -hw), (arm, -hw), (arm, hw), (hw, hw), (hw, arm),
           (-hw, arm), (-hw, hw), (-arm, hw), (-arm, -hw), (-hw, -hw), (-hw, -arm)]
    return clockwise(transform([(cx + x, cy + y) for x, y in pts], angle=angle, cx=cx, cy=cy))


# A drawing is a list of layers: (polygons, colour (r, g, b, alpha 0..1) or
# a paint function, fill rule).


class Drawing:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.layers = []

    def fill(self, polygons, colour, rule="nonzero"):
        self.layers.append(([dedupe(p, True) for p in polygons], colour, rule))
        return self

    def strokes(self, polylines, width, colour, cap="round"):
        for line in polylines:
            self.fill(stroke(line, width, cap), colour)
        return self

    def ring(self, points, width, colour):
        return self.fill(stroke(points, width, closed=True), colour, "evenodd")


# ---------------------------------------------------------------------------
# SVG output.


def svg_colour(colour):
    r, g, b, a = colour
    return "#%02x%02x%02x" % (r, g, b), a


def write_svg(name, drawing):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="%g" height="%g" viewBox="0 0 %g %g">'
             % (drawing.width, drawing.height, drawing.width, drawing.height)]
    for polygons, colour, rule in drawing.layers:
        d = " ".join("M" + " L".join("%.2f,%.2f" % (round(x, 2) + 0.0, round(y, 2) + 0.0) for x, y in polygon) + "Z"
                     for polygon in polygons)
        fill, alpha = svg_colour(colour)  # pictures only: icons are one plain colour
        opacity = ' fill-opacity="%.2f"' % alpha if alpha < 1 else ""
        lines.append('  <path fill="%s"%s fill-rule="%s" d="%s"/>' % (fill, opacity, rule, d))
    lines.append("</svg>")
    (HERE / name).write_text("\n".join(lines) + "\n")


# ---------------------------------------------------------------------------
# Rasteriser: premultiplied RGBA floats, polygons filled with coverage.

SUBLINES = 4


class Canvas:
    def __init__(self, width, height, scale=1):
        self.width, self.height, self.scale = width * scale, height * scale, scale
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.width * self.height)]

    def draw(self, drawing):
        for polygons, colour, rule in drawing.layers:
            self.fill(polygons, colour, rule)
        return self

    def fill(self, polygons, colour, rule):
        s = self.scale
        edges = []
        for polygon in polygons:
            for i in range(len(polygon)):
                (x0, y0), (x1, y1) = polygon[i], polygon[(i + 1) % len(polygon)]
                x0, y0, x1, y1 = x0 * s, y0 * s, x1 * s, y1 * s
                if y0 == y1:
                    continue
                direction = 1
                if y0 > y1:
                    x0, y0, x1, y1, direction = x1, y1, x0, y0, -1
                edges.append((y0, y1, x0, (x1 - x0) / (y1 - y0), direction))
        if not edges:
            return
        edges.sort()
        top = max(0, int(math.floor(edges[0][0])))
        bottom = min(self.height, int(math.ceil(max(e[1] for e in edges))))
        paint = colour if callable(colour) else None
        w = self.width
        pending = 0
        active = []
        for row in range(top, bottom):
            coverage = {}
            runs = [0.0] * (w + 2)
            low, high = w, -1
            for sub in range(SUBLINES):
                y = row + (sub + 0.5) / SUBLINES
                while pending < len(edges) and edges[pending][0] <= y:
                    active.append(edges[pending])
                    pending += 1
                active = [e for e in active if e[1] > y]
                crossings = sorted((e[2] + (y - e[0]) * e[3], e[4]) for e in active if e[0] <= y)
                winding = 0
                start = None
                for x, direction in crossings:
                    before = winding != 0 if rule == "nonzero" else winding % 2 == 1
                    winding += direction
                    after = winding != 0 if rule == "nonzero" else winding % 2 == 1
                    if not before and after:
                        start = x
                    elif before and not after:
                        xa, xb = max(0.0, start), min(float(w), x)
                        if xb <= xa:
                            continue
                        ia, ib = int(xa), min(int(xb), w - 1)
                        low, high = min(low, ia), max(high, ib)
                        weight = 1.0 / SUBLINES
                        if ia == ib:
                            coverage[ia] = coverage.get(ia, 0.0) + (xb - xa) * weight
                        else:
                            coverage[ia] = coverage.get(ia, 0.0) + (ia + 1 - xa) * weight
                            runs[ia + 1] += weight
                            runs[ib] -= weight
                            coverage[ib] = coverage.get(ib, 0.0) + (xb - ib) * weight
            if high < 0:
                continue
            running = 0.0
            base = row * w
            for x in range(low, high + 1):
                running += runs[x]
                c = running + coverage.get(x, 0.0)
                if c <= 1e-4:
                    continue
                if c > 1.0:
                    c = 1.0
                r, g, b, a = paint((x + 0.5) / s, (row + 0.5) / s) if paint else colour
                a *= c
                pixel = self.pixels[base + x]
                keep = 1.0 - a
                pixel[0] = r / 255.0 * a + pixel[0] * keep
                pixel[1] = g / 255.0 * a + pixel[1] * keep
                pixel[2] = b / 255.0 * a + pixel[2] * keep
                pixel[3] = a + pixel[3] * keep

    def rgba(self):
        out = []
        for r, g, b, a in self.pixels:
            if a <= 0:
                out.append((0, 0, 0, 0))
            else:
                out.append((min(255, round(r / a * 255)), min(255, round(g / a * 255)), min(255, round(b / a * 255)),
                            min(255, round(a * 255))))
        return out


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


def write_png_pair(name, drawing):
    for scale, suffix in ((1, ""), (2, "@2x")):
        canvas = Canvas(drawing.width, drawing.height, scale).draw(drawing)
        write_png(HERE / f"{name}{suffix}.png", canvas.width, canvas.height, canvas.rgba())


# ---------------------------------------------------------------------------
# GIF output: a global palette, LZW-compressed frames, optional loop block.


def lzw_encode(indices, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out = bytearray()
    bit_buffer, bit_count = 0, 0

    def emit(code, size):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def fresh():
        return {}, min_code_size + 1, end + 1  # the roots are the indices themselves

    table, size, next_code = fresh()
    emit(clear, size)
    prefix = indices[0]
    for k in indices[1:]:
        if (prefix, k) in table:
            prefix = table[(prefix, k)]
            continue
        emit(prefix, size)
        table[(prefix, k)] = next_code
        if next_code == (1 << size) and size < 12:
            size += 1
        next_code += 1
        if next_code == 4096:
            emit(clear, size)
            table, size, next_code = fresh()
        prefix = k
    emit(prefix, size)
    # The decoder widens its codes one entry ahead of the encoder.
    if next_code == (1 << size) and size < 12:
        size += 1
    emit(end, size)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def write_gif(name, width, height, palette, frames, delay_ms, loop):
    """frames: lists of palette indices; index 0 is transparent. loop: None
    writes no loop block (the animation plays once), 0 loops for ever."""
    palette = list(palette) + [(0, 0, 0)] * (256 - len(palette))
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    for r, g, b in palette:
        data += bytes((r, g, b))
    if loop is not None:
        data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", loop) + b"\x00"
    for indices in frames:
        # Disposal 2 (restore to background): every frame replaces the last.
        data += b"\x21\xF9\x04" + bytes((0x09,)) + struct.pack("<H", delay_ms // 10) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        data += b"\x08"
        encoded = lzw_encode(indices, 8)
        for i in range(0, len(encoded), 255):
            block = encoded[i:i + 255]
            data += bytes((len(block),)) + block
        data += b"\x00"
    data += b"\x3B"
    (HERE / name).write_bytes(bytes(data))


def blend_palette(matte, ink, levels=255):
    """Index 0 transparent; index i > 0 is ink over matte at coverage i/levels."""
    palette = [matte]
    for i in range(1, levels + 1):
        t = i / levels
        palette.append(tuple(round(matte[c] * (1 - t) + ink[c] * t) for c in range(3)))
    return palette


def coverage_indices(canvas, levels=255):
    out = []
    for pixel in canvas.pixels:
        a = pixel[3]
        out.append(0 if a < 0.5 / levels else max(1, min(levels, round(a * levels))))
    return out


# ---------------------------------------------------------------------------
# Colours.

ICON = (249, 249, 249, 1.0)  # recoloured icons: the program replaces it
WHITE = (255, 255, 255, 1.0)
BLUE = (21, 81, 255, 1.0)
LIGHT_BLUE = (95, 167, 242, 1.0)
AMBER = (255, 184, 28, 1.0)
RED = (242, 49, 91, 1.0)
CHANNEL_COLOURS = [(24, 23, 184), (255, 0, 232), (181, 33, 255), (207, 217, 36), (255, 108, 62), (242, 49, 91),
                   (35, 222, 99), (35, 222, 192), (21, 81, 255)]


def rgb(r, g, b, a=1.0):
    return (r, g, b, a)


def vertical_gradient(y0, y1, top, bottom):
    def paint(x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(4))

    return paint


# ---------------------------------------------------------------------------
# The icons (SVG). Sizes in the image's own units (= pixels at 1x).


def icon(size):
    return Drawing(size, size)


# 16 x 16 line icons, stroke 1.5.
S16 = 1.5


def draw_microphone(muted=False):
    d = icon(16)
    d.ring(rrect(5.5, 1.5, 10.5, 10, 2.5), S16, ICON)
    d.strokes([arc(8, 7.5, 4.5, 0, 180), [(8, 12), (8, 14.5)], [(5.5, 14.5), (10.5, 14.5)]], S16, ICON)
    if muted:
        slashed(d, (2.2, 1.6), (13.8, 14.4), S16, S16 / 2 + 1.0)
    return d


def draw_monitor():
    d = icon(16)
    d.ring(rrect(1.5, 2.25, 14.5, 11.25, 1.5), S16, ICON)
    d.strokes([[(8, 11.5), (8, 13.75)], [(5, 14), (11, 14)]], S16, ICON)
    return d


def draw_music():
    d = icon(16)
    d.fill([ellipse(4.1, 12.4, 2.3, 1.7, math.radians(-20)), ellipse(11.5, 11.0, 2.3, 1.7, math.radians(-20))], ICON)
    d.fill([clockwise([(5.6, 3.6), (14.1, 1.6), (14.1, 3.6), (5.6, 5.6)])], ICON)
    d.strokes([[(6.0, 4.5), (6.0, 12.0)], [(13.4, 2.8), (13.4, 10.6)]], 1.3, ICON, cap="butt")
    return d


def draw_globe():
    d = icon(16)
    d.ring(circle(8, 8, 6.25), 1.3, ICON)
    d.ring(ellipse(8, 8, 2.7, 6.25), 1.2, ICON)
    d.strokes([[(2, 8), (14, 8)], [(3.2, 4.9), (12.8, 4.9)], [(3.2, 11.1), (12.8, 11.1)]], 1.1, ICON, cap="butt")
    return d


def draw_speech():
    d = icon(16)
    x0, y0, x1, y1, r = 1.5, 2, 14.5, 11, 2.5
    # A rounded bubble with a tail at the lower left, clockwise on screen.
    outline = (arc(x1 - r, y0 + r, r, -90, 0, 6) + arc(x1 - r, y1 - r, r, 0, 90, 6) + [(7.6, y1), (4.2, 14.2), (5.0, y1)]
               + arc(x0 + r, y1 - r, r, 90, 180, 6) + arc(x0 + r, y0 + r, r, 180, 270, 6))
    d.ring(outline, S16, ICON)
    d.fill([circle(5, 6.5, 1), circle(8, 6.5, 1), circle(11, 6.5, 1)], ICON)
    return d


def sparkle(cx, cy, r, waist):
    points = []
    for i in range(4):
        a = math.radians(90 * i - 90)
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        b = a + math.radians(45)
        points.append((cx + waist * math.cos(b), cy + waist * math.sin(b)))
    return clockwise(points)


def draw_sparkles():
    d = icon(16)
    d.fill([sparkle(6.5, 9, 6.2, 1.6), sparkle(12.6, 3.6, 2.9, 0.8), sparkle(12.8, 12.6, 2.1, 0.6)], ICON)
    return d


def draw_gamepad():
    d = icon(16)
    body = curve((4.5, 4),
                 ((2.3, 4), (1, 6.2), (0.9, 9.5)),
                 ((0.8, 12.2), (1.9, 13.3), (3.2, 13.3)),
                 ((4.6, 13.3), (5.3, 11), (6.3, 11)),
                 ((7.3, 11), (8.7, 11), (9.7, 11)),
                 ((10.7, 11), (11.4, 13.3), (12.8, 13.3)),
                 ((14.1, 13.3), (15.2, 12.2), (15.1, 9.5)),
                 ((15, 6.2), (13.7, 4), (11.5, 4)),
                 ((9.5, 4), (6.5, 4), (4.5, 4)))
    d.strokes([body], 1.3, ICON)
    d.fill([cross_polygon(4.9, 7.8, 2.1, 0.65, 0)], ICON)
    d.fill([circle(11.1, 6.9, 0.95), circle(12.6, 8.9, 0.95)], ICON)
    return d


def draw_jack():
    d = icon(16)
    d.fill([ellipse(8, 2.6, 1.1, 1.3),
            rrect(6.9, 4.3, 9.1, 6.2, 0.2),
            rrect(6.9, 7.0, 9.1, 8.7, 0.2),
            rrect(5.6, 9.3, 10.4, 12.6, 1.0)], ICON)
    d.strokes([[(8, 12.4), (8, 15.4)]], S16, ICON, cap="butt")
    return d


def draw_virtual_input():
    d = icon(16)
    d.ring(rrect(1.25, 1.25, 14.75, 14.75, 3), 1.3, ICON)
    heights = [2.2, 5.2, 7.4, 4.2, 6.2, 2.6]
    for i, h in enumerate(heights):
        x = 4.0 + i * 1.6
        d.fill([rrect(x - 0.55, 8 - h / 2, x + 0.55, 8 + h / 2, 0.55)], ICON)
    return d


def draw_gear():
    d = icon(16)
    outline = []
    teeth = 8
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4) - math.pi / 2
        r = 7.2 if (i % 4) in (1, 2) else 5.3
        outline.append((8 + r * math.cos(a), 8 + r * math.sin(a)))
    d.fill([outline, circle(8, 8, 2.3)], ICON, "evenodd")
    return d


def speaker_polygon(x0, cy, s):
    """A speaker (box and cone) facing right, height 2 * s * 4.5."""
    return clockwise([(x0, cy - 2 * s), (x0 + 2.6 * s, cy - 2 * s), (x0 + 6 * s, cy - 5 * s), (x0 + 6 * s, cy + 5 * s),
                      (x0 + 2.6 * s, cy + 2 * s), (x0, cy + 2 * s)])


def draw_sound_settings():
    d = icon(16)
    d.fill([speaker_polygon(0.8, 8, 0.85)], ICON)
    d.strokes([[(9.2, 4.5), (15, 4.5)], [(9.2, 8), (15, 8)], [(9.2, 11.5), (15, 11.5)]], 1.4, ICON)
    return d


def draw_chevron(points, size=16, width=1.6):
    d = icon(size)
    d.strokes([points], width, ICON)
    return d


def draw_remove():
    d = icon(16)
    d.ring(circle(8, 8, 6.25), S16, ICON)
    d.strokes([[(5, 8), (11, 8)]], S16, ICON)
    return d


def draw_ear():
    d = icon(16)
    outer = curve((4.3, 6.6),
                  ((4.3, 3.6), (6.4, 1.6), (8.9, 1.6)),
                  ((11.5, 1.6), (13.3, 3.6), (13.3, 6.2)),
                  ((13.3, 8.5), (11.9, 9.4), (11.0, 10.4)),
                  ((10.1, 11.4), (10.4, 14.2), (8.0, 14.4)),
                  ((6.9, 14.5), (6.2, 13.9), (5.9, 13.1)))
    inner = curve((7.0, 6.8),
                  ((7.0, 5.4), (7.9, 4.5), (8.9, 4.5)),
                  ((10.0, 4.5), (10.9, 5.3), (10.9, 6.4)),
                  ((10.9, 7.6), (9.8, 7.9), (9.5, 8.9)))
    d.strokes([outer, inner], S16, ICON)
    return d


def link_outline(cx, cy, length, width, angle):
    return clockwise(transform(rrect(cx - length / 2, cy - width / 2, cx + length / 2, cy + width / 2, width / 2),
                               angle=angle, cx=cx, cy=cy))


def draw_link(linked):
    d = icon(16)
    if linked:
        for cx, cy in ((5.6, 10.4), (10.4, 5.6)):
            d.ring(link_outline(cx, cy, 8.2, 4.4, -45), 1.4, ICON)
    else:
        for cx, cy in ((4.6, 11.4), (11.4, 4.6)):
            d.ring(link_outline(cx, cy, 6.6, 4.4, -45), 1.4, ICON)
        d.strokes([[(6.4, 6.4), (5.0, 5.0)], [(9.6, 9.6), (11.0, 11.0)]], 1.2, ICON)
    return d


# 24 x 24 icons, stroke 2.


def headphones_shapes(d):
    d.strokes([arc(12, 13.2, 8.2, 180, 360)], 2.0, ICON, cap="butt")
    d.fill([rrect(2.8, 12.6, 7.4, 20.6, 1.6), rrect(16.6, 12.6, 21.2, 20.6, 1.6)], ICON)


def draw_headphones():
    d = icon(24)
    headphones_shapes(d)
    return d


def draw_speaker_box():
    d = icon(24)
    d.ring(rrect(5.5, 2, 18.5, 22, 2.5), 1.8, ICON)
    d.ring(circle(12, 14.6, 3.6), 1.8, ICON)
    d.fill([circle(12, 7.0, 1.5)], ICON)
    return d


def broadcast_lines(cx=12, cy=12):
    lines = []
    for r in (5.0, 9.0):
        lines.append(arc(cx, cy, r, 180 - 40, 180 + 40))
        lines.append(arc(cx, cy, r, -40, 40))
    return lines


def draw_broadcast(muted=False):
    d = icon(24)
    d.strokes(broadcast_lines(), 2.0, ICON)
    d.fill([circle(12, 12, 2.3)], ICON)
    if muted:
        slashed(d, (3.5, 3.0), (20.5, 21.0), 2.0, 1.0 + 1.3)
    return d


def draw_headphones_muted():
    d = draw_headphones()
    return slashed(d, (3.0, 2.5), (21.0, 21.5), 2.0, 1.0 + 1.3)


def draw_volume(waves, muted):
    d = icon(24)
    d.fill([speaker_polygon(2.5, 12, 1.35)], ICON)
    if muted:
        d.fill([cross_polygon(17.5, 12, 4.2, 1.0)], ICON)
    else:
        for i in range(waves):
            r = 4.2 + 3.6 * i
            d.strokes([arc(11.4, 12, r, -45, 45)], 2.0, ICON)
    return d


def draw_plus_circle():
    d = icon(25)
    d.ring(circle(12.5, 12.5, 11.2), 1.6, ICON)
    d.fill([cross_polygon(12.5, 12.5, 5.2, 0.9, 0)], ICON)
    return d


def draw_polar(kind):
    """The pickup patterns, the microphone as a dot: a circle, a heart-like
    shape toward the top, a figure of eight."""
    d = icon(19)
    centre = (9.5, 9.5)
    if kind == "omnidirectional":
        d.ring(circle(9.5, 9.5, 7.6), 1.4, ICON)
    elif kind == "cardioid":
        # r = 1.5 + cos(t) keeps the pattern's dimple without the cusp of a
        # true cardioid, which no stroke draws cleanly at this size.
        points = [((1.5 + math.cos(t)) * math.sin(t), -(1.5 + math.cos(t)) * math.cos(t))
                  for t in (2 * math.pi * i / 160 for i in range(160))]
        top = min(p[1] for p in points)
        k = 15.2 / (max(p[1] for p in points) - top)
        centre = (9.5, 1.9 - top * k)
        d.ring([(centre[0] + x * k, centre[1] + y * k) for x, y in points], 1.4, ICON)
    else:
        d.ring(circle(9.5, 5.4, 4.1), 1.4, ICON)
        d.ring(circle(9.5, 13.6, 4.1), 1.4, ICON)
    d.fill([circle(centre[0], centre[1], 1.3)], ICON)
    return d


def draw_check(size, colour, width):
    d = icon(size)
    k = size / 16
    d.strokes([[(3.2 * k, 8.4 * k), (6.5 * k, 11.7 * k), (12.8 * k, 4.6 * k)]], width, colour)
    return d


# Alert icons: a filled disc or triangle in its own colour with the mark as
# a hole, so that the native box's recolouring keeps the mark.


def exclamation_holes(cx, top, bottom, hw):
    """An exclamation mark from top to bottom (bar and dot) as holes."""
    dot = hw * 1.15
    bar_bottom = bottom - 2 * dot - 2.2 * hw
    return [rrect(cx - hw, top, cx + hw, bar_bottom, hw), circle(cx, bottom - dot, dot)]


def question_mark(cx, top, s):
    """A question mark, its top at top, about 23 * s high, as holes."""
    r = 5.4 * s
    hw = 1.95 * s
    centre = top + hw + r
    hook = dedupe(arc(cx, centre, r, 180, 405) + [(cx, centre + r + 2.6 * s), (cx, centre + r + 5.0 * s)])
    outline = stroke(hook, 2 * hw, cap="round")[0]
    dot = 2.3 * s
    return [outline, circle(cx, centre + r + 5.0 * s + hw + 2.6 * s + dot, dot)]


def draw_alert(kind, size=48):
    d = icon(size)
    k = size / 48
    if kind == "warning":
        triangle = []
        corners = [(24 * k, 4 * k), (45.5 * k, 42 * k), (2.5 * k, 42 * k)]
        for i in range(3):  # rounded corners
            p, q, n = corners[i - 1], corners[i], corners[(i + 1) % 3]
            a = (q[0] + (p[0] - q[0]) * 0.1, q[1] + (p[1] - q[1]) * 0.1)
            b = (q[0] + (n[0] - q[0]) * 0.1, q[1] + (n[1] - q[1]) * 0.1)
            triangle += bezier(a, q, q, b, 8)
        d.fill([triangle] + exclamation_holes(24 * k, 16 * k, 37 * k, 2.5 * k), AMBER, "evenodd")
        return d
    colour = {"information": LIGHT_BLUE, "error": RED, "question": LIGHT_BLUE, "alert": rgb(200, 200, 200)}[kind]
    disc = clockwise(circle(24 * k, 24 * k, 21 * k))
    if kind == "information":
        marks = [circle(24 * k, 13.6 * k, 3.0 * k), rrect(21.4 * k, 19.5 * k, 26.6 * k, 36 * k, 1.2 * k)]
    elif kind == "error":
        marks = [cross_polygon(24 * k, 24 * k, 11 * k, 2.6 * k)]
    elif kind == "question":
        marks = question_mark(24 * k, 11.5 * k, k)
    else:
        marks = exclamation_holes(24 * k, 11 * k, 37 * k, 2.7 * k)
    d.fill([disc] + marks, colour, "evenodd")
    return d


def draw_channel_warning():
    d = draw_alert("warning", 24)
    return d


def draw_waveform():
    d = Drawing(48, 48)
    heights = [8, 16, 26, 36, 22, 30, 40, 24, 14, 20, 8]
    for i, h in enumerate(heights):
        x = 4 + i * 4
        d.fill([rrect(x - 1.3, 24 - h / 2, x + 1.3, 24 + h / 2, 1.3)], BLUE)
    return d


# The four streaming-application icons: a neutral letter in a shape.


def draw_app_icon(shape, letter):
    d = icon(26)
    w = 1.6
    if shape == "square":
        d.ring(rrect(1.8, 1.8, 24.2, 24.2, 5), w, ICON)
    elif shape == "circle":
        d.ring(circle(13, 13, 11.3), w, ICON)
    elif shape == "hexagon":
        d.ring([(13 + 11.6 * math.cos(math.radians(60 * i + 30)), 13 + 11.6 * math.sin(math.radians(60 * i + 30)))
                for i in range(6)], w, ICON)
    else:  # octagon
        d.ring([(13 + 11.8 * math.cos(math.radians(45 * i + 22.5)), 13 + 11.8 * math.sin(math.radians(45 * i + 22.5)))
                for i in range(8)], w, ICON)
    lw = 2.2
    if letter == "O":
        d.ring(ellipse(13, 13, 4.2, 5.4), lw, ICON)
    elif letter == "S":
        d.strokes([curve((16.4, 9.4),
                         ((15.8, 8.2), (14.6, 7.5), (13.1, 7.5)),
                         ((11.2, 7.5), (9.8, 8.5), (9.8, 10.1)),
                         ((9.8, 13.2), (16.3, 12.2), (16.3, 15.7)),
                         ((16.3, 17.4), (14.9, 18.5), (12.9, 18.5)),
                         ((11.2, 18.5), (9.9, 17.8), (9.4, 16.4)))], lw, ICON)
    elif letter == "X":
        d.strokes([[(9.4, 8.2), (16.6, 17.8)], [(16.6, 8.2), (9.4, 17.8)]], lw, ICON)
    else:  # T
        d.strokes([[(8.8, 8.4), (17.2, 8.4)], [(13, 8.4), (13, 18.2)]], lw, ICON)
    return d


SVG_ICONS = {
    # Main window, device popups, output strips.
    "preferences.svg": draw_gear,
    "winSoundSettings.svg": draw_sound_settings,
    "popoverDown.svg": lambda: draw_chevron([(4.3, 6.2), (8, 9.9), (11.7, 6.2)]),
    "removeDevice.svg": draw_remove,
    "hear.svg": draw_ear,
    # Channel icons (16 x 16 on the coloured square of a channel strip).
    "inputs-system.svg": draw_monitor,
    "inputs-music.svg": draw_music,
    "inputs-browser.svg": draw_globe,
    "inputs-voicechat.svg": draw_speech,
    "inputs-soundeffect.svg": draw_sparkles,
    "inputs-game.svg": draw_gamepad,
    "inputs-aux.svg": draw_jack,
    "inputs-mic.svg": draw_microphone,
    "inputs-mic-muted.svg": lambda: draw_microphone(True),
    # List rows and microphone panel labels.
    "icons-16-x-16-inputs-aux.svg": draw_jack,
    "icons-16-x-16-inputs-mic.svg": draw_microphone,
    "icons-16-x-16-inputs-system.svg": draw_monitor,
    "inputDevice_virtual.svg": draw_virtual_input,
    "icons-24-x-24-outputs-device.svg": draw_headphones,
    "monitorOutputPopover_speakers.svg": draw_speaker_box,
    "output-stream.svg": lambda: draw_broadcast(False),
    # Check boxes with per-check-state files (checked = muted or linked).
    "muteLocal_unchecked.svg": draw_headphones,
    "muteLocal_checked.svg": draw_headphones_muted,
    "muteStream_unchecked.svg": lambda: draw_broadcast(False),
    "muteStream_checked.svg": lambda: draw_broadcast(True),
    "linkChannel_unchecked.svg": lambda: draw_link(False),
    "linkChannel_checked.svg": lambda: draw_link(True),
    "vol-empty_unchecked.svg": lambda: draw_volume(0, False),
    "vol-empty_checked.svg": lambda: draw_volume(0, True),
    "vol-less_unchecked.svg": lambda: draw_volume(1, False),
    "vol-less_checked.svg": lambda: draw_volume(1, True),
    "vol-medium_unchecked.svg": lambda: draw_volume(2, False),
    "vol-medium_checked.svg": lambda: draw_volume(2, True),
    "vol-full-filled_unchecked.svg": lambda: draw_volume(3, False),
    "vol-full-filled_checked.svg": lambda: draw_volume(3, True),
    "channelWarning.svg": draw_channel_warning,
    # Microphone panel.
    "directionalPattern_omnidirectional.svg": lambda: draw_polar("omnidirectional"),
    "directionalPattern_cardioid.svg": lambda: draw_polar("cardioid"),
    "directionalPattern_bidirectional.svg": lambda: draw_polar("bidirectional"),
    # Input placeholder, selection lists, message box.
    "addDevice.svg": draw_plus_circle,
    "check_white.svg": lambda: draw_check(16, WHITE, 1.8),
    "alert.svg": lambda: draw_alert("alert"),
    "alert_information.svg": lambda: draw_alert("information"),
    "alert_warning.svg": lambda: draw_alert("warning"),
    "alert_error.svg": lambda: draw_alert("error"),
    "alert_question.svg": lambda: draw_alert("question"),
    # Overlays and wizard.
    "waveForm.svg": draw_waveform,
    "wizard_left.svg": lambda: draw_chevron([(10, 3.8), (5.8, 8), (10, 12.2)], width=1.8),
    "wizard_right.svg": lambda: draw_chevron([(6, 3.8), (10.2, 8), (6, 12.2)], width=1.8),
    # Stream-mix help.
    "OBS.svg": lambda: draw_app_icon("square", "O"),
    "StreamlabsOBS.svg": lambda: draw_app_icon("circle", "S"),
    "XSplitBroadcaster.svg": lambda: draw_app_icon("hexagon", "X"),
    "TwitchStudio.svg": lambda: draw_app_icon("octagon", "T"),
}

# ---------------------------------------------------------------------------
# Style-sheet images and pictures (PNG with "@2x").


def draw_knob(width, height, vertical, grey):
    d = Drawing(width, height)
    if grey:
        top, bottom, line, edge = rgb(112, 112, 112), rgb(84, 84, 84), rgb(52, 52, 52), rgb(30, 30, 30, 0.8)
    else:
        top, bottom, line, edge = rgb(250, 250, 250), rgb(196, 196, 196), rgb(40, 40, 40), rgb(10, 10, 10, 0.8)
    if vertical:
        # The vertical fader's groove reaches 4 px above and 8 px below the
        # slider, and its handle 2 px past either side of a strip's 20 px
        # fader: the cap keeps to the part of the handle that stays inside
        # the slider at either end of the travel (a transparent border of 4
        # px at the top, 8 px at the bottom and 2 px at the sides).
        x0, y0, x1, y1, radius = 2, 4, width - 2, height - 8, 2.0
        d.fill([rrect(x0, y0, x1, y1, radius)], edge)
        d.fill([rrect(x0 + 0.8, y0 + 0.8, x1 - 0.8, y1 - 0.8, radius - 0.6)], vertical_gradient(y0, y1, top, bottom))
        middle = (y0 + y1) / 2
        d.fill([rrect(x0 + 3.5, middle - 0.6, x1 - 3.5, middle + 0.6, 0.3)], line)
    else:
        d.fill([rrect(0, 0, width, height, 2.5)], edge)
        d.fill([rrect(0.8, 0.8, width - 0.8, height - 0.8, 1.9)], vertical_gradient(0, height, top, bottom))
        d.fill([rrect(width / 2 - 0.6, 3.5, width / 2 + 0.6, height - 3.5, 0.3)], line)
    return d


def small_mark(points, colour, width=1.4):
    d = Drawing(11, 11)
    d.strokes([points], width, colour)
    return d


def draw_microphone_picture():
    """The overlays' picture of a desk microphone on its stand (445 x 331)."""
    d = Drawing(445, 331)
    body_dark, body, body_light = rgb(38, 38, 40), rgb(58, 58, 62), rgb(92, 92, 98)
    cx = 222
    # Shadow under the base.
    d.fill([ellipse(cx, 309, 118, 10)], rgb(0, 0, 0, 0.10))
    d.fill([ellipse(cx, 307, 86, 6)], rgb(0, 0, 0, 0.12))
    # Base.
    d.fill([rrect(cx - 96, 284, cx + 96, 306, 11)], vertical_gradient(284, 306, rgb(74, 74, 80), body_dark))
    d.fill([rrect(cx - 90, 284, cx + 90, 289, 2.5)], rgb(120, 120, 128, 0.6))
    # Stem and yoke.
    d.fill([rrect(cx - 10, 236, cx + 10, 286, 4)], vertical_gradient(236, 286, body_light, body))
    d.fill(stroke(arc(cx, 150, 86, -4, 184), 13, cap="round"), body)
    d.fill(stroke(arc(cx, 150, 86, 30, 150), 3, cap="round"), rgb(120, 120, 128, 0.55))
    # Yoke knobs.
    for side in (-1, 1):
        x = cx + side * 86
        d.fill([circle(x, 150, 17)], body_dark)
        d.fill([circle(x, 150, 12)], vertical_gradient(138, 162, body_light, body))
        d.fill([circle(x, 150, 4)], body_dark)
    # Capsule.
    d.fill([rrect(cx - 64, 14, cx + 64, 262, 64)], vertical_gradient(14, 262, rgb(72, 72, 78), body_dark))
    d.fill([rrect(cx - 56, 22, cx + 56, 254, 56)], vertical_gradient(22, 254, body, rgb(30, 30, 32)))
    # Grille: horizontal slots in the upper part.
    grille = []
    for i in range(12):
        y = 40 + i * 9.5
        inner = math.sqrt(56 ** 2 - (78 - y) ** 2) if y < 78 else 56
        half = inner - 14
        if half > 6:
            grille.append(rrect(cx - half, y, cx + half, y + 4.2, 2.1))
    d.fill(grille, rgb(18, 18, 20))
    # Band between grille and body, with a status light in the program's blue.
    d.fill([rrect(cx - 56, 160, cx + 56, 170, 0)], rgb(110, 110, 118))
    d.fill([circle(cx, 206, 16)], rgb(24, 24, 26))
    d.fill([circle(cx, 206, 12.5)], rgb(21, 81, 255))
    d.fill([circle(cx, 206, 6)], rgb(120, 160, 255))
    # Highlight along the left edge of the capsule.
    d.fill(stroke([(cx - 44, 70), (cx - 44, 220)], 5, cap="round"), rgb(255, 255, 255, 0.10))
    return d


def draw_mission_complete():
    """The picture behind the "SETUP COMPLETE" button (256 x 256): a white
    card with a check badge; the button covers its lower strip."""
    d = Drawing(256, 256)
    d.fill([rrect(0, 0, 256, 256, 14)], WHITE)
    # Confetti in the channel colours.
    spots = [(38, 40, 0), (214, 52, 1), (60, 150, 2), (200, 150, 3), (28, 96, 4), (228, 104, 5), (92, 28, 6),
             (170, 24, 7), (40, 188, 8)]
    for x, y, c in spots:
        r, g, b = CHANNEL_COLOURS[c]
        d.fill([transform(rrect(x - 5, y - 2, x + 5, y + 2, 2), angle=(x * 7) % 90 - 45, cx=x, cy=y)], rgb(r, g, b))
    d.fill([circle(128, 92, 60)], rgb(21, 81, 255, 0.12))
    d.fill([circle(128, 92, 48)], BLUE)
    d.fill(stroke([(104, 93), (121, 110), (153, 76)], 10, cap="round"), WHITE)
    # Three short lines of "text" under the badge.
    d.fill([rrect(78, 158, 178, 164, 3), rrect(98, 172, 158, 177, 2.5)], rgb(17, 17, 17, 0.14))
    return d


def mixer_window(d, x0, y0, x1, y1, strips, scale=1.0):
    """A small drawing of the program's window: channel strips over an
    output strip."""
    d.fill([rrect(x0 + 6, y0 + 10, x1 + 6, y1 + 12, 14)], rgb(0, 0, 0, 0.10))
    d.fill([rrect(x0, y0, x1, y1, 12)], rgb(24, 24, 24))
    d.fill([rrect(x0, y0, x1, y0 + 30 * scale, 12), rrect(x0, y0 + 18 * scale, x1, y0 + 30 * scale, 0)],
           rgb(17, 17, 17))
    for i in range(3):
        d.fill([circle(x0 + (18 + 14 * i) * scale, y0 + 15 * scale, 4 * scale)], rgb(70, 70, 70))
    gap = 10 * scale
    top = y0 + 42 * scale
    bottom = y1 - 70 * scale
    width = (x1 - x0 - gap * (strips + 1)) / strips
    for i in range(strips):
        sx = x0 + gap + i * (width + gap)
        colour = CHANNEL_COLOURS[[8, 0, 1, 2, 3, 5][i % 6]]
        d.fill([rrect(sx, top, sx + width, bottom, 5 * scale)], rgb(41, 41, 41))
        d.fill([rrect(sx + 6 * scale, top + 6 * scale, sx + 22 * scale, top + 22 * scale, 3 * scale)], rgb(*colour))
        d.fill([rrect(sx + 26 * scale, top + 11 * scale, sx + width - 8 * scale, top + 16 * scale, 2 * scale)],
               rgb(230, 230, 230, 0.55))
        meter = top + 30 * scale
        level = 0.35 + 0.5 * ((i * 37) % 10) / 10
        d.fill([rrect(sx + 6 * scale, meter, sx + width - 6 * scale, meter + 4 * scale, 1)], rgb(12, 12, 12))
        d.fill([rrect(sx + 6 * scale, meter, sx + 6 * scale + (width - 12 * scale) * level, meter + 4 * scale, 1)],
               rgb(35, 222, 99))
        fader_top, fader_bottom = meter + 16 * scale, bottom - 14 * scale
        for f, value in ((0.33, 0.3 + 0.1 * (i % 3)), (0.67, 0.5 - 0.1 * (i % 2))):
            fx = sx + width * f
            d.fill([rrect(fx - 1.5 * scale, fader_top, fx + 1.5 * scale, fader_bottom, 1)], rgb(0, 0, 0))
            knob = fader_top + (fader_bottom - fader_top) * value
            d.fill([rrect(fx - 1.5 * scale, knob, fx + 1.5 * scale, fader_bottom, 1)], rgb(100, 100, 100))
            d.fill([rrect(fx - 9 * scale, knob - 6 * scale, fx + 9 * scale, knob + 6 * scale, 2 * scale)],
                   vertical_gradient(knob - 6 * scale, knob + 6 * scale, rgb(250, 250, 250), rgb(196, 196, 196)))
            d.fill([rrect(fx - 6 * scale, knob - 0.6 * scale, fx + 6 * scale, knob + 0.6 * scale, 0)], rgb(40, 40, 40))
    # Output strip.
    oy = y1 - 58 * scale
    d.fill([rrect(x0 + gap, oy, x1 - gap, y1 - gap, 5 * scale)], rgb(41, 41, 41))
    d.fill([rrect(x0 + gap + 10 * scale, oy + 19 * scale, x0 + gap + 60 * scale, oy + 25 * scale, 3 * scale)],
           rgb(230, 230, 230, 0.55))
    d.fill([rrect(x0 + gap + 76 * scale, oy + 12 * scale, x1 - gap - 44 * scale, oy + 32 * scale, 4 * scale)],
           rgb(17, 17, 17))
    d.fill([rrect(x0 + gap + 86 * scale, oy + 20 * scale, x1 - gap - 120 * scale, oy + 24 * scale, 2 * scale)],
           rgb(35, 222, 99))
    d.fill([rrect(x1 - gap - 34 * scale, oy + 10 * scale, x1 - gap - 10 * scale, oy + 34 * scale, 4 * scale)],
           rgb(32, 185, 84))


def draw_welcome():
    """The welcome page's picture (457 x 352): the mixer with its strips."""
    d = Drawing(457, 352)
    d.fill([circle(380, 70, 56)], rgb(21, 81, 255, 0.10))
    d.fill([circle(70, 300, 40)], rgb(35, 222, 99, 0.12))
    mixer_window(d, 24, 30, 433, 322, 5, 1.0)
    return d


def draw_route_audio():
    """The route-audio page's picture (363 x 242): a sound-settings panel in
    which each application's output is chosen from a drop-down; one of them
    is open on the program's channels."""
    d = Drawing(363, 242)
    d.fill([rrect(6, 10, 361, 240, 10)], rgb(0, 0, 0, 0.08))
    d.fill([rrect(0, 0, 355, 232, 10)], rgb(243, 243, 243))
    d.fill([rrect(18, 18, 150, 26, 4)], rgb(40, 40, 40, 0.75))
    rows = [(40, (24, 23, 184)), (100, (242, 49, 91)), (160, (181, 33, 255))]
    for y, colour in rows:
        d.fill([rrect(18, y + 8, 42, y + 32, 6)], rgb(*colour))
        d.fill([rrect(52, y + 10, 120, y + 16, 3)], rgb(40, 40, 40, 0.6))
        d.fill([rrect(52, y + 26, 150, y + 29, 1.5)], rgb(0, 0, 0, 0.18))
        d.fill([rrect(52, y + 26, 110, y + 29, 1.5)], BLUE)
        d.fill([circle(110, y + 27.5, 5)], BLUE)
        d.fill([rrect(176, y + 8, 336, y + 32, 4)], WHITE)
        d.ring(rrect(176, y + 8, 336, y + 32, 4), 1, rgb(0, 0, 0, 0.22))
        d.fill([rrect(186, y + 17, 250, y + 23, 3)], rgb(40, 40, 40, 0.55))
        d.fill(stroke([(318, y + 17), (322, y + 22), (326, y + 17)], 1.6), rgb(40, 40, 40, 0.8))
    # The open drop-down of the second row, offering the channels.
    menu = rrect(176, 134, 336, 226, 6)
    d.fill([rrect(179, 138, 340, 230, 6)], rgb(0, 0, 0, 0.12))
    d.fill([menu], WHITE)
    for i, c in enumerate((0, 1, 3, 5)):
        y = 142 + i * 21
        if i == 1:
            d.fill([rrect(180, y - 2, 332, y + 17, 4)], rgb(21, 81, 255, 0.14))
            d.fill([rrect(180, y + 2, 183, y + 13, 1.5)], BLUE)
        r, g, b = CHANNEL_COLOURS[c]
        d.fill([circle(194, y + 7.5, 5)], rgb(r, g, b))
        d.fill([rrect(206, y + 4.5, 280 - (i % 2) * 18, y + 10.5, 3)], rgb(40, 40, 40, 0.6))
    # The second row's drop-down is the one highlighted.
    d.ring(rrect(176, 108, 336, 132, 4), 2, BLUE)
    return d


PNG_IMAGES = {
    # name: drawing
    "sliderKnob_vertical": lambda: draw_knob(24, 18, True, False),
    "sliderKnob_vertical_grey": lambda: draw_knob(24, 18, True, True),
    "sliderKnob_horizontal": lambda: draw_knob(8, 20, False, False),
    "sliderKnob_horizontal_grey": lambda: draw_knob(8, 20, False, True),
    "menuArrow_active": lambda: small_mark([(4.2, 2.5), (7.2, 5.5), (4.2, 8.5)], rgb(200, 200, 200)),
    "menuArrow_selected": lambda: small_mark([(4.2, 2.5), (7.2, 5.5), (4.2, 8.5)], WHITE),
    "checkmark_active": lambda: small_mark([(2.0, 5.8), (4.4, 8.2), (9.0, 3.0)], rgb(200, 200, 200)),
    "checkmark_selected": lambda: small_mark([(2.0, 5.8), (4.4, 8.2), (9.0, 3.0)], WHITE),
    "microphone": draw_microphone_picture,
    "MissionComplete": draw_mission_complete,
    "wizard_welcome_win": draw_welcome,
    "windows_route_app_audio": draw_route_audio,
}

# ---------------------------------------------------------------------------
# Animations (GIF).


def loading_frames():
    """The loading overlay's waveform: thirteen bars swelling in a wave that
    runs from left to right once per 64 frames (162 x 110, shown at half
    size)."""
    frames = []
    for f in range(64):
        phase = 2 * math.pi * f / 64
        d = Drawing(162, 110)
        for i in range(13):
            x = 15 + i * 11
            envelope = 0.35 + 0.65 * math.sin(math.pi * (i + 0.5) / 13)
            level = 0.5 + 0.5 * math.sin(2 * math.pi * i / 13 * 2 - phase * 2)
            h = 10 + 86 * envelope * (0.25 + 0.75 * level)
            d.fill([rrect(x - 3.5, 55 - h / 2, x + 3.5, 55 + h / 2, 3.5)], BLUE)
        frames.append(coverage_indices(Canvas(162, 110).draw(d)))
    return frames


def highlight_frames(ink):
    """The wizard's pointer: a dot with a ring that grows and fades, 38
    frames (48 x 48)."""
    frames = []
    for f in range(38):
        t = f / 38
        d = Drawing(48, 48)
        pulse = 1 + 0.08 * math.sin(2 * math.pi * t)
        d.fill([circle(24, 24, 7.5 * pulse)], rgb(0, 0, 0, 1.0))
        for lag in (0.0, 0.5):
            u = (t + lag) % 1.0
            radius = 9.5 + 12 * u
            alpha = 0.95 * (1 - u) ** 0.8
            width = 3.4 - 1.2 * u
            d.fill(stroke(circle(24, 24, radius), width, closed=True), rgb(0, 0, 0, alpha), "evenodd")
        frames.append(coverage_indices(Canvas(48, 48).draw(d)))
    return frames


def write_animations():
    white = (255, 255, 255)
    write_gif("loadingEngineAnimation.gif", 162, 110, blend_palette(white, BLUE[:3]), loading_frames(), 100, None)
    for name, matte, ink in (("wizard-highlight-rgb255255255-48.gif", white, BLUE[:3]),
                             ("wizard-highlight-rgb292929-48.gif", (29, 29, 29), (64, 128, 255)),
                             ("wizard-highlight-rgb414141-48.gif", (41, 41, 41), (64, 128, 255))):
        write_gif(name, 48, 48, blend_palette(matte, ink), highlight_frames(ink), 40, 0)


GIF_IMAGES = ["loadingEngineAnimation.gif", "wizard-highlight-rgb255255255-48.gif",
              "wizard-highlight-rgb292929-48.gif", "wizard-highlight-rgb414141-48.gif"]


def write_qrc():
    """The resource file of every image drawn here, under ":/images"."""
    names = list(SVG_ICONS) + [f"{name}{suffix}.png" for name in PNG_IMAGES for suffix in ("", "@2x")] + GIF_IMAGES
    lines = ['<!DOCTYPE RCC><RCC version="1.0">', '<qresource prefix="/images">']
    lines += [f"    <file>{name}</file>" for name in sorted(names)]
    lines += ["</qresource>", "</RCC>"]
    (HERE / "viewimages.qrc").write_text("\n".join(lines) + "\n")


def main():
    for name, draw in SVG_ICONS.items():
        write_svg(name, draw())
    for name, draw in PNG_IMAGES.items():
        write_png_pair(name, draw())
    write_animations()
    write_qrc()


if __name__ == "__main__":
    main()
