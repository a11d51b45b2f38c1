#!/usr/bin/python3
"""Texture images that hold less than their headers declare, or that cost
far more to decode than their bytes hold, beside valid controls, all
written by Pillow (libjpeg-turbo, libpng's zlib) or by Python's zlib and
struct, and cut or patched here, so that our decoder made none of them.

As a module: cases() gives (file name, bytes, the reason of the warning, or
None for an image that loads with Pillow's pixels), pillow_argb(bytes)
those pixels, and costly() the costly ones (file name, bytes or, for a
file of that many bytes with nothing in it, a number, and the reason).
refusals() gives, in the form of cases(), one small file for each way in
which a reader's library refuses a file, with the words that say why.
As a program:

  hostile_images.py <folder> four
  hostile_images.py <folder> seeds
  hostile_images.py <folder> refusals

writes into <folder> one model whose four images (a baseline JPEG, a
progressive JPEG, a BMP and a GIF, a few hundred bytes each) declare
8192 x 8192 pixels, and prints the image names; or one file of each costly
kind small enough for a fuzzer's seed (the refusals among them); or the
refusals, with a line "<file name> TAB <reason>" for each.
"""

import io
import os
import random
import re
import struct
import sys
import zlib

from PIL import Image

DECLARES_MORE = "its header declares more pixels than its data can hold"
ENDS_EARLY = "its data ends before its last pixel"
CUT_DATA = "its data is cut short"
CORRUPT_HEADER = "its header is corrupt"
CORRUPT_DATA = "its data is corrupt"
BMP_CORRUPT = "its BMP header is corrupt"
CUT_HEADER = "its header is cut short"
TOO_MANY_SCANS = "it is coded in more than 64 scans"
TOO_LARGE = "file too large"
NO_FRAME = "it is a GIF without a frame"
RUN_LENGTH = "it is a run-length coded BMP, which is not read"


def noise(width, height, seed):
    rng = random.Random(seed)
    image = Image.new("RGB", (width, height))
    image.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(width * height)])
    return image


def encoded(image, kind, **options):
    out = io.BytesIO()
    image.save(out, kind, **options)
    return out.getvalue()


def png_crcs_made_right(data):
    """Pillow refuses a PNG chunk whose checksum is wrong; our reader, as
    stb_image did, does not look at them."""
    out, at = data[:8], 8
    while at + 8 <= len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        body = data[at + 4:at + 8 + length]
        out += data[at:at + 4] + body + struct.pack(">I", zlib.crc32(body))
        at += 12 + length
    return out


def pillow_argb(data):
    if data.startswith(b"\x89PNG"):
        data = png_crcs_made_right(data)
    with Image.open(io.BytesIO(data)) as image:
        if image.mode in ("I", "I;16", "I;16B"):
            # 16-bit gray, which Pillow's conversion clips: by its high byte.
            return [0xFF000000 | (v >> 8) * 0x010101 for v in image.getdata()]
        return [a << 24 | r << 16 | g << 8 | b for (r, g, b, a) in image.convert("RGBA").getdata()]


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png_written(width, height, depth, color_type, samples, interlaced=False, chunks=b""):
    """A PNG of samples[y][x] (a tuple of channels) at any depth and colour
    type, its passes Adam7's when interlaced; `chunks` go before IDAT."""
    def row(y, xs):
        if depth >= 8:
            return b"\0" + b"".join(v.to_bytes(depth // 8, "big") for x in xs for v in samples[y][x])
        bits = "".join(format(v, "0%db" % depth) for x in xs for v in samples[y][x])
        bits += "0" * (-len(bits) % 8)
        return b"\0" + bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    raw = b"".join(row(y, range(x0, width, dx)) for x0, y0, dx, dy in passes if width > x0
                   for y in range(y0, height, dy))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 1 if interlaced else 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + chunks + png_chunk(b"IDAT", zlib.compress(raw))
            + png_chunk(b"IEND", b""))


def png_kinds(width, height, seed):
    """The PNG kinds whose pixels the decoder must give as before: 16-bit
    samples by their high byte, palettes, gray and tRNS to alpha, low
    depths, Adam7 passes, and checksums left unchecked."""
    rng = random.Random(seed)
    def grid(channels, top):
        return [[tuple(rng.randrange(top) for _ in range(channels)) for _ in range(width)] for _ in range(height)]
    gray = grid(1, 256)
    gray[0][0] = (7,)
    rgb = grid(3, 256)
    rgb[1][2] = (1, 2, 3)
    palette = bytes(rng.randrange(256) for _ in range(16 * 3))
    bad_crc = bytearray(png_written(width, height, 8, 2, rgb))
    bad_crc[bad_crc.index(b"IDAT") + 4 + struct.unpack(">I", bad_crc[bad_crc.index(b"IDAT") - 4:][:4])[0]] ^= 0xFF
    return [
        ("control-rgba16.png", png_written(width, height, 16, 6, grid(4, 65536))),
        ("control-gray16.png", png_written(width, height, 16, 0, grid(1, 65536))),
        ("control-gray-alpha16.png", png_written(width, height, 16, 4, grid(2, 65536))),
        ("control-gray-trns.png", png_written(width, height, 8, 0, gray, chunks=png_chunk(b"tRNS", b"\0\7"))),
        ("control-rgb-trns.png", png_written(width, height, 8, 2, rgb, chunks=png_chunk(b"tRNS", b"\0\1\0\2\0\3"))),
        ("control-palette-trns.png", png_written(width, height, 4, 3, grid(1, 16), chunks=png_chunk(b"PLTE", palette)
                                                  + png_chunk(b"tRNS", bytes(range(0, 160, 10))))),
        ("control-gray1.png", png_written(width, height, 1, 0, grid(1, 2))),
        ("control-gray2.png", png_written(width, height, 2, 0, grid(1, 4))),
        ("control-interlaced.png", png_written(width, height, 8, 6, grid(4, 256), interlaced=True)),
        ("control-interlaced16.png", png_written(width, height, 16, 2, grid(3, 65536), interlaced=True)),
        ("control-bad-checksum.png", bytes(bad_crc)),
    ]


def jpeg_segments(data):
    """(marker, start, end) of each marker segment before the first scan's
    data, and the start of that data."""
    at, found = 2, []
    while True:
        marker = data[at + 1]
        end = at + 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
        found.append((marker, at, end))
        if marker == 0xDA:
            return found, end
        at = end


def marker_in_data(data):
    """A restart marker put into the middle of a scan's entropy-coded data
    (the file declares no restart interval): libjpeg-turbo meets it, warns
    that the data segment ended early, decodes the scan's other blocks as
    if their data were zeros and reads on; viewers show what it gives."""
    scans = [m.start() for m in re.finditer(b"\xff\xda", data)]
    ends = scans[1:] + [len(data) - 2]
    start, end = max(zip(scans, ends), key=lambda se: se[1] - se[0])
    at = (start + end) // 2
    while data[at - 1] == 0xFF or data[at] == 0x00:
        at += 1
    return data[:at] + b"\xff\xd0" + data[at:]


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


def bmp_written(width, height, bits, values, header=40, compression=0, masks=(), palette=b"", top_down=False,
                colours=0):
    """A BMP of values[y][x] (a palette index, or a pixel's value of `bits`
    bits, stored little-endian), its rows bottom-up unless top_down; the
    palette as stored (3 bytes an entry after the OS/2 header of 12 bytes,
    4 after the others), the masks after a 40-byte header or within a
    longer one."""
    def row(y):
        if bits >= 8:
            data = b"".join(v.to_bytes(bits // 8, "little") for v in values[y])
        else:
            line = "".join(format(v, "0%db" % bits) for v in values[y])
            line += "0" * (-len(line) % 8)
            data = bytes(int(line[i:i + 8], 2) for i in range(0, len(line), 8))
        return data + bytes(-len(data) % 4)
    rows = [row(y) for y in range(height)]
    body = b"".join(rows if top_down else reversed(rows))
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, -height if top_down else height, 1, bits, compression,
                           len(body), 2835, 2835, colours, 0)
        fields = b"".join(struct.pack("<I", m) for m in masks)
        info += fields if header == 40 else (fields + bytes(header - 40))[:header - 40]
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + info + palette + body


def bmp_kinds(width, height, seed):
    """The uncompressed BMP kinds, each written here: palettes of 1, 4 and 8
    bits (OS/2 ones of 3-byte entries among them, and one of fewer entries
    than its bits index), 16 bits as 5-5-5 and through masks, 24 and 32
    bits, alpha from a mask, the longer headers, and rows top-down."""
    rng = random.Random(seed)
    def grid(top):
        return [[rng.randrange(top) for _ in range(width)] for _ in range(height)]
    def palette(entries, size):
        return b"".join(bytes(rng.randrange(256) for _ in range(3)) + bytes(size - 3) for _ in range(entries))
    rgb = (0xFF0000, 0xFF00, 0xFF)
    return [
        ("control-os2-1bit.bmp", bmp_written(width, height, 1, grid(2), 12, palette=palette(2, 3))),
        ("control-os2-4bit.bmp", bmp_written(width, height, 4, grid(16), 12, palette=palette(16, 3))),
        ("control-os2-8bit.bmp", bmp_written(width, height, 8, grid(256), 12, palette=palette(256, 3))),
        ("control-os2-24bit.bmp", bmp_written(width, height, 24, grid(1 << 24), 12)),
        ("control-4bit.bmp", bmp_written(width, height, 4, grid(16), palette=palette(16, 4))),
        ("control-8bit-100.bmp", bmp_written(width, height, 8, grid(100), palette=palette(100, 4), colours=100)),
        ("control-16bit.bmp", bmp_written(width, height, 16, grid(1 << 16))),
        ("control-565.bmp", bmp_written(width, height, 16, grid(1 << 16), compression=3,
                                        masks=(0xF800, 0x7E0, 0x1F))),
        ("control-555.bmp", bmp_written(width, height, 16, grid(1 << 16), compression=3,
                                        masks=(0x7C00, 0x3E0, 0x1F))),
        ("control-24bit-masks.bmp", bmp_written(width, height, 24, grid(1 << 24), compression=3, masks=rgb)),
        ("control-32bit.bmp", bmp_written(width, height, 32, grid(1 << 32))),
        ("control-32bit-masks.bmp", bmp_written(width, height, 32, grid(1 << 32), compression=3, masks=rgb)),
        ("control-v4-bgra.bmp", bmp_written(width, height, 32, grid(1 << 32), 108, 3, rgb + (0xFF000000,))),
        ("control-v5-rgba.bmp", bmp_written(width, height, 32, grid(1 << 32), 124, 3,
                                            (0xFF, 0xFF00, 0xFF0000, 0xFF000000))),
        ("control-v5-abgr.bmp", bmp_written(width, height, 32, grid(1 << 32), 124, 3,
                                            (0xFF000000, 0xFF0000, 0xFF00, 0xFF))),
        ("control-64.bmp", bmp_written(width, height, 24, grid(1 << 24), 64)),
        ("control-top-down.bmp", bmp_written(width, height, 24, grid(1 << 24), top_down=True)),
        ("control-top-down-8bit.bmp", bmp_written(width, height, 8, grid(256), palette=palette(256, 4),
                                                  top_down=True)),
    ]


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
        # A marker inside a scan's data: kept as libjpeg-turbo gives it.
        ("marker-in-data.jpg", marker_in_data(jpg), None),
        ("marker-in-data-progressive.jpg", marker_in_data(progressive), None),
        ("cut-header.jpg", jpg[:jpeg_segments(jpg)[1] - 3], CUT_HEADER),
        ("cut-header.gif", gif[:100], CUT_HEADER),
        ("no-iend.png", png[:-12], None),
    ] + [(name, data, None) for name, data in png_kinds(24, 16, 11)] + [
        (name, data, None) for name, data in bmp_kinds(24, 16, 13)] + [
        ("run-length.bmp", bmp_written(24, 16, 8, [[0] * 24] * 16, compression=1, palette=bytes(1024)), RUN_LENGTH),
        ("cut.png", png[:len(png) * 2 // 3], CUT_DATA),
        ("cut.bmp", bmp[:-40], CUT_DATA),
        ("cut.gif", gif[:len(gif) * 2 // 3], CUT_DATA),
        ("cut.jpg", jpg[:len(jpg) * 2 // 3], CUT_DATA),
        ("cut-progressive.jpg", progressive[:len(progressive) * 2 // 3], CUT_DATA),
        ("no-end-marker.jpg", jpg[:-2], CUT_DATA),
        ("huge.png", png_sized(png, 8192, 8192), DECLARES_MORE),
        # Of the size its file header declares: not cut, but short of rows.
        ("huge.bmp", bmp_sized(bmp, 8192, 8192), DECLARES_MORE),
        ("huge.gif", gif_sized(gif, 8192, 8192), DECLARES_MORE),
        ("huge.jpg", jpeg_sized(jpg, 8192, 8192), DECLARES_MORE),
        ("huge-progressive.jpg", jpeg_sized(progressive, 8192, 8192), DECLARES_MORE),
        ("wide.png", png_sized(png, 16385, 1), "16385 x 1 pixels: larger than 16384 pixels a side"),
        ("tall.jpg", jpeg_sized(jpg, 16, 20000), "16 x 20000 pixels: larger than 16384 pixels a side"),
        ("many.gif", gif_sized(gif, 9000, 8000), "9000 x 8000 pixels: more than 8192 x 8192 pixels"),
    ]


def inflation_bomb(zeros_mib):
    """A PNG of 1 x 1 pixels whose compressed data goes on to inflate to
    `zeros_mib` MiB of zeros past its only row: one self-contained deflate
    block of 1 MiB of zeros, repeated."""
    row = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = row.compress(b"\0\x20\x40\x60") + row.flush(zlib.Z_FULL_FLUSH)
    block = zlib.compressobj(9, zlib.DEFLATED, -15)
    zeros = block.compress(bytes(1 << 20)) + block.flush(zlib.Z_FULL_FLUSH)
    end = zlib.compressobj(9, zlib.DEFLATED, -15).flush()
    # The checksum of the inflated data, which only a reader of all of it needs.
    idat = b"\x78\xda" + body + zeros * zeros_mib + end + struct.pack(">I", 1)
    ihdr = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat)
            + png_chunk(b"IEND", b""))


def stuffed(bits):
    """Entropy-coded bytes from a string of bits, padded with ones, each
    0xFF followed by its stuffed zero."""
    bits += "1" * (-len(bits) % 8)
    out = bytearray()
    for i in range(0, len(bits), 8):
        out.append(int(bits[i:i + 8], 2))
        if out[-1] == 0xFF:
            out.append(0)
    return bytes(out)


def many_scans(scans, side=8192, hidden_behind=b""):
    """A progressive gray JPEG of side x side pixels whose first scans are
    Pillow's, then one AC scan of one bit a block (the data that a picture
    of that size needs), and whose other `scans` are AC scans of a hundred
    bytes or so, each an end-of-band run over every block: a pass over the
    whole picture for each. `hidden_behind` goes before those."""
    data = jpeg_sized(encoded(noise(16, 16, 3).convert("L"), "JPEG", quality=80, progressive=True), side, side)
    segments, _ = jpeg_segments(data)
    sof = next(data[start:end] for marker, start, end in segments if marker == 0xC2)
    component = sof[10]
    # Tables 1 and 2 of the AC class, one code "0" each: in table 1 for an
    # end-of-band run of 2^14 blocks and 14 more bits, in table 2 for the
    # end of one block.
    dht = b"\xff\xc4" + struct.pack(">H", 2 + 2 * 18) + b"\x11\x01" + bytes(15) + b"\xe0" + b"\x12\x01" + bytes(15) + b"\x00"
    blocks = (side // 8) ** 2
    runs = -(-blocks // 32767)
    header = b"\xff\xda" + struct.pack(">HB", 8, 1)
    paying = header + bytes([component, 0x02, 1, 63, 0]) + bytes(-(-blocks // 8))
    scan = header + bytes([component, 0x01, 1, 63, 0]) + stuffed(("0" + "1" * 14) * runs)
    return data[:-2] + dht + paying + hidden_behind + scan * scans + b"\xff\xd9"


def gif_89a(width, height, frame_width, frame_height, raster, before=b""):
    """A GIF of a two-colour screen and one frame, whose LZW data (minimum
    code size 2) is `raster`, in blocks of 255 bytes; `before` comes
    between the screen and the frame."""
    screen = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\x10\x20\x30\xf0\xe0\xd0"
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, frame_width, frame_height, 0) + b"\x02"
    blocks = b"".join(bytes([len(raster[i:i + 255])]) + raster[i:i + 255] for i in range(0, len(raster), 255))
    return screen + before + frame + blocks + b"\x00\x3b"


def lzw_codes(codes, code_size=2):
    """The bytes of LZW codes at a minimum code size (2 unless given), each
    as wide as the decoder reads it: the width grows as its table fills,
    and a clear code (4 at size 2) starts it over."""
    clear = 1 << code_size
    bits, size, avail, old = 0, code_size + 1, clear + 2, -1
    value = 0
    for code in codes:
        value |= code << bits
        bits += size
        if code == clear:
            size, avail, old = code_size + 1, clear + 2, -1
            continue
        if old >= 0:
            avail += 1
            if avail & ((1 << size) - 1) == 0 and avail <= 0xFFF:
                size += 1
        old = code
    return value.to_bytes((bits + 7) // 8, "little"), bits


def gif_past_last_pixel(megabytes):
    """A GIF of 1 x 1 pixels whose LZW data goes on past the pixel: rounds
    that each fill the code table with ever longer strings (every code the
    one about to be made), some 8 million pixels a round."""
    # Eight clear codes of 3 bits fill three bytes; then rounds of a clear
    # code as wide as the full table reads it, followed by clear codes until
    # the round fills whole bytes, so that the rounds' bytes repeat.
    start, _ = lzw_codes([4] * 8)
    for clears in range(8):
        raster, bits = lzw_codes([0] + list(range(6, 4095)) + [4] * (1 + clears))
        if bits % 8 == 0:
            break
    return gif_89a(1, 1, 1, 1, start + raster * (megabytes * 1000000 // len(raster)))


TINY = encoded(noise(8, 8, 5).convert("L"), "JPEG", quality=50)
# A GIF's one pixel: a clear code, colour 1, the end code.
ONE_PIXEL = lzw_codes([4, 1, 5])[0]


def jpeg_with_comments(data, count, size):
    """Comment segments after the scan, before the end marker, where the
    library skips them."""
    return data[:-2] + (b"\xff\xfe" + struct.pack(">H", size + 2) + bytes(size)) * count + data[-2:]


def gif_with_comment(side, blocks):
    comment = b"\x21\xfe" + (b"\xff" + bytes(255)) * blocks + b"\x00"
    return gif_89a(side, side, 1, 1, ONE_PIXEL, comment)


# Segments that the library reads as empty, skipping nothing after their
# length: a comment, an APP1 and a DNL of length 0 or 1.
EMPTY_SEGMENTS = [("comment", b"\xff\xfe\x00\x00"), ("app1", b"\xff\xe1\x00\x01"), ("dnl", b"\xff\xdc\x00\x00")]


def with_empty_segment(segment, progressive=False):
    """A valid 16 x 16 JPEG holding such a segment: after SOI, or between
    two scans of a progressive file (where a DNL may stand)."""
    data = encoded(noise(16, 16, 8), "JPEG", quality=85, progressive=progressive)
    if not progressive:
        return data[:2] + segment + data[2:]
    second = [m.start() for m in re.finditer(b"\xff\xda", data)][1]
    return data[:second] + segment + data[second:]


def with_chunk_before_data(kind, size):
    """A 4 x 4 PNG with one chunk of `size` bytes before its image data."""
    rng = random.Random(size)
    rgb = [[tuple(rng.randrange(256) for _ in range(3)) for _ in range(4)] for _ in range(4)]
    return png_written(4, 4, 8, 2, rgb, chunks=png_chunk(kind, bytes(size)))


def stream_going_on(pad_to=None):
    """A PNG whose compressed stream goes on after its last row: flushed,
    never ended, then IEND; padded with a private chunk before its data to
    `pad_to` bytes, so that IEND starts a slice of 16 KB of its own."""
    image = noise(48, 48, 21).convert("RGBA")
    raw = b"".join(b"\0" + image.tobytes()[y * 192:(y + 1) * 192] for y in range(48))
    z = zlib.compressobj(9)
    idat = z.compress(raw) + z.flush(zlib.Z_SYNC_FLUSH)
    ihdr = png_chunk(b"IHDR", struct.pack(">IIBBBBB", 48, 48, 8, 6, 0, 0, 0))
    tail = png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b"")
    head = b"\x89PNG\r\n\x1a\n" + ihdr
    if pad_to is not None:
        head += png_chunk(b"paDd", bytes(pad_to - len(head) - len(tail) - 12))
    return head + tail


def costly():
    """The images that cost far more than their bytes hold, each beside a
    control of its kind that loads."""
    padded = jpeg_sized(TINY, 8192, 8192)
    return [(name + "-hides-scans.jpg", many_scans(94, hidden_behind=segment), TOO_MANY_SCANS)
            for name, segment in EMPTY_SEGMENTS] + [
        ("empty-comment.jpg", with_empty_segment(EMPTY_SEGMENTS[0][1]), None),
        ("empty-app1.jpg", with_empty_segment(EMPTY_SEGMENTS[1][1]), None),
        ("chunk-before-data.png", with_chunk_before_data(b"prIv", 32 << 20), None),
        ("text-before-data.png", with_chunk_before_data(b"tEXt", 32 << 20), None),
        ("stream-goes-on.png", stream_going_on(), None),
        ("stream-goes-on-padded.png", stream_going_on(2 * 16384 + 12), None),
        ("empty-dnl-progressive.jpg", with_empty_segment(EMPTY_SEGMENTS[2][1], progressive=True), None),
        ("empty-comment-progressive.jpg", with_empty_segment(EMPTY_SEGMENTS[0][1], progressive=True), None),

        ("bomb.png", inflation_bomb(2400), None),
        ("scans.jpg", many_scans(1900), TOO_MANY_SCANS),
        ("scans-control.jpg", many_scans(40, 64), None),
        ("scans-64.jpg", many_scans(57, 64), None),  # Pillow's 6, one of data, 57 more
        ("scans-65.jpg", many_scans(58, 64), TOO_MANY_SCANS),
        ("past-last-pixel.gif", gif_past_last_pixel(5), None),
        ("padded.jpg", padded + bytes(270000), DECLARES_MORE),
        ("padded-control.jpg", TINY + bytes(270000), None),
        ("commented.jpg", jpeg_with_comments(padded, 5, 60000), DECLARES_MORE),
        ("commented-control.jpg", jpeg_with_comments(TINY, 5, 60000), None),
        ("commented.gif", gif_with_comment(8192, 96), DECLARES_MORE),
        ("commented-control.gif", gif_with_comment(1, 96), None),
        ("huge-file.jpg", 2200 * 1000 * 1000, TOO_LARGE),
    ]


def gif_blocks(data):
    return b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\x00"


def behind_control_block(frame_width, frame_height, raster):
    """A graphic control extension whose block is 5 bytes long, not 4, and
    what follows it: a reader that skips the 5 bytes and takes the next
    0x2C for a frame (stb_image did) decodes a frame of the given size from
    `raster`; read as the format has it (giflib, Pillow), the 0x2C is the
    length of the extension's next block, and the frame's bytes are
    sub-blocks of the extension, which ends where that frame's data does."""
    descriptor = struct.pack("<HHHHB", 0, 0, frame_width, frame_height, 0) + b"\x02"
    # The frame's first data block fills the 44 bytes that 0x2C announces.
    first = raster[:33].ljust(33, b"\0")
    return b"\x21\xf9\x05" + bytes(5) + b"\x2c" + descriptor + bytes([33]) + first + gif_blocks(raster[33:])


def gif_framed(screen, box, raster, table, background=0, before=b"", interlaced=False):
    """A GIF of one frame at box (left, top, width, height) on a screen of
    (width, height), its global table `table` (RGB triples, a power of
    two of them), at minimum code size 2."""
    bits = max(len(table).bit_length() - 2, 0)
    head = b"GIF89a" + struct.pack("<HHBBB", screen[0], screen[1], 0x80 | bits, background, 0) + b"".join(
        bytes(c) for c in table)
    frame = b"\x2c" + struct.pack("<HHHHB", *box, 0x40 if interlaced else 0) + b"\x02"
    return head + before + frame + gif_blocks(raster) + b"\x3b"


def chains(rounds):
    """LZW codes at minimum code size 2 in rounds that each fill the code
    table with ever longer strings, every code the one about to be made:
    some 8 million pixels of colour 0 a round, a string of up to 4091
    pixels for each code."""
    start, _ = lzw_codes([4] * 8)
    for clears in range(8):
        raster, bits = lzw_codes([0] + list(range(6, 4095)) + [4] * (1 + clears))
        if bits % 8 == 0:
            break
    return start + raster * rounds


def one_reading():
    """GIF and BMP files that a reader of their headers beside the decoder
    would read otherwise, or whose pixels the decoder took from elsewhere
    than the file, with the reason each is refused for, or None; a dict of
    what else its run needs: "runs" to compile it so often and compare the
    outputs, "stack_kb" a stack limit, "argb" the pixels where they are not
    Pillow's."""
    table = [(0x10, 0x20, 0x30), (0xF0, 0xE0, 0xD0)]
    hidden_chains = behind_control_block(1, 1, chains(215)[:1200000])
    os2_palette = b"".join(bytes([i, 255 - i, i ^ 0x5A]) for i in range(256))
    # Indices 0..31 over a palette of 16 entries: past it, opaque black.
    past = [[(x + 8 * y) % 32 for x in range(8)] for y in range(4)]
    short_palette = b"".join(bytes([7 * i, 11 * i, 13 * i, 0]) for i in range(16))
    wide = [[0x80402010 * (x + 1) + 0x01030507 * y & 0xFFFFFFFF for x in range(6)] for y in range(2)]
    bgra = (0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    past_argb = [0xFF000000 | (13 * i) << 16 | (11 * i) << 8 | 7 * i if i < 16 else 0xFF000000
                 for row in past for i in row]
    return [
        # 74 bytes: stb_image made an 8192 x 8192 texture of it.
        ("hidden-frame.gif", b"GIF89a" + struct.pack("<HHBBB", 8192, 8192, 0x80, 0, 0) + b"\x10\x20\x30\xf0\xe0\xd0"
         + behind_control_block(8192, 8192, ONE_PIXEL) + b"\x3b", NO_FRAME, {}),
        # Chains behind the block, then a frame of one pixel of colour 1.
        ("hidden-chains.gif", gif_89a(1, 1, 1, 1, ONE_PIXEL, hidden_chains), None, {}),
        # The chains hidden as a frame of 8192 x 8192 pixels on a screen as
        # large, which the visible frame of one pixel leaves uncovered.
        ("hidden-chains-8192.gif", gif_89a(8192, 8192, 1, 1, ONE_PIXEL, behind_control_block(
            8192, 8192, chains(215)[:1200000])), DECLARES_MORE, {}),
        ("frameless.gif", b"GIF89a" + struct.pack("<HHBBB", 8192, 8192, 0, 0, 0) + b"\x3b", NO_FRAME, {}),
        ("frame-on-200.gif", gif_89a(200, 200, 1, 1, ONE_PIXEL), None, {}),
        ("frame-on-100.gif", gif_89a(100, 100, 1, 1, ONE_PIXEL), None, {}),
        ("frame-on-8192.gif", gif_89a(8192, 8192, 1, 1, ONE_PIXEL), DECLARES_MORE, {}),
        # The screen's pixels beyond the frame: 2^20 - 1 allowed, 1024 more not.
        ("frame-on-1024.gif", gif_89a(1024, 1024, 1, 1, ONE_PIXEL), None, {}),
        ("frame-on-1025.gif", gif_89a(1025, 1024, 1, 1, ONE_PIXEL), DECLARES_MORE, {}),
        # Colour 0 is (200, 100, 50), the background index; another index;
        # a transparent one; and a frame reaching past the screen.
        ("background.gif", gif_framed((5, 4), (1, 1, 1, 1), ONE_PIXEL, [(200, 100, 50), (1, 2, 3)]), None, {}),
        ("background-index.gif", gif_framed((5, 4), (1, 1, 1, 1), ONE_PIXEL, [(200, 100, 50), (1, 2, 3)], 1),
         None, {}),
        ("background-transparent.gif", gif_framed((5, 4), (1, 1, 1, 1), ONE_PIXEL, [(200, 100, 50), (1, 2, 3)],
                                                  before=b"\x21\xf9\x04\x01\x00\x00\x00\x00"), None, {}),
        ("frame-past-screen.gif", gif_framed((2, 2), (1, 1, 2, 3), lzw_codes([4, 1, 0, 1, 1, 0, 1, 5])[0], table),
         None, {}),
        ("interlaced-frame.gif", gif_framed((3, 9), (0, 0, 3, 9), lzw_codes([4] + [1, 0, 1] * 9 + [5])[0], table,
                                            interlaced=True), None, {}),
        # No colour table: gray levels. A local table over the global one.
        # Indices past the table: opaque black, where Pillow shows gray.
        ("no-table.gif", b"GIF89a" + struct.pack("<HHBBB", 3, 1, 0, 0, 0) + b"\x2c" + struct.pack(
            "<HHHHB", 0, 0, 3, 1, 0) + b"\x02" + gif_blocks(lzw_codes([4, 1, 3, 2, 5])[0]) + b"\x3b", None, {}),
        ("local-table.gif", gif_89a(3, 1, 3, 1, lzw_codes([4, 1, 0, 1, 5])[0]).replace(
            b"\x00\x02\x02", b"\x80\x05\x06\x07\x08\x09\x0a\x02\x02"), None, {}),
        ("past-table.gif", gif_89a(4, 1, 4, 1, lzw_codes([4, 0, 1, 2, 3, 5])[0]), None,
         {"argb": [0xFF102030, 0xFFF0E0D0, 0xFF000000, 0xFF000000]}),
        # Cut after the frame's last block, before its terminator: the
        # library reads on to it. Cut after the terminator: nothing more is read.
        ("cut-before-terminator.gif", gif_89a(3, 1, 3, 1, lzw_codes([4, 1, 0, 1, 5])[0])[:-2], CUT_DATA, {}),
        ("cut-after-terminator.gif", gif_89a(3, 1, 3, 1, lzw_codes([4, 1, 0, 1, 5])[0])[:-1], None, {}),
        # 4096 x 4096 pixels in some 17 KB: every pixel of a code at once.
        ("chains-4096.gif", gif_89a(4096, 4096, 4096, 4096, chains(3)), None, {"stack_kb": 128}),
        # The headers of 56 and 52 bytes, which Pillow does not read: the
        # pixels of the same masks in the headers it reads, with alpha from
        # the longer one only.
        ("v3-56.bmp", bmp_written(6, 2, 32, wide, 56, 3, bgra), None,
         {"argb": pillow_argb(bmp_written(6, 2, 32, wide, 108, 3, bgra))}),
        ("v2-52.bmp", bmp_written(6, 2, 32, wide, 52, 3, bgra[:3]), None,
         {"argb": pillow_argb(bmp_written(6, 2, 32, wide, 40, 3, bgra[:3]))}),
        # Eight pixels of an OS/2 file (3-byte entries), all 256 entries
        # held, entries 248-255 used.
        ("os2-palette.bmp", bmp_written(8, 1, 8, [list(range(248, 256))], 12, palette=os2_palette), None,
         {"runs": 2}),
        ("past-palette.bmp", bmp_written(8, 4, 8, past, palette=short_palette, colours=16), None,
         {"runs": 2, "argb": past_argb}),
        ("past-palette-os2.bmp", bmp_written(8, 4, 4, [[i % 16 for i in row] for row in past], 12,
                                             palette=os2_palette[:3 * 16 - 18]), None,
         {"runs": 2, "argb": [0xFF000000 | (i ^ 0x5A) << 16 | (255 - i) << 8 | i if i < 10 else 0xFF000000
                              for row in past for i in (v % 16 for v in row)]}),
    ]


def public_images():
    """BMP files of Debian's assimp-testmodels (8-bit palettes and 24 bits),
    in the form of one_reading(): Pillow's pixels, the same in two runs."""
    folder = "/usr/share/assimp/models"
    return [(os.path.basename(name), open(os.path.join(folder, name), "rb").read(), None, {"runs": 2})
            for name in ("MD2/faerie2.bmp", "MD2/sydney.bmp", "LWO/LWO2/white.bmp")]


def without_segments(data, marker):
    """The file without its segments of `marker` before the first scan."""
    for m, start, end in reversed(jpeg_segments(data)[0]):
        if m == marker:
            data = data[:start] + data[end:]
    return data


def jpeg_patched(data, marker, offset, value):
    """The bytes at `offset` into the first segment of `marker` replaced."""
    start = next(start for m, start, _ in jpeg_segments(data)[0] if m == marker)
    return data[:start + offset] + value + data[start + offset + len(value):]


def refusals():
    """One small file for each way in which giflib, libpng, libjpeg-turbo or
    our BMP reader refuses a file, in the form of cases(): the words say
    what is true of the file, cut short, corrupt, or a kind not read."""
    gif = gif_89a(3, 1, 3, 1, lzw_codes([4, 1, 0, 1, 5])[0])
    code_size = 29  # after the screen, its table of two colours and the frame's descriptor
    local = gif[:28] + b"\x81" + b"\x01\x02\x03" * 4 + gif[29:]  # a local table of four colours
    gray = [[(x * 16 + y,) for x in range(16)] for y in range(16)]
    png = png_written(16, 16, 8, 0, gray)
    ihdr = png[:33]
    raw = b"".join(b"\0" + bytes(x * 16 + y for x in range(16)) for y in range(16))
    end = png_chunk(b"IEND", b"")
    def png_of(idat, head=ihdr, chunks=b""):
        return head + chunks + png_chunk(b"IDAT", idat) + end
    def ihdr_of(depth, color_type, compression=0, filtering=0, interlace=0):
        return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, depth, color_type,
                                                                        compression, filtering, interlace))
    jpg = encoded(noise(16, 16, 31), "JPEG", quality=90)
    gray_jpg = encoded(noise(16, 16, 31).convert("L"), "JPEG", quality=90)
    progressive = encoded(noise(16, 16, 31), "JPEG", quality=90, progressive=True)
    sof = next(start for m, start, _ in jpeg_segments(jpg)[0] if m == 0xC0)
    gray_sof = next((start, end) for m, start, end in jpeg_segments(gray_jpg)[0] if m == 0xC0)
    two_components = (gray_jpg[:gray_sof[0] + 2] + struct.pack(">H", 8 + 6) + gray_jpg[gray_sof[0] + 4:gray_sof[0] + 9]
                      + b"\x02" + gray_jpg[gray_sof[0] + 10:gray_sof[1]] + b"\x02\x11\x00" + gray_jpg[gray_sof[1]:])
    eleven_components = (gray_jpg[:gray_sof[0] + 2] + struct.pack(">H", 8 + 33) + gray_jpg[gray_sof[0] + 4:gray_sof[0] + 9]
                         + b"\x0b" + gray_jpg[gray_sof[0] + 10:gray_sof[1]]
                         + b"".join(bytes([i, 0x11, 0]) for i in range(2, 12)) + gray_jpg[gray_sof[1]:])
    dht = next(start for m, start, _ in jpeg_segments(jpg)[0] if m == 0xC4)
    scan = jpeg_segments(jpg)[1]
    first_scan_end = progressive.index(b"\xff\xda", progressive.index(b"\xff\xda") + 2)
    sos = jpeg_segments(progressive)[1] - 10  # the first scan's header: its three components, then Ss Se Ah/Al
    rows = lambda bits, values: [[values[(x + y) % len(values)] for x in range(8)] for y in range(4)]
    palette = bytes(range(16 * 4))
    bmp = bmp_written(8, 4, 8, rows(8, list(range(16))), palette=palette, colours=16)
    def bmp_patched(offset, value):
        return bmp[:offset] + value + bmp[offset + len(value):]
    small_bmp = bmp_written(2, 1, 24, [[0x102030, 0x405060]])
    return [
        # GIF: the header cut in each of its parts, a record of no kind, the
        # frame's code sizes past 8, its data cut, ended early, or corrupt.
        ("gif-cut-screen.gif", gif[:9], CUT_HEADER),
        ("gif-cut-table.gif", gif[:16], CUT_HEADER),
        ("gif-cut-before-frame.gif", gif[:19], CUT_HEADER),
        ("gif-cut-extension.gif", gif[:19] + b"\x21\xf9\x04\x01", CUT_HEADER),
        ("gif-cut-descriptor.gif", gif[:24], CUT_HEADER),
        ("gif-cut-local-table.gif", local[:34], CUT_HEADER),
        ("gif-cut-after-descriptor.gif", gif[:code_size], CUT_HEADER),
        ("gif-unknown-record.gif", gif[:19] + b"\x00" + gif[19:], CORRUPT_HEADER),
    ] + [
        # Coded at that size (past 11, at 11), as Pillow decodes up to 11.
        ("gif-code-size-%d.gif" % size, gif[:code_size] + bytes([size]) + gif_blocks(lzw_codes(
            [1 << min(size, 11), 1, 0, 1, (1 << min(size, 11)) + 1], min(size, 11))[0]) + b"\x3b",
         "its LZW code size %d is larger than 8" % size) for size in (9, 10, 11, 12, 13, 255)] + [
        ("gif-code-size-11-local.gif", local[:41] + b"\x0b" + gif_blocks(lzw_codes([2048, 1, 0, 1, 2049], 11)[0])
         + b"\x3b", "its LZW code size 11 is larger than 8"),
        ("gif-cut-data.gif", gif_89a(3, 1, 3, 1, lzw_codes([4, 1, 0, 1, 5])[0])[:31], CUT_DATA),
        ("gif-cut-after-last-block.gif", gif[:-2], CUT_DATA),
        ("gif-end-code-early.gif", gif_89a(3, 1, 3, 1, lzw_codes([4, 1, 5])[0]), ENDS_EARLY),
        ("gif-no-data.gif", gif[:code_size + 1] + b"\x00\x3b", ENDS_EARLY),
        # A first code after a clear code that stands for no string yet.
        ("gif-undefined-code.gif", gif_89a(3, 1, 3, 1, lzw_codes([4, 7, 5])[0]), CORRUPT_DATA),
        # PNG: IHDR cut or of values the format does not allow, a palette
        # missing, data that is not zlib or does not inflate, rows of no
        # filter, and data that ends before the last row.
        ("png-cut-header.png", png[:25], CUT_HEADER),
        ("png-cut-signature.png", png[:5], CUT_HEADER),
        ("png-cut-ihdr-checksum.png", png[:31], CUT_HEADER),
        ("png-cut-palette.png", ihdr_of(8, 3) + png_chunk(b"PLTE", bytes(48))[:30], CUT_HEADER),
        ("png-cut-data.png", png[:len(png) - 40], CUT_DATA),
        # A length past the end of a file that ends with IEND.
        ("png-chunk-past-iend.png", png[:33] + struct.pack(">I", len(png)) + png[37:], CORRUPT_DATA),
        ("png-palette-past-iend.png", ihdr_of(8, 3) + struct.pack(">I", 4000) + png_chunk(b"PLTE", bytes(48))[4:]
         + png_chunk(b"IDAT", zlib.compress(raw)) + end, CORRUPT_HEADER),
        ("png-chunk-type.png", png_of(zlib.compress(raw), chunks=png_chunk(b"t\x00NS", b"\x01")), CORRUPT_HEADER),
        ("png-palette-of-16-bits.png", png_of(zlib.compress(raw), ihdr_of(16, 3)), CORRUPT_HEADER),
        ("png-rgb-of-2-bits.png", png_of(zlib.compress(raw), ihdr_of(2, 2)), CORRUPT_HEADER),
        ("png-compression-method.png", png_of(zlib.compress(raw), ihdr_of(8, 0, compression=1)), CORRUPT_HEADER),
        ("png-filter-method.png", png_of(zlib.compress(raw), ihdr_of(8, 0, filtering=1)), CORRUPT_HEADER),
        ("png-interlace-method.png", png_of(zlib.compress(raw), ihdr_of(8, 0, interlace=2)), CORRUPT_HEADER),
        ("png-no-palette.png", png_of(zlib.compress(raw), ihdr_of(8, 3)), CORRUPT_HEADER),
        ("png-not-zlib.png", png_of(bytes(range(200, 256)) * 8), CORRUPT_DATA),
        ("png-bad-block-type.png", png_of(b"\x78\x9c\x07" + bytes(300)), CORRUPT_DATA),
        ("png-bad-distance.png", png_of(b"\x78\x9c" + zlib.compress(raw)[2:20] + b"\xff" * 200), CORRUPT_DATA),
        ("png-bad-filter.png", png_of(zlib.compress(raw.replace(b"\0", b"\x09", 1))), CORRUPT_DATA),
        ("png-stream-ends-early.png", png_of(zlib.compress(raw[:len(raw) // 2])), ENDS_EARLY),
        ("png-stream-ends-before-more-data.png", ihdr + png_chunk(b"IDAT", zlib.compress(raw[:len(raw) // 2]))
         + png_of(zlib.compress(raw[len(raw) // 2:]), b""), ENDS_EARLY),
        ("png-data-ends-early.png", png_of(zlib.compress(raw)[:40]), ENDS_EARLY),
        ("png-cut-after-data.png", ihdr + png_chunk(b"IDAT", zlib.compress(raw)[:40]), CUT_DATA),
        ("png-cut-after-stream.png", ihdr + png_chunk(b"IDAT", zlib.compress(raw[:len(raw) // 2])), CUT_DATA),
        # JPEG: kinds the library does not read, headers it finds corrupt,
        # scans whose parameters it finds corrupt, and files cut short.
        ("jpeg-12-bit.jpg", jpeg_patched(jpg, 0xC0, 0, b"\xff\xc1\x00\x11\x0c"), "it is a 12-bit JPEG, which is not read"),
        ("jpeg-reserved-frame.jpg", jpeg_patched(jpg, 0xC0, 0, b"\xff\xc8"), CORRUPT_HEADER),
        ("jpeg-baseline-12-bit.jpg", jpeg_patched(jpg, 0xC0, 4, b"\x0c"), CORRUPT_HEADER),
        ("jpeg-no-quant-table.jpg", without_segments(jpg, 0xDB), CORRUPT_HEADER),
        ("jpeg-undefined-table.jpg", jpg[:scan - 8] + b"\x33" + jpg[scan - 7:], CORRUPT_HEADER),
        ("jpeg-unstuffed-ff.jpg", jpg[:scan + 16] + b"\xff\x37" + jpg[scan + 18:], CORRUPT_DATA),
        ("jpeg-unstuffed-table-marker.jpg", jpg[:scan + 16] + b"\xff\xc4" + jpg[scan + 18:], CORRUPT_DATA),
        ("jpeg-segment-past-end-marker.jpg", jpeg_patched(jpg, 0xC4, 2, b"\xff"), CORRUPT_HEADER),
        ("jpeg-cut-signature.jpg", jpg[:1], CUT_HEADER),
        ("jpeg-cut-after-scan-header.jpg", jpg[:scan], CUT_DATA),
        ("jpeg-lossless.jpg", jpeg_patched(jpg, 0xC0, 0, b"\xff\xc3"), "it is a lossless or hierarchical JPEG, which is not read"),
        ("jpeg-hierarchical.jpg", jpeg_patched(jpg, 0xC0, 0, b"\xff\xc5"), "it is a lossless or hierarchical JPEG, which is not read"),
        ("jpeg-arithmetic.jpg", jpeg_patched(jpg, 0xC0, 0, b"\xff\xc9"), "it is an arithmetic-coded JPEG, which is not read"),
        ("jpeg-dnl-height.jpg", jpeg_patched(jpg, 0xC0, 5, b"\x00\x00"), "it is a JPEG whose height a DNL marker gives, which is not read"),
        ("jpeg-two-components.jpg", two_components, "its JPEG colour space is of a kind not read"),
        ("jpeg-eleven-components.jpg", eleven_components, "its JPEG colour space is of a kind not read"),
        ("jpeg-sampling-3-and-2.jpg", jpeg_patched(jpeg_patched(jpg, 0xC0, 11, b"\x32"), 0xC0, 14, b"\x21"),
         "its JPEG sampling factors are of a kind not read"),
        ("jpeg-no-image.jpg", b"\xff\xd8\xff\xd9", "it is a JPEG without an image"),
        ("jpeg-too-wide.jpg", jpeg_patched(jpg, 0xC0, 7, b"\xff\xff"), "65535 x 16 pixels: larger than 16384 pixels a side"),
        ("jpeg-precision-9.jpg", jpeg_patched(jpg, 0xC0, 4, b"\x09"), CORRUPT_HEADER),
        ("jpeg-zero-width.jpg", jpeg_patched(jpg, 0xC0, 7, b"\x00\x00"), CORRUPT_HEADER),
        ("jpeg-frame-length.jpg", jpeg_patched(jpg, 0xC0, 3, bytes([jpg[sof + 3] + 1])), CORRUPT_HEADER),
        ("jpeg-sampling.jpg", jpeg_patched(jpg, 0xC0, 11, b"\x55"), CORRUPT_HEADER),
        ("jpeg-quant-index.jpg", jpeg_patched(jpg, 0xDB, 4, b"\x05"), CORRUPT_HEADER),
        ("jpeg-huffman-counts.jpg", jpeg_patched(jpg, 0xC4, 5, b"\xff\xff"), CORRUPT_HEADER),
        ("jpeg-unknown-marker.jpg", jpg[:2] + b"\xff\x02\x00\x04\x00\x00" + jpg[2:], CORRUPT_HEADER),
        ("jpeg-scan-before-frame.jpg", jpg[:sof] + jpg[jpg.index(b"\xff", sof + 2):], CORRUPT_HEADER),
        ("jpeg-scan-component.jpg", jpg[:scan - 9] + b"\x09" + jpg[scan - 8:], CORRUPT_HEADER),
        ("jpeg-progression.jpg", progressive[:sos + 7] + b"\x00\x3f" + progressive[sos + 9:], CORRUPT_DATA),
        ("jpeg-cut-header.jpg", jpg[:dht + 10], CUT_HEADER),
        ("jpeg-cut-data.jpg", jpg[:scan + 20], CUT_DATA),
        ("jpeg-cut-between-scans.jpg", progressive[:first_scan_end], CUT_DATA),
        ("jpeg-no-end-marker.jpg", jpg[:-2], CUT_DATA),
        # BMP: headers cut, of a kind or values not read, and rows cut.
        ("bmp-cut-file-header.bmp", bmp[:12], CUT_HEADER),
        ("bmp-cut-info-header.bmp", bmp[:30], CUT_HEADER),
        ("bmp-cut-masks.bmp", bmp_written(8, 4, 16, rows(16, [1, 2]), compression=3, masks=(0xF800, 0x7E0, 0x1F))[:60],
         CUT_HEADER),
        ("bmp-header-of-20.bmp", bmp_patched(14, struct.pack("<I", 20)), "its BMP header is of a kind not read"),
        ("bmp-header-of-0.bmp", bmp_patched(14, struct.pack("<I", 0)), BMP_CORRUPT),
        # A header longer than a file of the size the file header declares.
        ("bmp-header-past-end.bmp", small_bmp[:14] + struct.pack("<I", 124) + small_bmp[18:], BMP_CORRUPT),
        ("bmp-7-bits.bmp", bmp_patched(28, struct.pack("<H", 7)), BMP_CORRUPT),
        ("bmp-compression-99.bmp", bmp_patched(30, struct.pack("<I", 99)), BMP_CORRUPT),
        ("bmp-palette-past-bits.bmp", bmp_patched(46, struct.pack("<I", 300)), BMP_CORRUPT),
        ("bmp-rows-past-end.bmp", bmp_patched(22, struct.pack("<i", 40)), DECLARES_MORE),
        ("bmp-cut-signature.bmp", bmp[:1], CUT_HEADER),
        ("bmp-negative-width.bmp", bmp_patched(18, struct.pack("<i", -8)), BMP_CORRUPT),
        ("bmp-two-planes.bmp", bmp_patched(26, struct.pack("<H", 2)), BMP_CORRUPT),
        ("bmp-pixels-in-header.bmp", bmp_patched(10, struct.pack("<I", 20)), BMP_CORRUPT),
        ("bmp-masks-of-8-bits.bmp", bmp_patched(30, struct.pack("<I", 3)), BMP_CORRUPT),
        ("bmp-2-bits.bmp", bmp_patched(28, struct.pack("<H", 2)), "its BMP bit depth is not read"),
        ("bmp-rle4.bmp", bmp_patched(30, struct.pack("<I", 2)), RUN_LENGTH),
        ("bmp-jpeg.bmp", bmp_patched(30, struct.pack("<I", 4)), "it is a compressed BMP"),
        ("bmp-cut-rows.bmp", bmp[:-9], CUT_DATA),
        # GIF: cut in its signature, after the code size, inside the blocks
        # of a frame of no pixels; a block past the trailer; a code past the
        # next one to be defined.
        ("gif-cut-signature.gif", gif[:4], CUT_HEADER),
        ("gif-cut-after-code-size.gif", gif[:code_size + 1], CUT_DATA),
        # A block's length past the end of a file that ends with its trailer.
        ("gif-block-past-trailer.gif", gif[:code_size + 1] + b"\xf0" + gif[code_size + 2:], CORRUPT_DATA),
        ("gif-empty-frame-cut.gif", gif_89a(3, 1, 0, 0, lzw_codes([4, 5])[0])[:code_size + 2], CUT_DATA),
        # Codes clear, 1, 2, then 300 where 259 is the next to be defined.
        ("gif-code-past-next.gif", gif[:code_size] + b"\x08" + gif_blocks(lzw_codes([256, 1, 2, 300, 257], 8)[0])
         + b"\x3b", CORRUPT_DATA),
    ]


def seeds(folder):
    """One file of each costly kind, small enough for a fuzzer's seed: the
    same build at a smaller scale."""
    small = {
        "hostile_png_inflation_bomb.png": inflation_bomb(40),
        "hostile_jpeg_many_scans.jpg": many_scans(80, 1024),
        "hostile_gif_past_last_pixel.gif": gif_past_last_pixel(1)[:60000] + b"\x00\x3b",
        "hostile_jpeg_padded.jpg": jpeg_sized(TINY, 2048, 2048) + bytes(20000),
        "hostile_jpeg_commented.jpg": jpeg_with_comments(jpeg_sized(TINY, 2048, 2048), 1, 20000),
        "hostile_gif_commented.gif": gif_with_comment(2048, 8),
        "hostile_jpeg_scans_behind_comment.jpg": many_scans(94, 1024, hidden_behind=EMPTY_SEGMENTS[0][1]),
        "hostile_jpeg_scans_behind_dnl.jpg": many_scans(94, 1024, hidden_behind=EMPTY_SEGMENTS[2][1]),
        "hostile_jpeg_empty_app1.jpg": with_empty_segment(EMPTY_SEGMENTS[1][1]),
        "hostile_jpeg_empty_dnl.jpg": with_empty_segment(EMPTY_SEGMENTS[2][1], progressive=True),
        "hostile_png_chunk_before_data.png": with_chunk_before_data(b"prIv", 60000),
        "hostile_png_stream_goes_on.png": stream_going_on(),
        "hostile_png_stream_goes_on_padded.png": stream_going_on(2 * 16384 + 12),
    }
    once = {name: data for name, data, _, _ in one_reading()}
    kinds = dict(bmp_kinds(24, 16, 13))
    small.update({
        "hostile_gif_hidden_frame.gif": once["hidden-frame.gif"],
        "hostile_gif_hidden_chains.gif": gif_89a(1, 1, 1, 1, ONE_PIXEL, behind_control_block(1, 1, chains(8))),
        "hostile_gif_frameless.gif": once["frameless.gif"],
        "hostile_gif_small_frame.gif": once["frame-on-8192.gif"],
        "hostile_gif_chains_4096.gif": once["chains-4096.gif"],
        "hostile_gif_transparent_background.gif": once["background-transparent.gif"],
        "hostile_gif_frame_past_screen.gif": once["frame-past-screen.gif"],
        "hostile_bmp_os2_palette.bmp": once["os2-palette.bmp"],
        "hostile_bmp_past_palette.bmp": once["past-palette-os2.bmp"],
        "hostile_bmp_bitfields.bmp": kinds["control-565.bmp"],
        "hostile_bmp_alpha_mask.bmp": kinds["control-v5-abgr.bmp"],
    })
    small.update({"refused_" + name.replace("-", "_"): data for name, data, _ in refusals()})
    for name, data in small.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print(name)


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


def write_refusals(folder):
    for name, data, reason in refusals():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print("%s\t%s" % (name, reason))


if __name__ == "__main__":
    if sys.argv[2:] not in (["four"], ["seeds"], ["refusals"]):
        sys.exit("usage: hostile_images.py <folder> four|seeds|refusals")
    {"four": four, "seeds": seeds, "refusals": write_refusals}[sys.argv[2]](sys.argv[1])
