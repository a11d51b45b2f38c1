#!/usr/bin/python3
"""Cut and changed images, generated from valid files that Pillow writes,
checked through `vaxo kinml compile-mesh` against what is true of them by
construction:

- a prefix of a file is cut: refused, it says "cut short"; or, accepted,
  it is a file whose pixels are all present (a PNG whose rows all came);
- a same-length change of 1 to 3 bytes leaves the file whole: refused, it
  does not say "cut short" (but for a change of the format's own end, the
  last bytes, after which the file reads as one that was cut);
- a file that ends with its format's own end (PNG's IEND chunk, JPEG's
  end marker, GIF's trailer) is taken as whole, a prefix too;
- every accepted file holds Pillow's pixels (python3-pil), or the pixels
  that doc/files.md states for that format where they differ: PNG
  checksums not checked (the chunks' and the zlib Adler-32), a PNG index
  past its palette opaque black, a PNG tRNS that is longer than the
  palette or stands before it ignored, a GIF index past its table and a
  BMP index past the palette entries before its pixels opaque black, a
  JPEG as libjpeg-turbo decodes it however it was damaged (through
  Pillow's decoder of that library where Pillow's own marker parser
  refuses the file).

Usage: image_mutants.py <vaxo> <png-plain|png-adam7|jpeg|gif|bmp> <work folder>
Prints what failed and exits 1, or exits 0.
"""

import io
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image, ImageFile

HERE = os.path.dirname(os.path.abspath(__file__))
PROTO = os.path.normpath(os.path.join(HERE, "..", "..", "proto"))
sys.path.insert(0, HERE)
import hostile_images  # noqa: E402

CUT = "cut short"


def noise(width, height, seed, mode="RGB"):
    return hostile_images.noise(width, height, seed).convert(mode)


def saved(image, kind, **options):
    out = io.BytesIO()
    image.save(out, kind, **options)
    return out.getvalue()


def png_of_samples(width, height, depth, color_type, seed, interlaced):
    """A PNG of a kind Pillow does not write (gray of 2 or 4 bits, 16-bit
    colour with or without alpha), written by zlib and struct."""
    rng = random.Random(seed)
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[color_type]
    samples = [[tuple(rng.randrange(1 << depth) for _ in range(channels)) for _ in range(width)]
               for _ in range(height)]
    return hostile_images.png_written(width, height, depth, color_type, samples, interlaced)


# ---------------------------------------------------------------- valid files

def png_files(interlaced):
    """Each colour type and depth, plain or interlaced."""
    files = {}
    tag = "adam7" if interlaced else "plain"
    opts = {"optimize": False}
    if interlaced:
        opts["interlace"] = 1
    base = noise(13, 9, 3)
    files["png-rgb8-%s.png" % tag] = saved(base, "PNG", **opts)
    files["png-rgba8-%s.png" % tag] = saved(noise(13, 9, 4, "RGBA"), "PNG", **opts)
    files["png-gray8-%s.png" % tag] = saved(base.convert("L"), "PNG", **opts)
    files["png-graya8-%s.png" % tag] = saved(base.convert("LA"), "PNG", **opts)
    files["png-gray1-%s.png" % tag] = saved(base.convert("1"), "PNG", **opts)
    sixteen = Image.new("I;16", (13, 9))
    sixteen.putdata([(x * 4099 + y * 771) & 0xFFFF for y in range(9) for x in range(13)])
    files["png-gray16-%s.png" % tag] = saved(sixteen, "PNG", **opts)
    for bits in (1, 2, 4, 8):
        p = base.convert("P", palette=Image.Palette.ADAPTIVE, colors=1 << bits)
        files["png-palette%d-%s.png" % (bits, tag)] = saved(p, "PNG", bits=bits, **opts)
    t = base.convert("P", palette=Image.Palette.ADAPTIVE, colors=16)
    files["png-palette-trns-%s.png" % tag] = saved(t, "PNG", transparency=bytes([0, 80, 160]), **opts)
    files["png-stored-%s.png" % tag] = saved(base, "PNG", compress_level=0, **opts)
    # Stored data that goes on past the last row, as some writers leave it.
    stored = hostile_images.png_written(13, 9, 8, 0, [[(x * 19 + y,) for x in range(13)] for y in range(9)],
                                        interlaced)
    ihdr_end, at = 33, 33
    length = struct.unpack(">I", stored[at:at + 4])[0]
    raw = zlib.decompress(stored[at + 8:at + 8 + length])
    files["png-stored-past-rows-%s.png" % tag] = stored[:ihdr_end] + hostile_images.png_chunk(
        b"IDAT", zlib.compress(raw + bytes(40), 0)) + hostile_images.png_chunk(b"IEND", b"")
    # Palettes that Pillow reads otherwise than libpng, by a rule that
    # doc/files.md states: an index past a palette of one entry, a tRNS
    # longer than the palette, a tRNS before it.
    indices = [[((x + y) % 4,) for x in range(13)] for y in range(9)]
    plte = hostile_images.png_chunk(b"PLTE", b"\x10\x20\x30\x40\x50\x60")
    trns = hostile_images.png_chunk(b"tRNS", b"\x80\x40\x20")
    files["png-index-past-palette-%s.png" % tag] = hostile_images.png_written(
        13, 9, 2, 3, indices, interlaced, hostile_images.png_chunk(b"PLTE", b"\x10\x20\x30"))
    files["png-trns-past-palette-%s.png" % tag] = hostile_images.png_written(13, 9, 2, 3, indices, interlaced,
                                                                             plte + trns)
    files["png-trns-before-palette-%s.png" % tag] = hostile_images.png_written(13, 9, 2, 3, indices, interlaced,
                                                                               trns + plte)
    for depth, colour in ((2, 0), (4, 0), (16, 2), (16, 4), (16, 6)):
        files["png-c%d-d%d-%s.png" % (colour, depth, tag)] = png_of_samples(13, 9, depth, colour, depth + colour,
                                                                           interlaced)
    return files


def jpeg_files():
    base = noise(21, 13, 5)
    return {
        "jpeg-baseline-420.jpg": saved(base, "JPEG", quality=90, subsampling=2),
        "jpeg-baseline-444.jpg": saved(base, "JPEG", quality=90, subsampling=0),
        "jpeg-progressive.jpg": saved(base, "JPEG", quality=90, progressive=True),
        "jpeg-gray.jpg": saved(base.convert("L"), "JPEG", quality=90),
        "jpeg-cmyk.jpg": saved(base.convert("CMYK"), "JPEG", quality=90),
        "jpeg-restarts.jpg": saved(base, "JPEG", quality=90, restart_marker_blocks=1),
    }


def gif_files():
    base = noise(19, 17, 7)
    p = base.convert("P", palette=Image.Palette.ADAPTIVE, colors=16)
    small = noise(5, 3, 8).convert("P", palette=Image.Palette.ADAPTIVE, colors=4)
    return {
        "gif-interlaced.gif": saved(p, "GIF", interlace=True),
        "gif-plain.gif": saved(p, "GIF", interlace=False),
        "gif-transparent.gif": saved(p, "GIF", interlace=False, transparency=3),
        "gif-small.gif": saved(small, "GIF"),
    }


def bmp_files():
    base = noise(11, 7, 9)
    return {
        "bmp-rgb24.bmp": saved(base, "BMP"),
        "bmp-rgba32.bmp": saved(noise(11, 7, 10, "RGBA"), "BMP"),
        "bmp-gray8.bmp": saved(base.convert("L"), "BMP"),
        "bmp-palette8.bmp": saved(base.convert("P", palette=Image.Palette.ADAPTIVE, colors=16), "BMP"),
        "bmp-bits1.bmp": saved(base.convert("1"), "BMP"),
    }


# --------------------------------------------------------------- structures

def png_structures(data):
    """(name, start, end) of the signature and of each chunk's length, type,
    data and checksum."""
    out = [("signature", 0, 8)]
    at = 8
    while at + 12 <= len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        kind = data[at + 4:at + 8].decode("latin-1")
        out += [(kind + "-length", at, at + 4), (kind + "-type", at + 4, at + 8)]
        if length:
            out.append((kind + "-data", at + 8, at + 8 + length))
        out.append((kind + "-crc", at + 8 + length, at + 12 + length))
        at += 12 + length
    return out


def jpeg_structures(data):
    """Each marker, segment length, segment body and run of scan data."""
    out = [("soi", 0, 2)]
    at = 2
    while at + 4 <= len(data):
        marker = data[at + 1]
        if marker == 0xD9:
            break
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        name = "%02X" % marker
        out += [(name + "-marker", at, at + 2), (name + "-length", at + 2, at + 4),
                (name + "-body", at + 4, at + 2 + length)]
        at += 2 + length
        if marker == 0xDA:
            end = at
            while True:
                end = data.index(b"\xff", end)
                if data[end + 1] == 0 or 0xD0 <= data[end + 1] <= 0xD7:
                    end += 2
                    continue
                break
            out.append(("scan-data", at, end))
            at = end
    out.append(("eoi", len(data) - 2, len(data)))
    return out


def gif_structures(data):
    out = [("signature", 0, 6), ("screen", 6, 13)]
    at = 13
    flags = data[10]
    if flags & 0x80:
        size = 3 << ((flags & 7) + 1)
        out.append(("global-table", at, at + size))
        at += size
    while at < len(data):
        kind = data[at]
        if kind == 0x3B:
            out.append(("trailer", at, at + 1))
            break
        if kind == 0x21:
            out.append(("extension", at, at + 2))
            at += 2
        else:
            out.append(("descriptor", at, at + 10))
            flags = data[at + 9]
            at += 10
            if flags & 0x80:
                size = 3 << ((flags & 7) + 1)
                out.append(("local-table", at, at + size))
                at += size
            out.append(("code-size", at, at + 1))
            at += 1
        while True:
            length = data[at]
            out.append(("block-length", at, at + 1))
            if length == 0:
                at += 1
                break
            out.append(("block", at + 1, at + 1 + length))
            at += 1 + length
    return out


def bmp_structures(data):
    header = struct.unpack("<I", data[14:18])[0]
    offset = struct.unpack("<I", data[10:14])[0]
    out = [("magic", 0, 2), ("file-size", 2, 6), ("reserved", 6, 10), ("offset", 10, 14), ("header-size", 14, 18),
           ("width", 18, 22), ("height", 22, 26), ("planes", 26, 28), ("bits", 28, 30), ("compression", 30, 34),
           ("info-rest", 34, 14 + header)]
    if offset > 14 + header:
        out.append(("palette", 14 + header, offset))
    out.append(("rows", offset, len(data)))
    return out


STRUCTURES = {"png": png_structures, "jpeg": jpeg_structures, "gif": gif_structures, "bmp": bmp_structures}
FILES = {"png-plain": lambda: png_files(False), "png-adam7": lambda: png_files(True), "jpeg": jpeg_files,
         "gif": gif_files, "bmp": bmp_files}


def ends_whole(kind, data):
    """The file ends with its format's own end."""
    if kind == "png":
        return len(data) >= 12 and data[-8:-4] == b"IEND"
    if kind == "jpeg":
        return data.endswith(b"\xff\xd9")
    if kind == "gif":
        return data.endswith(b"\x3b")
    return False


def spread(start, end, count):
    """Offsets from start to end - 1: all of a short run, else its ends and
    `count` between."""
    if end - start <= count + 4:
        return list(range(start, end))
    step = (end - start) / (count + 1)
    return sorted({start, start + 1, end - 2, end - 1} | {start + int(step * (i + 1)) for i in range(count)})


def mutants(kind, files, rng):
    """(name, bytes, "cut" or "changed" or "end") for every file."""
    out = []
    for base, data in files.items():
        stem = base.rsplit(".", 1)[0]
        ext = base.rsplit(".", 1)[1]
        out.append(("%s.%s" % (stem, ext), data, "whole"))
        structures = STRUCTURES[kind.split("-")[0]](data)
        cuts = set()
        for _, start, end in structures:
            cuts.update(o for o in spread(start, end, 6) if 0 < o < len(data))
        for at in sorted(cuts):
            out.append(("%s-cut%05d.%s" % (stem, at, ext), data[:at], "cut"))
        for name, start, end in structures:
            for at in spread(start, end, 3):
                for n in (1, 2, 3):
                    if at + n > end:
                        continue
                    old = data[at:at + n]
                    for how, new in (("x", bytes(b ^ 0xFF for b in old)), ("r", bytes(rng.randrange(256) for _ in old)),
                                     ("i", bytes((b + 1) & 0xFF for b in old))):
                        if new == old:
                            continue
                        changed = data[:at] + new + data[at + n:]
                        role = "end" if at + n > len(data) - end_bytes(kind.split("-")[0]) else "changed"
                        out.append(("%s-%s-%05d-%d%s.%s" % (stem, re.sub(r"[^A-Za-z0-9]", "_", name), at, n, how, ext),
                                    changed, role))
    return out


def end_bytes(kind):
    """How many of a file's last bytes are its format's own end."""
    return {"png": 12, "jpeg": 2, "gif": 1, "bmp": 0}[kind]


# ------------------------------------------------------------------- oracle

def png_chunks(data):
    at, out = 8, []
    while at + 8 <= len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        out.append((data[at + 4:at + 8], at, length))
        if data[at + 4:at + 8] == b"IEND":
            break
        at += 12 + length
    return out


def zlib_made_right(stream):
    """The compressed data with its Adler-32 made right, where its deflate
    data ends; as it is where it does not."""
    inflater = zlib.decompressobj(-15)
    try:
        raw = inflater.decompress(stream[2:])
    except zlib.error:
        return stream
    if not inflater.eof:
        return stream
    deflated = len(stream) - 2 - len(inflater.unused_data)
    return stream[:2 + deflated] + struct.pack(">I", zlib.adler32(raw))


def png_as_documented(data):
    """The file as doc/files.md reads it, for Pillow to decode: checksums
    made right (the chunks' and the compressed data's), a tRNS longer than
    the palette or before it dropped, the palette filled up with opaque
    black, the image data (the first run of IDAT chunks) in one chunk."""
    chunks = png_chunks(data)
    idat = [i for i, (k, _, _) in enumerate(chunks) if k == b"IDAT"]
    if idat:
        run_end = idat[0]
        while run_end < len(chunks) and chunks[run_end][0] == b"IDAT":
            run_end += 1
        stream = b"".join(data[at + 8:at + 8 + length] for _, at, length in chunks[idat[0]:run_end])
        chunks = chunks[:idat[0]] + [(b"IDAT", None, zlib_made_right(stream))] + \
            [c for c in chunks[run_end:] if c[0] != b"IDAT"]
    out = data[:8]
    seen_plte = None
    ihdr_depth = data[24] if len(data) > 25 else 8
    colour = data[25] if len(data) > 25 else 0
    for kind, at, length in chunks:
        body = length if at is None else data[at + 8:at + 8 + length]
        if kind == b"PLTE" and colour == 3:
            seen_plte = len(body) // 3
            body = body + bytes(3 * max(0, (1 << min(ihdr_depth, 8)) - seen_plte))
        if kind == b"tRNS" and colour == 3 and (seen_plte is None or len(body) > seen_plte):
            continue
        out += struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return out


def jpeg_by_library(data, size):
    """libjpeg-turbo's pixels of a file that Pillow's own marker parser
    refuses, through Pillow's decoder of that library; None where it
    fails."""
    components = 3
    at = 2
    while at + 10 <= len(data):
        if data[at] == 0xFF and 0xC0 <= data[at + 1] <= 0xCF and data[at + 1] not in (0xC4, 0xC8, 0xCC):
            components = data[at + 9]
            break
        at += 1
    mode, raw = ("CMYK", "CMYK;I") if components == 4 else ("RGB", "RGB")
    try:
        image = Image.new(mode, size)
        decoder = Image._getdecoder(mode, "jpeg", (raw, ""))
        decoder.setimage(image.im)
        decoder.decode(data)
        decoder.cleanup()
    except Exception:  # noqa: BLE001 -- any failure of the library's
        return None
    return size, [a << 24 | r << 16 | g << 8 | b for (r, g, b, a) in image.convert("RGBA").getdata()]


def bmp_past_palette(data, size):
    """Of a BMP of 1, 4 or 8 bits, which pixels (in Pillow's order, top row
    first) index past the palette entries that lie between its header and
    its pixels, which doc/files.md says are opaque black."""
    header, offset = struct.unpack("<I", data[14:18])[0], struct.unpack("<I", data[10:14])[0]
    if header == 12:
        return set()
    bits, declared = struct.unpack("<H", data[28:30])[0], struct.unpack("<I", data[46:50])[0]
    if bits > 8 or struct.unpack("<I", data[30:34])[0] != 0:
        return set()
    entries = min(declared or (1 << bits), 1 << bits, max(0, (offset - 14 - header) // 4))
    width, height = size
    top_down = struct.unpack("<i", data[22:26])[0] < 0
    stride = (width * bits + 31) // 32 * 4
    out = set()
    for row in range(height):
        at = offset + row * stride
        y = row if top_down else height - 1 - row
        for x in range(width):
            byte = data[at + x * bits // 8] if at + x * bits // 8 < len(data) else 0
            index = (byte >> (8 - bits * (x % (8 // bits) + 1))) & ((1 << bits) - 1)
            if index >= entries:
                out.add(y * width + x)
    return out


def pillow_pixels(kind, data):
    """Pillow's ARGB words of the file, or None where it refuses it."""
    if kind == "png":
        data = png_as_documented(data)
    # A JPEG whose scan met a marker early is one that libjpeg-turbo gives
    # with the rest of the scan's blocks from zeros, as doc/files.md says
    # it is kept; Pillow shows it so only where it takes truncated files.
    ImageFile.LOAD_TRUNCATED_IMAGES = kind == "jpeg"
    try:
        with Image.open(io.BytesIO(data)) as image:
            image.load()
            if image.mode in ("I", "I;16", "I;16B"):
                return image.size, [0xFF000000 | (v >> 8) * 0x010101 for v in image.getdata()]
            if image.mode == "P" and kind == "gif":
                # An index past the table is opaque black, as doc/files.md says.
                palette = image.palette.tobytes() if image.palette else b""
                entries = len(palette) // 3
                rgba = image.convert("RGBA")
                trns = image.info.get("transparency")
                return image.size, [(0xFF000000 if i >= entries else (a << 24 | r << 16 | g << 8 | b)) if i != trns
                                    else (r << 16 | g << 8 | b)
                                    for i, (r, g, b, a) in zip(image.getdata(), rgba.getdata())]
            argb = [a << 24 | r << 16 | g << 8 | b for (r, g, b, a) in image.convert("RGBA").getdata()]
            if kind == "bmp":
                for i in bmp_past_palette(data, image.size):
                    argb[i] = 0xFF000000
            return image.size, argb
    except Exception:  # noqa: BLE001 -- any refusal of Pillow's
        return None
    finally:
        ImageFile.LOAD_TRUNCATED_IMAGES = False


# --------------------------------------------------------------- the run

PER_MODEL = 200


def decode_models(folder, names):
    """Each image's map, by the image's name, from the models that hold
    them, PER_MODEL a model."""
    out = tempfile.mkdtemp(prefix="pb-", dir=folder)
    subprocess.run(["protoc", "-I", PROTO, "--python_out=" + out, os.path.join(PROTO, "vaxo", "options.proto"),
                    os.path.join(PROTO, "vaxo", "protocol", "ui", "model3d.proto")], check=True)
    sys.path.insert(0, out)
    from vaxo.protocol.ui import model3d_pb2
    maps = {}
    for group in range(0, len(names), PER_MODEL):
        path = os.path.join(folder, "m%05d.fxobj" % group)
        if not os.path.exists(path):
            continue
        model = model3d_pb2.FxModel3D()
        with open(path, "rb") as f:
            model.ParseFromString(f.read())
        materials = {m.name: m for m in model.materials}
        for i, name in enumerate(names[group:group + PER_MODEL]):
            if "m%d" % i in materials:
                maps[name] = materials["m%d" % i].diffuse_map
    return maps


def main():
    vaxo, kind, work = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    rng = random.Random(70)
    cases = mutants(kind, FILES[kind](), rng)
    folder = os.path.join(work, kind)
    kind = kind.split("-")[0]
    os.makedirs(folder)
    for group in range(0, len(cases), PER_MODEL):
        mtl, obj = [], ["mtllib m%05d.mtl" % group, "v 0 0 0", "v 1 0 0", "v 0 1 0"]
        for i, (name, data, _) in enumerate(cases[group:group + PER_MODEL]):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            mtl.append("newmtl m%d\nmap_Kd %s" % (i, name))
            obj.append("usemtl m%d\nf 1 2 3" % i)
        with open(os.path.join(folder, "m%05d.mtl" % group), "w") as f:
            f.write("\n".join(mtl) + "\n")
        with open(os.path.join(folder, "m%05d.obj" % group), "w") as f:
            f.write("\n".join(obj) + "\n")
    p = subprocess.run([vaxo, "kinml", "compile-mesh", folder], capture_output=True, text=True, timeout=600)
    failures = []
    if p.returncode != 0:
        failures.append("compile-mesh exited %d: %s" % (p.returncode, p.stderr[-500:]))
    warnings = {}
    for line in p.stderr.splitlines():
        found = re.fullmatch(r"\[Warning\]: image file:(.*) not loaded: (.*)", line)
        if found is None:
            failures.append("stray stderr line %r" % line)
            continue
        warnings.setdefault(os.path.basename(found.group(1)), []).append(found.group(2))
    models = decode_models(folder, [n for n, _, _ in cases])
    counts = {"refused": 0, "accepted": 0}
    for name, data, role in cases:
        said = warnings.get(name)
        image = models.get(name)
        if image is None:
            failures.append("%s: not compiled" % name)
            continue
        whole = ends_whole(kind, data)
        if said is not None:
            counts["refused"] += 1
            reason = said[0]
            if len(said) != 1 or image.width != 0 or len(image.pixels_argb) != 0:
                failures.append("%s: %d warnings, %d x %d" % (name, len(said), image.width, image.height))
            if role == "whole":
                failures.append("%s: a valid file refused: %s" % (name, reason))
            elif role == "cut" and not whole and CUT not in reason:
                failures.append("%s: a cut file said %r" % (name, reason))
            elif (role == "changed" or (role == "cut" and whole)) and CUT in reason:
                failures.append("%s: a whole file (%s) said %r" % (name, role, reason))
            continue
        counts["accepted"] += 1
        expected = pillow_pixels(kind, data)
        if expected is None and kind == "jpeg":
            expected = jpeg_by_library(data, (image.width, image.height))
        pixels = [p & 0xFFFFFFFF for p in image.pixels_argb]
        if expected is None:
            failures.append("%s: accepted (%d x %d), Pillow refuses it" % (name, image.width, image.height))
            continue
        (width, height), argb = expected
        if (image.width, image.height) != (width, height) or pixels != argb:
            wrong = sum(1 for a, b in zip(pixels, argb) if a != b)
            failures.append("%s: %d x %d, %d of Pillow's %d x %d pixels differ" %
                            (name, image.width, image.height, wrong, width, height))
    for f in failures:
        print(f)
    print("%s: %d files, %d refused, %d accepted, %d failures" % (kind, len(cases), counts["refused"],
                                                                  counts["accepted"], len(failures)),
          file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
