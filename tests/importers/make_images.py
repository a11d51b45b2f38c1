#!/usr/bin/python3
"""Writes small test images with Pillow, independent of our decoder, and
prints what a reader must find in each, one line per file:

  <file> <width> <height> <ARGB words in hex, row by row from the top-left>

JPEG is lossy: its line gives the size and no pixels.

Usage: make_images.py <folder>
"""

import os
import sys

from PIL import Image


def main():
    folder = sys.argv[1]
    w, h = 5, 3
    pixels = [((x * 60) % 256, (y * 90) % 256, (x * y * 40) % 256, 255 if (x + y) % 2 else 128)
              for y in range(h) for x in range(w)]
    rgba = Image.new("RGBA", (w, h))
    rgba.putdata(pixels)
    words = ["%08x" % (a << 24 | r << 16 | g << 8 | b) for (r, g, b, a) in pixels]
    rgba.save(os.path.join(folder, "rgba.png"))
    print("rgba.png", w, h, " ".join(words))
    # BMP and GIF hold no partial alpha here: opaque copies.
    rgb = rgba.convert("RGB")
    rgb.save(os.path.join(folder, "rgb.bmp"))
    opaque = ["%08x" % (0xFF << 24 | r << 16 | g << 8 | b) for (r, g, b, _) in pixels]
    print("rgb.bmp", w, h, " ".join(opaque))
    palette = rgb.convert("P", palette=Image.Palette.ADAPTIVE, colors=256)
    palette.save(os.path.join(folder, "indexed.gif"))
    gif = ["%08x" % (0xFF << 24 | r << 16 | g << 8 | b) for (r, g, b) in palette.convert("RGB").getdata()]
    print("indexed.gif", w, h, " ".join(gif))
    Image.new("RGB", (17, 9), (200, 10, 10)).save(os.path.join(folder, "photo.jpg"), quality=90)
    print("photo.jpg", 17, 9)


if __name__ == "__main__":
    main()
