#!/usr/bin/env python3
"""Finds the frameless windows of `console` in a screenshot by their green band.

Reads a binary PPM (P6) from stdin and prints one line "x y width height" for every window
whose whole band shows: 6 pixels of green (RGB 008000) on every side around a view in which
that green never appears. A window partly covered by another is not printed. Windows that
touch each other are told apart by the inner edge of each band, where the view begins.
"""
import sys

from ppm import parse_ppm as read_ppm

BAND = 6
GREEN = (0, 128, 0)




def green_rows(width, height, pixels):
    rows = []
    for y in range(height):
        row = pixels[3 * width * y:3 * width * (y + 1)]
        rows.append(bytes(1 if p == GREEN else 0 for p in zip(row[0::3], row[1::3], row[2::3])))
    return rows


def all_green(rows, x0, y0, x1, y1):  # inclusive corners
    return all(rows[y][x0:x1 + 1].count(0) == 0 for y in range(y0, y1 + 1))


def bands(width, height, rows):
    found = []
    for b in range(BAND, height - BAND):
        row, above = rows[b], rows[b - 1]
        a = row.find(b"\x01\x00", BAND - 1)
        while a != -1:
            a += 1  # first pixel of the view, right of the band
            if above[a] and all_green(rows, a - BAND, b - BAND, a - 1, b):
                # Inner size: the view runs until the band on its right and below it.
                right = row.find(b"\x01", a)
                bottom = next((y for y in range(b, height) if rows[y][a]), -1)
                if right != -1 and bottom != -1:
                    x0, y0 = a - BAND, b - BAND
                    x1, y1 = right + BAND - 1, bottom + BAND - 1
                    if x1 < width and y1 < height and (
                            all_green(rows, x0, y0, x1, b - 1) and all_green(rows, x0, bottom, x1, y1)
                            and all_green(rows, x0, y0, a - 1, y1) and all_green(rows, right, y0, x1, y1)):
                        found.append((x0, y0, x1 - x0 + 1, y1 - y0 + 1))
            a = row.find(b"\x01\x00", a)
    return found


def main():
    width, height, pixels = read_ppm(sys.stdin.buffer.read())
    for x, y, w, h in bands(width, height, green_rows(width, height, pixels)):
        print(x, y, w, h)


if __name__ == "__main__":
    main()
