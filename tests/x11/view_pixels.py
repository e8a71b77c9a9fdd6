#!/usr/bin/env python3
"""Reads a window capture (binary PPM, as `import -window ID ppm:-` writes it) and reports
where a color is painted.

  view_pixels.py bands FILE COLOR    one line per band of pixel rows holding the color:
                                      "top bottom left right" (bands are text rows)
  view_pixels.py count FILE COLOR    how many pixels have the color
  view_pixels.py size FILE           "width height"
COLOR: lime, red, blue (each with some tolerance for anti-aliasing at full strength).
"""
import sys

from ppm import read_ppm

TESTS = {
    "lime": lambda r, g, b: g >= 200 and r < 80 and b < 80,
    "red": lambda r, g, b: r >= 200 and g < 80 and b < 80,
    "blue": lambda r, g, b: b >= 200 and r < 80 and g < 80,
}




def matches(path, color):
    width, height, pixels = read_ppm(path)
    test = TESTS[color]
    rows = []
    stride = width * 3
    for y in range(height):
        row = pixels[y * stride:(y + 1) * stride]
        rows.append([x for x, rgb in enumerate(zip(row[0::3], row[1::3], row[2::3])) if test(*rgb)])
    return width, height, rows


def main():
    what, path = sys.argv[1], sys.argv[2]
    if what == "size":
        width, height, _ = read_ppm(path)
        print(width, height)
        return
    width, height, rows = matches(path, sys.argv[3])
    if what == "count":
        print(sum(len(xs) for xs in rows))
        return
    band = None
    for y, xs in enumerate(rows + [[]]):
        if xs:
            if band is None:
                band = [y, y, min(xs), max(xs)]
            else:
                band[1], band[2], band[3] = y, min(band[2], min(xs)), max(band[3], max(xs))
        elif band is not None:
            print(*band)
            band = None


main()
