#!/usr/bin/python3
"""Texture images that hold less than their headers declare, beside valid
controls, all written by Pillow (libjpeg-turbo, libpng's zlib) and cut or
patched here, so that our decoder made none of them.

As a module: cases() gives (file name, bytes, the reason of the warning, or
None for an image that loads with Pillow's pixels), and pillow_argb(bytes)
those pixels. As a program:

  hostile_images.py <folder> four

writes into <folder> one model whose four images (a baseline JPEG, a
progressive JPEG, a BMP and a GIF, a few hundred bytes each) declare
8192 x 8192 pixels, and prints the image names.
"""

import io
import os
import random
import struct
import sys
import zlib

from PIL import Image

DECLARES_MORE = "its header declares more pixels than its data can hold"
ENDS_EARLY = "its data ends before its last pixel"
CHUNK_PAST_END = "a PNG chunk declares more bytes than the file holds"


def noise(width, height, seed):
    rng = random.Random(seed)
    image = Image.new("RGB", (width, height))
    image.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(width * height)])
    return image


def encoded(image, kind, **options):
    out = io.BytesIO()
    image.save(out, kind, **options)
    return out.getvalue()


def pillow_argb(data):
    with Image.open(io.BytesIO(data)) as image:
        return [a << 24 | r << 16 | g << 8 | b for (r, g, b, a) in image.convert("RGBA").getdata()]


def jpeg_sized(data, width, height):
    """The frame header's size replaced, found by walking the segments."""
    at = 2
    while data[at] == 0xFF and data[at + 1] not in (0xC0, 0xC1, 0xC2):
        at += 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
    return data[:at + 5] + struct.pack(">HH", height, width) + data[at + 9:]


def png_sized(data, width, height):
    ihdr = data[12:16] + struct.pack(">II", width, height) + data[24:29]
    return data[:12] + ihdr + struct.pack(">I", zlib.crc32(ihdr)) + data[33:]


def bmp_sized(data, width, height):
    return data[:18] + struct.pack("<ii", width, height) + data[26:]


def gif_sized(data, width, height):
    return data[:6] + struct.pack("<HH", width, height) + data[10:]


def cases():
    picture = noise(24, 16, 47)
    png = encoded(picture.convert("RGBA"), "PNG")
    bmp = encoded(picture, "BMP")
    gif = encoded(picture.convert("P", palette=Image.Palette.ADAPTIVE, colors=256), "GIF")
    jpg = encoded(picture, "JPEG", quality=90)
    progressive = encoded(picture, "JPEG", quality=90, progressive=True)
    cmyk = encoded(picture.convert("CMYK"), "JPEG", quality=90)
    return [
        ("control.png", png, None),
        ("control.bmp", bmp, None),
        ("control-palette.bmp", encoded(picture.convert("P"), "BMP"), None),
        ("control-1bit.bmp", encoded(picture.convert("1"), "BMP"), None),
        ("control.gif", gif, None),
        ("control-interlaced.gif", encoded(picture.convert("P"), "GIF", interlace=True), None),
        ("control.jpg", jpg, None),  # 4:2:0
        ("control-444.jpg", encoded(picture, "JPEG", quality=90, subsampling=0), None),
        ("control-gray.jpg", encoded(picture.convert("L"), "JPEG", quality=90), None),
        ("control-progressive.jpg", progressive, None),
        ("control-cmyk.jpg", cmyk, None),
        # Bytes before a marker: a warning of libjpeg's that the standard tools ignore.
        ("stray-bytes.jpg", jpg[:-2] + b"\x00\x17" + jpg[-2:], None),
        ("cut.png", png[:len(png) * 2 // 3], CHUNK_PAST_END),
        ("cut.bmp", bmp[:-40], ENDS_EARLY),
        ("cut.gif", gif[:len(gif) * 2 // 3], ENDS_EARLY),
        ("cut.jpg", jpg[:len(jpg) * 2 // 3], ENDS_EARLY),
        ("cut-progressive.jpg", progressive[:len(progressive) * 2 // 3], ENDS_EARLY),
        ("no-end-marker.jpg", jpg[:-2], ENDS_EARLY),
        ("huge.png", png_sized(png, 8192, 8192), DECLARES_MORE),
        ("huge.bmp", bmp_sized(bmp, 8192, 8192), ENDS_EARLY),
        ("huge.gif", gif_sized(gif, 8192, 8192), DECLARES_MORE),
        ("huge.jpg", jpeg_sized(jpg, 8192, 8192), DECLARES_MORE),
        ("huge-progressive.jpg", jpeg_sized(progressive, 8192, 8192), DECLARES_MORE),
        ("wide.png", png_sized(png, 16385, 1), "16385 x 1 pixels: larger than 16384 pixels a side"),
        ("tall.jpg", jpeg_sized(jpg, 16, 20000), "16 x 20000 pixels: larger than 16384 pixels a side"),
        ("many.gif", gif_sized(gif, 9000, 8000), "9000 x 8000 pixels: more than 8192 x 8192 pixels"),
    ]


def four(folder):
    """The four small images of one model, each declaring 8192 x 8192."""
    tiny = noise(8, 8, 5)
    jpg = encoded(tiny, "JPEG", quality=50)
    progressive = encoded(tiny, "JPEG", quality=50, progressive=True)
    gif = encoded(tiny.convert("P", palette=Image.Palette.ADAPTIVE, colors=4), "GIF")
    # 100 bytes: a 54-byte header of 8192 x 8192 pixels of 24 bits, and 46 of them.
    bmp = b"BM" + struct.pack("<IHHI", 100, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, 8192, 8192, 1, 24, 0, 0,
                                                                          2835, 2835, 0, 0) + bytes(46)
    images = {"a.jpg": jpeg_sized(jpg, 8192, 8192), "b.jpg": jpeg_sized(progressive, 8192, 8192),
              "c.bmp": bmp, "d.gif": gif_sized(gif, 8192, 8192)}
    for name, data in images.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "skin.mtl"), "w") as f:
        f.write("newmtl skin\nmap_Kd a.jpg\nmap_Ks b.jpg\nbump c.bmp\nnewmtl other\nmap_Kd d.gif\n")
    with open(os.path.join(folder, "model.obj"), "w") as f:
        f.write("mtllib skin.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl skin\nf 1/1 2/1 3/1\n"
                "usemtl other\nf 1/1 2/1 3/1\n")
    for name in images:
        print(name)


if __name__ == "__main__":
    if sys.argv[2:] != ["four"]:
        sys.exit("usage: hostile_images.py <folder> four")
    four(sys.argv[1])
