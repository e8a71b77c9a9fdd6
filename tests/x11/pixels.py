#!/usr/bin/env python3
"""Reads window screenshots (binary PPM, as `import -window ID ppm:FILE` writes them).

  pixels.py first-line SHOT          x and y of the first text line's left edge, middle
  pixels.py cursor COLOR SHOT...     checks that what blinks across the shots is drawn in
                                     COLOR (hex RRGGBB) on a black background
"""
import sys

from ppm import read_ppm




def pixel(image, x, y):
    width, _, pixels = image
    i = 3 * (y * width + x)
    return tuple(pixels[i:i + 3])


def lime_ink(p):
    r, g, b = p
    return g >= 150 and r < 100 and b < 100


def first_line(path):
    """The left edge of the first line's first glyph (the prompt's '>'), at its middle."""
    image = read_ppm(path)
    width, height, _ = image
    ink = [(x, y) for y in range(height) for x in range(width) if lime_ink(pixel(image, x, y))]
    if not ink:
        sys.exit(f'{path}: no text found')
    top = min(y for _, y in ink)
    band = [(x, y) for x, y in ink if y < top + 12]  # the first line, above the second
    left = min(x for x, _ in band)
    ys = [y for x, y in band if x <= left + 2]
    print(left, (min(ys) + max(ys)) // 2)


def cursor(color, paths):
    want = tuple(int(color[i:i + 2], 16) for i in (0, 2, 4))
    images = [read_ppm(p) for p in paths]
    width, height, _ = images[0]
    if any(im[:2] != (width, height) for im in images):
        sys.exit('the shots differ in size')
    changed = [i for i in range(0, 3 * width * height, 3)
               if len({im[2][i:i + 3] for im in images}) > 1]
    if not changed:
        sys.exit('nothing blinks: no cursor was drawn, or it never went off')
    on = off = 0
    for n, im in enumerate(images):
        colors = {tuple(im[2][i:i + 3]) for i in changed}
        if colors == {(0, 0, 0)}:
            off += 1
        elif colors == {want}:
            on += 1
        else:
            sys.exit(f'shot {n}: the blinking pixels are {sorted(colors)}, not {want} or black')
    if not on or not off:
        sys.exit(f'the cursor was never both shown and hidden ({on} on, {off} off)')
    xs = sorted({(i // 3) % width for i in changed})
    print(f'cursor in #{color} at x {xs[0]}..{xs[-1]}, {len(changed)} pixels')


if __name__ == '__main__':
    if sys.argv[1] == 'first-line':
        first_line(sys.argv[2])
    elif sys.argv[1] == 'cursor':
        cursor(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
