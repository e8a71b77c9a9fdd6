"""Binary PPM (P6) reading shared by the real-X checks that look at screenshots
(`import -window ID ppm:FILE` or `ppm:-` writes them)."""
import sys


def parse_ppm(data, who="ppm"):
    """(width, height, pixels) of an 8-bit binary PPM held in bytes; pixels as RGB bytes."""
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit(f"{who}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + 3 * width * height]


def read_ppm(path):
    with open(path, "rb") as f:
        return parse_ppm(f.read(), path)
