"""An RGB picture from a screenshot: read from binary PPM (P6), looked at pixel by pixel, saved as PNG."""

import os
import struct
import subprocess
import zlib


class Image:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels
        self.path = None  # where save_png last wrote it

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def crop(self, left, top, width, height):
        rows = [self.pixels[((top + y) * self.width + left) * 3:((top + y) * self.width + left + width) * 3]
                for y in range(height)]
        return Image(width, height, b"".join(rows))

    def matching(self, box, predicate):
        """The (x, y) in box (left, top, width, height) whose colour satisfies predicate."""
        left, top, width, height = box
        return [(x, y) for y in range(top, top + height) for x in range(left, left + width)
                if predicate(self.at(x, y))]

    def save_png(self, path):
        """Writes the picture as an RGB PNG file (its folder made if need be); returns the picture."""
        rows = b"".join(b"\0" + self.pixels[3 * self.width * y:3 * self.width * (y + 1)] for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
        self.path = path
        return self


def parse_ppm(data):
    """The Image in a binary PPM's bytes.

    The header is four fields separated by whitespace, and exactly one
    whitespace byte ends it: the pixels that follow may themselves begin with
    bytes that are whitespace (a dark pixel is 09..0D or 20), so the header is
    read field by field, never split on whitespace as a whole.
    """
    fields = []
    pos = 0
    while len(fields) < 4:  # magic, width, height, maximum value
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"not an 8-bit binary PPM: {fields}")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{len(pixels)} bytes of pixels for {width} x {height}")
    return Image(width, height, pixels)


def read_ppm(path):
    with open(path, "rb") as f:
        return parse_ppm(f.read())


def near(colour, target, tolerance=40):
    """Whether colour is target give or take anti-aliasing and blending."""
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def read_png(path):
    """A PNG file (any that ImageMagick reads) as an Image."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    image = parse_ppm(ppm)
    image.path = path
    return image
