#!/usr/bin/python3
"""Draws the status-bar indicator icons of the main frame into res/indicators/ and the lamps of
the status page's lists into res/lamps/, as PNG files.

    /usr/bin/python3 tools/make_indicator_icons.py

The icons are plain shapes drawn with anti-aliased edges (4x4 samples per pixel); the
connection indicator is 32 x 16 pixels, the others and the lamps 16 x 16.
"""

import math
import os
import struct
import sys
import zlib

GREEN = (46, 160, 67)
RED = (208, 40, 40)
GREY = (150, 150, 150)
AMBER = (230, 160, 20)
BLUE = (40, 100, 200)
WHITE = (255, 255, 255)
DARK = (60, 60, 60)


class Canvas:
    SAMPLES = 4

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0, 0, 0, 0) for _ in range(width)] for _ in range(height)]

    def fill(self, inside, colour):
        """Paints colour where inside(x, y) holds, with coverage from sub-samples."""
        n = self.SAMPLES
        for py in range(self.height):
            for px in range(self.width):
                hits = sum(
                    1
                    for sy in range(n)
                    for sx in range(n)
                    if inside(px + (sx + 0.5) / n, py + (sy + 0.5) / n)
                )
                if hits:
                    self.blend(px, py, colour, hits / (n * n))

    def blend(self, x, y, colour, alpha):
        r, g, b, a = self.pixels[y][x]
        a0 = a / 255.0
        out = alpha + a0 * (1 - alpha)
        if out == 0:
            return
        mix = [
            (c * alpha + c0 * a0 * (1 - alpha)) / out
            for c, c0 in zip(colour, (r, g, b))
        ]
        self.pixels[y][x] = (round(mix[0]), round(mix[1]), round(mix[2]), round(out * 255))

    def circle(self, cx, cy, radius, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2, colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.fill(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, colour)

    def line(self, points, width, colour):
        half = width / 2.0

        def near(x, y):
            for (ax, ay), (bx, by) in zip(points, points[1:]):
                dx, dy = bx - ax, by - ay
                length = dx * dx + dy * dy
                t = 0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
                if math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= half:
                    return True
            return False

        self.fill(near, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            result = False
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                    result = not result
            return result

        self.fill(inside, colour)

    def png(self):
        raw = b"".join(
            b"\x00" + b"".join(struct.pack("BBBB", *pixel) for pixel in row) for row in self.pixels
        )

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (
            b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b"")
        )


def connection(colour, joined):
    c = Canvas(32, 16)
    # Two plugs on a cable; joined they touch, apart they leave a gap.
    gap = 0 if joined else 3
    c.line([(1, 8), (9, 8)], 2, DARK)
    c.rect(9, 4, 14 - gap / 2, 12, colour)
    c.rect(14 - gap / 2, 6, 16 - gap / 2, 7, colour)
    c.rect(14 - gap / 2, 9, 16 - gap / 2, 10, colour)
    c.rect(17 + gap / 2, 4, 22 + gap / 2, 12, colour)
    c.line([(22 + gap / 2, 8), (31, 8)], 2, DARK)
    return c


def error_mode(colour, mark):
    c = Canvas(16, 16)
    c.circle(8, 8, 7, colour)
    if mark:
        c.rect(7, 3.5, 9, 9.5, WHITE)
        c.circle(8, 12, 1.2, WHITE)
    else:
        c.line([(4.5, 8.5), (7, 11), (11.5, 5)], 2, WHITE)
    return c


def key(colour):
    c = Canvas(16, 16)
    c.circle(5, 8, 4, colour)
    c.circle(5, 8, 1.5, (255, 255, 255))
    c.line([(8.5, 8), (15, 8)], 2, colour)
    c.line([(13, 8), (13, 11)], 2, colour)
    c.line([(11, 8), (11, 10)], 2, colour)
    return c


def trend(colour):
    c = Canvas(16, 16)
    c.line([(1.5, 1.5), (1.5, 14.5), (14.5, 14.5)], 1.2, DARK)
    c.line([(3, 11), (6, 7), (9, 9), (13, 3)], 2, colour)
    return c


def trigger(colour):
    c = Canvas(16, 16)
    c.polygon([(9.5, 1), (3, 9), (7.5, 9), (6, 15), (13, 6.5), (8.5, 6.5), (10.5, 1)], colour)
    return c


def lamp(colour):
    c = Canvas(16, 16)
    c.circle(8, 8, 6.5, DARK)
    c.circle(8, 8, 5.5, colour)
    # A highlight so that the lamp reads as a round glass.
    c.circle(6.2, 6.2, 1.6, tuple(min(255, v + 90) for v in colour))
    return c


ICONS = {
    "Conn_ok": connection(GREEN, True),
    "Conn_off": connection(GREY, False),
    "Conn_err": connection(RED, False),
    "Error_Ok": error_mode(GREEN, False),
    "Error_Err": error_mode(RED, True),
    "PwdOn": key(AMBER),
    "PwdOff": key(GREY),
    "TnOn": trend(BLUE),
    "TnOff": trend(GREY),
    "TgOn": trigger(AMBER),
    "TgOff": trigger(GREY),
}


LAMPS = {
    "Lamp_red": lamp(RED),
    "Lamp_green": lamp(GREEN),
    "Lamp_grey": lamp(GREY),
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for folder, icons in (("indicators", ICONS), ("lamps", LAMPS)):
        path = os.path.join(root, "res", folder)
        os.makedirs(path, exist_ok=True)
        for name, canvas in icons.items():
            with open(os.path.join(path, name + ".png"), "wb") as out:
                out.write(canvas.png())
    return 0


if __name__ == "__main__":
    sys.exit(main())
