#!/usr/bin/python3
"""Writes small test images with Pillow, independent of our decoder, and
prints what a reader must find in each, one line per file:

  <file> <width> <height> <ARGB words in hex, row by row from the top-left>

A JPEG's pixels are the ones Pillow decodes from it (libjpeg-turbo, its
default decoding), which ours must match bit for bit; noise, so that any
other IDCT or upsampling shows.

Usage: make_images.py <folder>
"""

import os
import random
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
    rng = random.Random(47)
    noise = Image.new("RGB", (37, 21))
    noise.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(37 * 21)])
    jpegs = [("photo.jpg", noise, {}),  # 4:2:0
             ("full.jpg", noise, {"subsampling": 0}),  # 4:4:4
             ("gray.jpg", noise.convert("L"), {}),
             ("progressive.jpg", noise, {"progressive": True})]
    for name, image, options in jpegs:
        image.save(os.path.join(folder, name), quality=90, **options)
        with Image.open(os.path.join(folder, name)) as decoded:
            argb = ["%08x" % (a << 24 | r << 16 | g << 8 | b) for (r, g, b, a) in decoded.convert("RGBA").getdata()]
        print(name, image.width, image.height, " ".join(argb))


if __name__ == "__main__":
    main()
