#!/usr/bin/python3
"""`vaxo kinml compile-mesh` as a user runs it, through the launcher, checked
by Python alone: the .fxobj files are decoded by python3-protobuf from
proto/vaxo/protocol/ui/model3d.proto (compiled by protoc at run time), their
arrays are compared bit for bit with what a small reference reader here
derives from the OBJ text, and texture pixels with Pillow's RGBA. Files that
must survive a refused run are compared byte for byte.

Usage: compile_mesh_e2e.py <vaxo> <scenario> <work folder>
A scenario prints what failed and exits 1, or exits 0.
"""

import base64
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROTO = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "..", "proto"))
SAMPLE = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "..", "examples", "meshes"))

sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "support")))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "importers")))
import hostile_images  # noqa: E402
import interrupts  # noqa: E402

VAXO = None
WORK = None
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def run(*args, timeout=60, cwd=None):
    p = subprocess.run([VAXO] + list(args), capture_output=True, text=True, timeout=timeout, cwd=cwd)
    return p.returncode, p.stdout, p.stderr


_pb = None


def model_pb2():
    global _pb
    if _pb is None:
        out = tempfile.mkdtemp(prefix="fxobj-pb-", dir=WORK)
        subprocess.run(["protoc", "-I", PROTO, "--python_out=" + out,
                        os.path.join(PROTO, "vaxo", "options.proto"),
                        os.path.join(PROTO, "vaxo", "protocol", "ui", "model3d.proto")], check=True)
        sys.path.insert(0, out)
        from vaxo.protocol.ui import model3d_pb2
        _pb = model3d_pb2
    return _pb


def decode(path):
    model = model_pb2().FxModel3D()
    with open(path, "rb") as f:
        data = f.read()
    model.ParseFromString(data)
    return model, data


def f32(x):
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def reference(obj_text):
    """Meshes of a simple OBJ file (v, vt, f with v or v/vt, g): per mesh its
    points, texture coordinates (v flipped) and faces, indices in order of
    first use, as the compiled model must hold them."""
    points, tex = [], []
    meshes, order = {}, []
    group = "default"
    faces = []

    def close():
        nonlocal faces
        if not faces:
            return
        pmap, tmap, mp, mt, mf = {}, {}, [], [], []
        for tri in faces:
            for (p, t) in tri:
                if p not in pmap:
                    pmap[p] = len(mp) // 3
                    mp.extend(points[3 * p:3 * p + 3])
                if t not in tmap:
                    tmap[t] = len(mt) // 2
                    mt.extend(tex[2 * t:2 * t + 2] if t >= 0 else [0.0, 0.0])
                mf.extend([pmap[p], tmap[t]])
        name = group
        k = 2
        while name in meshes:
            name = "%s (%d)" % (group, k)
            k += 1
        meshes[name] = (mp, mt, mf)
        order.append(name)
        faces = []

    for line in obj_text.splitlines():
        line = line.strip()
        words = line.split()
        if not words:
            continue
        if words[0] == "v":
            points.extend(f32(w) for w in words[1:4])
        elif words[0] == "vt":
            tex.extend([f32(words[1]), f32(1.0 - f32(words[2]))])
        elif line.startswith("g"):
            close()
            group = line[1:].strip() or "default"
        elif words[0] == "f":
            corners = []
            for w in words[1:]:
                parts = w.split("/")
                corners.append((int(parts[0]) - 1, int(parts[1]) - 1 if len(parts) > 1 and parts[1] else -1))
            if any(t < 0 for _, t in corners):
                corners = [(p, -1) for p, _ in corners]
            for k in range(1, len(corners) - 1):
                faces.append([corners[0], corners[k], corners[k + 1]])
    close()
    return order, meshes


def floats_equal(a, b):
    return len(a) == len(b) and all(struct.pack("<f", x) == struct.pack("<f", y) for x, y in zip(a, b))


ROBOT_OBJ = """mtllib robot.mtl
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0.5 0.5 1.25
vt 0 0
vt 1 0
vt 1 1
vt 0.25 0.75
g base
usemtl painted
f 1/1 2/2 3/3 4/4
g top
f 1/1 2/2 5/4
f 2 3 5
"""

ROBOT_MTL = """newmtl painted
Kd 0.5 0.5 0.5
Ks 0.2 0.4 0.6
Ns 10
map_Kd tex.png
"""


def write(path, text, mode="w"):
    with open(path, mode) as f:
        f.write(text)


def png(path):
    from PIL import Image
    im = Image.new("RGBA", (3, 2))
    pixels = [(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0), (10, 20, 30, 40), (255, 255, 255, 255), (0, 0, 0, 255)]
    im.putdata(pixels)
    im.save(path)
    return [(a << 24 | r << 16 | g << 8 | b) - (1 << 32 if a >= 128 else 0) for (r, g, b, a) in pixels]


def finished_lines(out):
    return re.findall(r"^finished (.*) in \d+ms$", out, re.M)


def scenario_compile():
    d = os.path.join(WORK, "meshes")
    os.makedirs(os.path.join(d, "sub"))
    write(os.path.join(d, "robot.obj"), ROBOT_OBJ)
    write(os.path.join(d, "robot.mtl"), ROBOT_MTL)
    argb = png(os.path.join(d, "tex.png"))
    write(os.path.join(d, "robot.OBJ"), ROBOT_OBJ)
    write(os.path.join(d, "robot.obj.bak"), ROBOT_OBJ)
    write(os.path.join(d, "a.obj.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    write(os.path.join(d, "empty.obj"), "# nothing\n")
    write(os.path.join(d, "sub", "x.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    os.symlink("robot.obj", os.path.join(d, "link.obj"))
    os.symlink("gone.obj", os.path.join(d, "dangling.obj"))
    write(os.path.join(d, "other.fxobj"), "keep")

    code, out, err = run("kinml", "compile-mesh", d)
    check(code == 0, "compile: exit %d, stderr %r" % (code, err))
    made = sorted(os.path.basename(p) for p in finished_lines(out))
    check(made == ["a.fxobj.fxobj", "empty.fxobj", "link.fxobj", "robot.fxobj"], "compile: finished %r" % made)
    check(not os.path.exists(os.path.join(d, "sub", "x.fxobj")), "compile: descended into sub")
    check(open(os.path.join(d, "other.fxobj")).read() == "keep", "compile: an unrelated .fxobj changed")
    check(os.path.getsize(os.path.join(d, "empty.fxobj")) == 0, "compile: an empty model is not 0 bytes")
    check(not [f for f in os.listdir(d) if ".fxobj." in f and not f.endswith(".fxobj")], "compile: temporary files left")

    model, data = decode(os.path.join(d, "robot.fxobj"))
    check(open(os.path.join(d, "link.fxobj"), "rb").read() == data, "compile: the link's output differs")
    order, meshes = reference(ROBOT_OBJ)
    views = {v.name: v for v in model.mesh_views}
    check(sorted(views) == sorted(order), "compile: mesh views %r, expected %r" % (sorted(views), order))
    for name in order:
        if name not in views:
            continue
        mp, mt, mf = meshes[name]
        mesh = views[name].mesh
        check(mesh.vertex_format == 1, "compile: %s vertex format %d" % (name, mesh.vertex_format))
        check(floats_equal(mesh.points, mp), "compile: %s points %r, expected %r" % (name, list(mesh.points), mp))
        check(floats_equal(mesh.tex_coords, mt), "compile: %s texture coordinates %r, expected %r"
              % (name, list(mesh.tex_coords), mt))
        check(list(mesh.faces) == mf, "compile: %s faces %r, expected %r" % (name, list(mesh.faces), mf))
        check(list(mesh.face_smoothing_groups) == [0] * (len(mf) // 6), "compile: %s smoothing" % name)
        check(len(mesh.normals) == 0, "compile: normals written")
        check(views[name].material_name == "painted", "compile: %s material %r" % (name, views[name].material_name))
    materials = {m.name: m for m in model.materials}
    check(list(materials) == ["painted"], "compile: materials %r" % list(materials))
    m = materials.get("painted")
    if m is not None:
        check(m.diffuse_color & 0xFFFFFFFF == 0xFF808080, "compile: diffuse %08x" % (m.diffuse_color & 0xFFFFFFFF))
        check(m.specular_color & 0xFFFFFFFF == 0xFF336699, "compile: specular %08x" % (m.specular_color & 0xFFFFFFFF))
        check(m.specular_power == 10.0, "compile: power %r" % m.specular_power)
        check(m.diffuse_map.width == 3 and m.diffuse_map.height == 2, "compile: image size")
        check(list(m.diffuse_map.pixels_argb) == argb, "compile: pixels %r, expected %r"
              % (list(m.diffuse_map.pixels_argb), argb))
        check(not m.HasField("bump_map") and not m.HasField("self_illumination_map"), "compile: extra images")
    # Google's protobuf writes the same bytes back except for field order:
    # the same message after a round trip.
    again = model_pb2().FxModel3D()
    again.ParseFromString(model.SerializeToString())
    check(again == model, "compile: Google's round trip differs")


def scenario_failures():
    d = os.path.join(WORK, "mixed")
    os.makedirs(d)
    write(os.path.join(d, "a.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    write(os.path.join(d, "b.obj"), "v 0 0 nan\nf 1 2 3\n")
    write(os.path.join(d, "c.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 3 2 1\n")
    write(os.path.join(d, "b.fxobj"), "earlier")
    code, out, err = run("kinml", "compile-mesh", d)
    check(code == 1, "failures: exit %d" % code)
    check(len(finished_lines(out)) == 2, "failures: finished lines %r" % out)
    failed = re.findall(r"^failed to convert (.*?\.obj): .+$", err, re.M)
    check(failed == [os.path.join(d, "b.obj")], "failures: failure lines %r" % err)
    check(open(os.path.join(d, "b.fxobj")).read() == "earlier", "failures: the earlier output of b changed")


def scenario_hostile():
    # Names that lead to FIFOs, a device or nowhere are reported, never
    # waited on, and the model still compiles; a library beside the folder
    # is read, and a leading "/" stays in the folder.
    d = os.path.join(WORK, "inside")
    os.makedirs(d)
    write(os.path.join(WORK, "outside.mtl"), "newmtl outside\nKd 0 1 0\n")
    os.mkfifo(os.path.join(d, "pipe.mtl"))
    os.mkfifo(os.path.join(d, "pipe.png"))
    zero = os.path.relpath("/dev/zero", d)
    write(os.path.join(d, "m.mtl"), "newmtl local\nmap_Kd /etc/passwd\nbump ../missing.png\nmap_Ks pipe.png\n"
          "newmtl device\nmap_Kd %s\n" % zero)
    write(os.path.join(d, "h.obj"), "mtllib ../outside.mtl pipe.mtl %s m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
          "usemtl outside\nf 1 2 3\nusemtl local\nf 3 2 1\nusemtl device\nf 1 3 2\n" % zero)
    try:
        code, out, err = run("kinml", "compile-mesh", d, timeout=20)
    except subprocess.TimeoutExpired:
        check(False, "hostile: the command hung")
        return
    check(code == 0, "hostile: exit %d, %r" % (code, err))
    for name in ("pipe.mtl", "pipe.png", zero, "missing.png", d + "//etc/passwd (No such file"):
        check(name in err, "hostile: no warning naming %s: %r" % (name, err))
    check("outside.mtl" not in err, "hostile: the library beside the folder was not read: %r" % err)
    model, _ = decode(os.path.join(d, "h.fxobj"))
    materials = {m.name: m for m in model.materials}
    check(sorted(materials) == ["device", "local", "outside"], "hostile: materials %r" % sorted(materials))
    if "outside" in materials:
        check(materials["outside"].diffuse_color & 0xFFFFFFFF == 0xFF00FF00, "hostile: the outside colour")
    for m in model.materials:
        for image in (m.diffuse_map, m.bump_map, m.specular_map):
            check(image.width == 0 and len(image.pixels_argb) == 0, "hostile: an image was read")


def scenario_layouts():
    """The sample mesh compiles to the same bytes, without a word on stderr,
    wherever its library and texture lie, as long as the names lead there."""
    obj = open(os.path.join(SAMPLE, "base.obj")).read()
    mtl = open(os.path.join(SAMPLE, "base.mtl")).read()
    with open(os.path.join(SAMPLE, "base.png"), "rb") as f:
        png_bytes = f.read()

    def renamed(text, old, new):
        check(old in text, "layouts: the sample has no line %r" % old)
        return text.replace(old, new)

    # Each layout: its mesh folder and its files, relative to its own root.
    layouts = [
        ("own-folder", "meshes", {"meshes/base.obj": obj, "meshes/base.mtl": mtl, "meshes/base.png": png_bytes}),
        ("shared-textures", "meshes", {
            "meshes/base.obj": obj,
            "meshes/base.mtl": renamed(mtl, "map_Kd base.png", "map_Kd ../materials/textures/base.png"),
            "materials/textures/base.png": png_bytes}),
        ("library-elsewhere", "meshes", {
            "meshes/base.obj": renamed(obj, "mtllib base.mtl", "mtllib ../mtl/base.mtl"),
            "mtl/base.mtl": mtl, "meshes/base.png": png_bytes}),
        ("leading-slash", "meshes", {
            "meshes/base.obj": renamed(obj, "mtllib base.mtl", "mtllib /base.mtl"),
            "meshes/base.mtl": renamed(mtl, "map_Kd base.png", "map_Kd /base.png"), "meshes/base.png": png_bytes}),
    ]
    first = None
    for name, meshes, files in layouts:
        root = os.path.join(WORK, name)
        for path, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            write(os.path.join(root, path), content, "wb" if isinstance(content, bytes) else "w")
        code, out, err = run("kinml", "compile-mesh", os.path.join(root, meshes))
        check(code == 0 and err == "", "layouts: %s gave %d %r" % (name, code, err))
        output = os.path.join(root, meshes, "base.fxobj")
        check(finished_lines(out) == [output], "layouts: %s: %r" % (name, out))
        if not os.path.exists(output):
            continue
        with open(output, "rb") as f:
            data = f.read()
        if first is None:
            first = data
            # The bytes compared are those of a model with its texture.
            from PIL import Image
            rgba = list(Image.open(os.path.join(SAMPLE, "base.png")).convert("RGBA").getdata())
            argb = [(a << 24 | r << 16 | g << 8 | b) - (1 << 32 if a >= 128 else 0) for (r, g, b, a) in rgba]
            model, _ = decode(output)
            maps = [m.diffuse_map for m in model.materials if m.name == "painted"]
            check(len(maps) == 1 and list(maps[0].pixels_argb) == argb, "layouts: the texture is not in the model")
        else:
            check(data == first, "layouts: %s compiles to other bytes than %s" % (name, layouts[0][0]))


def scenario_named_output():
    """An OBJ whose library or texture is its own output's name: refused
    before anything is written, the named file kept as it was."""
    d = os.path.join(WORK, "named")
    os.makedirs(d)
    with open(os.path.join(SAMPLE, "base.png"), "rb") as f:
        png_bytes = f.read()
    geometry = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\nf 1/1 2/2 3/3\n"
    library = "newmtl m\nKd 1 0 0\n"
    kept = {"a.fxobj": library.encode(), "b.fxobj": png_bytes, "c.fxobj": png_bytes}
    write(os.path.join(d, "a.obj"), "mtllib a.fxobj\n" + geometry)
    write(os.path.join(d, "b.obj"), "mtllib b.mtl\n" + geometry)
    write(os.path.join(d, "b.mtl"), "newmtl m\nmap_Kd b.fxobj\n")
    write(os.path.join(d, "c.obj"), "mtllib c.mtl\n" + geometry)
    write(os.path.join(d, "c.mtl"), "newmtl m\nbump ../named/c.fxobj\n")
    # Another model reads those files too: they are refused all the same, and its own output is written.
    write(os.path.join(d, "d.obj"), "mtllib a.fxobj b.mtl\n" + geometry)
    for name, content in kept.items():
        write(os.path.join(d, name), content, "wb")
    code, out, err = run("kinml", "compile-mesh", ".", cwd=d)
    check(code == 1, "named output: exit %d" % code)
    expected = ["failed to convert ./%s.obj: Output file is the input file: ./%s.fxobj" % (n, n) for n in "abc"]
    check(err.splitlines() == expected + ["3 of 4 files failed to convert"], "named output: %r" % err)
    check(finished_lines(out) == ["./d.fxobj"], "named output: %r" % out)
    for name, content in kept.items():
        with open(os.path.join(d, name), "rb") as f:
            check(f.read() == content, "named output: %s changed" % name)
    check(not [f for f in os.listdir(d) if f.endswith(".tmp")], "named output: temporary files left")


def scenario_across_models():
    """Every output is checked against the files of every model of the run
    before the first is written: a model whose output another model reads
    (its library or its texture), in either name order, fails, that file
    kept byte for byte, and the other model compiles from it."""
    with open(os.path.join(SAMPLE, "base.png"), "rb") as f:
        png_bytes = f.read()
    geometry = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\nf 1/1 2/2 3/3\n"
    textured = "newmtl m\nmap_Kd %s\n"
    layouts = {
        # writer, reader, {file: content}, the reader's OBJ text
        "texture": ("a", "b", {"b.mtl": textured % "a.fxobj", "a.fxobj": png_bytes}, "mtllib b.mtl\n"),
        "reversed": ("z", "a", {"a.mtl": textured % "z.fxobj", "z.fxobj": png_bytes}, "mtllib a.mtl\n"),
        "library": ("a", "b", {"a.fxobj": b"newmtl m\nKd 0 1 0\n"}, "mtllib a.fxobj\n"),
    }

    def lay_out(d, writer, reader, files, reader_head, skipped=None):
        """Folder d with the two models and the files, but for `skipped`;
        the files as bytes."""
        os.makedirs(d)
        write(os.path.join(d, writer + ".obj"), geometry)
        write(os.path.join(d, reader + ".obj"), reader_head + geometry)
        files = {file: content if isinstance(content, bytes) else content.encode() for file, content in files.items()}
        for file, content in files.items():
            if file != skipped:
                write(os.path.join(d, file), content, "wb")
        return files

    for name, (writer, reader, files, reader_head) in layouts.items():
        d = os.path.join(WORK, "across-" + name)
        files = lay_out(d, writer, reader, files, reader_head)
        code, out, err = run("kinml", "compile-mesh", ".", cwd=d)
        check(code == 1, "%s: exit %d" % (name, code))
        check(err.splitlines() == ["failed to convert ./%s.obj: Output file is the input file: ./%s.fxobj" % (writer, writer),
                                   "1 of 2 files failed to convert"], "%s: %r" % (name, err))
        check(finished_lines(out) == ["./%s.fxobj" % reader], "%s: %r" % (name, out))
        for file, content in files.items():
            with open(os.path.join(d, file), "rb") as f:
                check(f.read() == content, "%s: %s changed" % (name, file))
        decode(os.path.join(d, reader + ".fxobj"))  # raises unless it is a model
        check(not [f for f in os.listdir(d) if "vaxo~" in f], "%s: left %s" % (name, os.listdir(d)))
    # The same where the writer's output is not made yet: it is an input by
    # its name. The first run refuses what the second refuses, and the
    # reader never reads an output of its own run back.
    for name, (writer, reader, files, reader_head) in layouts.items():
        d = os.path.join(WORK, "across-new-" + name)
        lay_out(d, writer, reader, files, reader_head, skipped=writer + ".fxobj")
        runs = []
        for attempt in ("first", "second"):
            code, out, err = run("kinml", "compile-mesh", ".", cwd=d)
            # The reader's warning of its missing file comes between.
            lines = err.splitlines()
            check(code == 1 and lines[:1] == [
                "failed to convert ./%s.obj: Output file is the input file: ./%s.fxobj" % (writer, writer)] and
                lines[-1:] == ["1 of 2 files failed to convert"], "new %s, %s run: %d %r" % (name, attempt, code, err))
            check(finished_lines(out) == ["./%s.fxobj" % reader], "new %s, %s run: %r" % (name, attempt, out))
            check(not os.path.exists(os.path.join(d, writer + ".fxobj")),
                  "new %s, %s run: the refused output was written" % (name, attempt))
            check("unknown image type" not in out + err, "new %s, %s run: an output read back: %r" % (name, attempt, out))
            decode(os.path.join(d, reader + ".fxobj"))
            runs.append((code, err))
        check(runs[0] == runs[1], "new %s: the runs differ: %r" % (name, runs))


USER = 4242  # not root: a user's run, whose reads and writes the modes decide


def as_user_limited(d):
    """The argument list prefix and preexec of a run as a user meets it:
    not root (where the test is), umask 077, 1024 descriptors."""
    prefix = []
    if os.geteuid() == 0:
        prefix = ["/usr/bin/setpriv", "--reuid=%d" % USER, "--regid=%d" % USER, "--clear-groups"]
        for at, dirs, files in os.walk(d):
            for entry in [at] + [os.path.join(at, n) for n in dirs + files]:
                os.lchown(entry, USER, USER)
        at = os.path.dirname(d)
        while at != "/":
            os.chmod(at, stat_mode(at) | 0o111)
            at = os.path.dirname(at)

    def limits():
        os.umask(0o077)
        resource.setrlimit(resource.RLIMIT_NOFILE, (1024, 1024))
    return prefix, limits


def stat_mode(path):
    return os.stat(path).st_mode & 0o7777


# How a name leads to its target, built in the models' folder d: each shape
# makes the entry `name` (relative to d) lead to `target` (a name in d that
# nothing stands at yet) and returns the name to write in the file that
# names it.
def shape_direct(d, name, target):
    os.symlink(target, os.path.join(d, name))
    return name


def shape_absolute(d, name, target):
    os.symlink(os.path.join(d, target), os.path.join(d, name))
    return name


def shape_chained(d, name, target):
    os.symlink(".hop1", os.path.join(d, name))
    os.symlink(".hop2", os.path.join(d, ".hop1"))
    os.symlink(target, os.path.join(d, ".hop2"))
    return name


def shape_relative_up(d, name, target):
    os.makedirs(os.path.join(d, "sub"))
    os.symlink("sub/up", os.path.join(d, name))
    os.symlink("../" + target, os.path.join(d, "sub", "up"))
    return name


def shape_linked_folder(d, name, target):
    os.symlink(".", os.path.join(d, "here"))
    os.symlink("here/" + target, os.path.join(d, name))
    return name


def shape_linked_folder_away(d, name, target):
    os.symlink("..", os.path.join(d, "above"))
    os.symlink("above/%s/%s" % (os.path.basename(d), target), os.path.join(d, name))
    return name


def shape_mixed(d, name, target):
    os.symlink(".", os.path.join(d, "here"))
    os.symlink(os.path.join(d, ".m1"), os.path.join(d, name))
    os.symlink("here/.m2", os.path.join(d, ".m1"))
    os.symlink("./" + target, os.path.join(d, ".m2"))
    return name


def shape_named_through_folders(d, name, target):
    # No link at the name itself: its folders are links, one after another.
    os.symlink("f2", os.path.join(d, "f1"))
    os.symlink(".", os.path.join(d, "f2"))
    return "f1/" + target


LINK_SHAPES = {"direct": shape_direct, "absolute": shape_absolute, "chained": shape_chained,
               "relative-up": shape_relative_up, "linked-folder": shape_linked_folder,
               "linked-folder-away": shape_linked_folder_away, "mixed": shape_mixed,
               "named-through-folders": shape_named_through_folders}


def scenario_dangling_links():
    """Every kind of name a model reads (its textures, bump map, library),
    a model's own name, and an output, made by each shape of links to lead
    to another model's output (or input) that nothing stands at yet, and
    run twice as a user: the model whose output would be read back is
    refused in both runs alike, its output never written, so that nothing
    a run writes is read by it or by the next."""
    geometry = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\nf 1/1 2/2 3/3\n"
    kinds = ["map_Kd", "map_Ks", "bump", "mtllib", "model", "output"]
    refusal = "failed to convert ./b.obj: Output file is the input file: ./b.fxobj"
    for kind in kinds:
        for shape_name, shape in LINK_SHAPES.items():
            if kind == "model" and shape_name == "named-through-folders":
                continue  # a model is an entry of the folder itself
            case = "%s x %s" % (kind, shape_name)
            d = os.path.join(WORK, "dangling", kind, shape_name)
            os.makedirs(d)
            # b writes b.fxobj; c reads what the name leads to.
            write(os.path.join(d, "b.obj"), geometry)
            target = "t.png" if kind == "output" else "b.fxobj"
            models = 2
            if kind in ("map_Kd", "map_Ks", "bump"):
                named = shape(d, "t.png", target)
                write(os.path.join(d, "c.obj"), "mtllib c.mtl\n" + geometry)
                write(os.path.join(d, "c.mtl"), "newmtl m\n%s %s\n" % (kind, named))
            elif kind == "mtllib":
                named = shape(d, "lib.mtl", target)
                write(os.path.join(d, "c.obj"), "mtllib %s\n" % named + geometry)
            elif kind == "model":
                shape(d, "c.obj", target)
                models = 1
            else:
                # b's output leads to the texture c reads, not made yet.
                named = shape(d, "b.fxobj", target)
                if not os.path.lexists(os.path.join(d, "b.fxobj")):
                    os.symlink(named, os.path.join(d, "b.fxobj"))
                write(os.path.join(d, "c.obj"), "mtllib c.mtl\n" + geometry)
                write(os.path.join(d, "c.mtl"), "newmtl m\nmap_Kd t.png\n")
            prefix, limits = as_user_limited(d)
            runs = []
            for attempt in ("first", "second"):
                p = subprocess.run(prefix + [VAXO, "kinml", "compile-mesh", "."], capture_output=True, text=True,
                                   timeout=60, cwd=d, preexec_fn=limits)
                lines = p.stderr.splitlines()
                check(p.returncode == 1 and lines[:1] == [refusal] and
                      lines[-1:] == ["1 of %d files failed to convert" % models],
                      "%s, %s run: %d %r" % (case, attempt, p.returncode, p.stderr))
                check(not os.path.lexists(os.path.join(d, target)),
                      "%s, %s run: %s was written" % (case, attempt, target))
                if models == 2:
                    check(finished_lines(p.stdout) == ["./c.fxobj"], "%s, %s run: %r" % (case, attempt, p.stdout))
                    decode(os.path.join(d, "c.fxobj"))
                check("unknown image type" not in p.stdout + p.stderr,
                      "%s, %s run: an output read back: %r" % (case, attempt, p.stdout + p.stderr))
                runs.append((p.returncode, p.stderr))
            check(runs[0] == runs[1], "%s: the runs differ: %r" % (case, runs))
            check(not [f for f in os.listdir(d) if "vaxo~" in f], "%s: left %s" % (case, os.listdir(d)))
    # A name whose links loop leads nowhere: a texture and a library that
    # are not read, an output refused, each told, the same in both runs.
    d = os.path.join(WORK, "dangling", "loops")
    os.makedirs(d)
    os.symlink("loop2", os.path.join(d, "loop1"))
    os.symlink("loop1", os.path.join(d, "loop2"))
    write(os.path.join(d, "a.obj"), "mtllib a.mtl loop2\n" + geometry)
    write(os.path.join(d, "a.mtl"), "newmtl m\nmap_Kd loop1\n")
    write(os.path.join(d, "b.obj"), geometry)
    os.symlink("loop1", os.path.join(d, "b.fxobj"))
    prefix, limits = as_user_limited(d)
    runs = []
    for attempt in ("first", "second"):
        p = subprocess.run(prefix + [VAXO, "kinml", "compile-mesh", "."], capture_output=True, text=True,
                           timeout=60, cwd=d, preexec_fn=limits)
        lines = p.stderr.splitlines()
        check(p.returncode == 1 and
              "failed to convert ./b.obj: Could not write ./b.fxobj (Too many levels of symbolic links)" in lines and
              lines[-1:] == ["1 of 2 files failed to convert"],
              "loops, %s run: %d %r" % (attempt, p.returncode, p.stderr))
        check(finished_lines(p.stdout) == ["./a.fxobj"], "loops, %s run: %r" % (attempt, p.stdout))
        runs.append((p.returncode, p.stderr))
    check(runs[0] == runs[1], "loops: the runs differ: %r" % (runs,))


def scenario_safety():
    """A library that carries the name of a killed run's partial output is
    read and kept, and an interrupt while a model is written removes the
    unfinished file and ends the command by the signal."""
    d = os.path.join(WORK, "safety")
    os.makedirs(d)
    library = b"newmtl m\nKd 1 0 0\n"
    salvaged = ".a.fxobj.vaxo~abc123.tmp"
    write(os.path.join(d, salvaged), library, "wb")
    write(os.path.join(d, "a.obj"), "mtllib %s\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n" % salvaged)
    code, out, err = run("kinml", "compile-mesh", ".", cwd=d)
    check(code == 0 and err == "", "salvaged library: %d %r" % (code, err))
    with open(os.path.join(d, salvaged), "rb") as f:
        check(f.read() == library, "the library named like a leftover is gone or changed")
    os.remove(os.path.join(d, salvaged))
    os.remove(os.path.join(d, "a.obj"))
    # A model whose write takes several pieces: the write seam stops the
    # command after the first, and the signal lands inside the write.
    n = 300
    lines = ["v %d %d %d" % (i % n, i // n, (i * 7) % 13) for i in range(n * n)]
    lines += ["f %d %d %d" % (i + 1, i + 2, i + n + 1) for i in range(n * (n - 1) - 1)]
    write(os.path.join(d, "big.obj"), "\n".join(lines) + "\n")
    earlier = os.path.join(d, "big.fxobj")
    for sig in (signal.SIGINT, signal.SIGTERM):
        write(earlier, b"earlier output", "wb")
        caught, code, _ = interrupts.interrupt_while_writing([VAXO, "kinml", "compile-mesh", "."], sig, d, cwd=d)
        check(caught, "%s: the unfinished model was never seen" % sig.name)
        check(code == -sig, "%s: exit %s" % (sig.name, code))
        with open(earlier, "rb") as f:
            check(f.read() == b"earlier output", "%s: the earlier output changed" % sig.name)
        check(not [f for f in os.listdir(d) if "vaxo~" in f], "%s: left %s" % (sig.name, os.listdir(d)))


def scenario_same_output():
    """Two OBJ files whose names give one output: both refused, an earlier
    output of that name kept, the others compiled."""
    d = os.path.join(WORK, "same")
    os.makedirs(d)
    write(os.path.join(d, "a.obj.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    code, out, err = run("kinml", "compile-mesh", d)
    check(code == 0, "same output: the first model gave %d %r" % (code, err))
    with open(os.path.join(d, "a.fxobj.fxobj"), "rb") as f:
        first = f.read()
    write(os.path.join(d, "a.fxobj.obj"), "v 0 0 0\nv 2 0 0\nv 0 2 0\nf 1 2 3\n")
    for name in ("b.obj.obj.obj", "b.fxobj.obj.obj", "b.obj.fxobj.obj", "x.obj"):
        write(os.path.join(d, name), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 3 2 1\n")
    code, out, err = run("kinml", "compile-mesh", d)
    check(code == 1, "same output: exit %d" % code)
    p = lambda name: os.path.join(d, name)
    expected = [
        "Inputs %s and %s give the same output %s" % (p("a.fxobj.obj"), p("a.obj.obj"), p("a.fxobj.fxobj")),
        "Inputs %s and %s give the same output %s" % (p("b.fxobj.obj.obj"), p("b.obj.fxobj.obj"),
                                                      p("b.fxobj.fxobj.fxobj")),
        "Inputs %s and %s give the same output %s" % (p("b.fxobj.obj.obj"), p("b.obj.obj.obj"),
                                                      p("b.fxobj.fxobj.fxobj")),
        "5 of 6 files failed to convert"]
    check(err.splitlines() == expected, "same output: %r" % err)
    check(finished_lines(out) == [p("x.fxobj")], "same output: %r" % out)
    with open(p("a.fxobj.fxobj"), "rb") as f:
        check(f.read() == first, "same output: the first model was replaced")
    check(not os.path.exists(p("b.fxobj.fxobj.fxobj")), "same output: a refused model was written")
# 84 bytes whose last chunk declares 1,229,269,279 bytes of image data:
# the decoder reserved 2 GB for them before it found the file's end.
HOSTILE_PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddDIaAAAAH0lEQVR4DU6cUApHiRoKAAAADUkMwCAMwE5EqkJ5"
                               "SUQPAAAAnXRmGklFKR9JREFU")


def scenario_hostile_image():
    """An image whose PNG chunk declares more bytes than the file holds, its
    data corrupt before the file ends, is left out with one warning; the
    model compiles with its other image."""
    d = os.path.join(WORK, "textures")
    os.makedirs(d)
    write(os.path.join(d, "robot.obj"), ROBOT_OBJ)
    write(os.path.join(d, "robot.mtl"), "newmtl painted\nKd 0.5 0.5 0.5\nmap_Kd bad.png\nmap_Ks tex.png\n")
    write(os.path.join(d, "bad.png"), HOSTILE_PNG, "wb")
    argb = png(os.path.join(d, "tex.png"))
    code, out, err = run("kinml", "compile-mesh", d)
    check(code == 0, "hostile image: exit %d, %r" % (code, err))
    check(finished_lines(out) == [os.path.join(d, "robot.fxobj")], "hostile image: %r" % out)
    warning = r"\[Warning\]: image \S*bad\.png not loaded: its data is corrupt"
    check(len(err.splitlines()) == 1 and re.fullmatch(warning, err.rstrip("\n")), "hostile image: stderr %r" % err)
    check(open(os.path.join(d, "bad.png"), "rb").read() == HOSTILE_PNG, "hostile image: the image changed")
    if os.path.exists(os.path.join(d, "robot.fxobj")):
        model, _ = decode(os.path.join(d, "robot.fxobj"))
        m = {m.name: m for m in model.materials}.get("painted")
        check(m is not None and m.diffuse_map.width == 0 and len(m.diffuse_map.pixels_argb) == 0,
              "hostile image: the refused image has pixels")
        check(m is not None and m.specular_map.width == 3 and list(m.specular_map.pixels_argb) == argb,
              "hostile image: the other image is not whole")


def scenario_image_table():
    """Each image of the table is the diffuse map of a model of its own, all
    compiled in one run under 20 s of processor time: the valid ones hold
    Pillow's pixels (for a JPEG the pixels libjpeg-turbo gives, bit for
    bit), the others are empty with one warning naming why; every model
    compiles. The refusals of every reader's library are among them, each
    in the words that say why."""
    d = os.path.join(WORK, "table")
    os.makedirs(d)
    cases = hostile_images.cases() + hostile_images.refusals()
    for name, data, _ in cases:
        stem = name.replace(".", "-")
        write(os.path.join(d, name), data, "wb")
        write(os.path.join(d, stem + ".mtl"), "newmtl m\nmap_Kd %s\n" % name)
        write(os.path.join(d, stem + ".obj"), "mtllib %s.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n" % stem)
    status, _, err = compile_limited(d)
    check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "image table: status %#x, %r" % (status, err))
    warnings = {}
    for line in err.splitlines():
        found = re.fullmatch(r"\[Warning\]: image file:(.*) not loaded: (.*)", line)
        if check(found is not None, "image table: stray stderr line %r" % line):
            warnings.setdefault(os.path.basename(found.group(1)), []).append(found.group(2))
    for name, data, reason in cases:
        stem = name.replace(".", "-")
        check(warnings.get(name) == ([reason] if reason else None),
              "image table: %s warned %r, expected %r" % (name, warnings.get(name), reason))
        check(open(os.path.join(d, name), "rb").read() == data, "image table: %s changed" % name)
        if not check(os.path.exists(os.path.join(d, stem + ".fxobj")), "image table: %s not compiled" % name):
            continue
        model, _ = decode(os.path.join(d, stem + ".fxobj"))
        image = model.materials[0].diffuse_map
        pixels = [p & 0xFFFFFFFF for p in image.pixels_argb]
        if reason:
            check(image.width == 0 and image.height == 0 and not pixels, "image table: %s has pixels" % name)
        else:
            expected = hostile_images.pillow_argb(data)
            check(image.width == 24 and image.height == 16, "image table: %s is %d x %d" % (name, image.width,
                                                                                          image.height))
            wrong = sum(1 for a, b in zip(pixels, expected) if a != b)
            check(len(pixels) == len(expected) and wrong == 0,
                  "image table: %s: %d pixels, %d of Pillow's %d differ" % (name, len(pixels), wrong, len(expected)))


def compile_alone(d, name, data, stack_kb=0):
    """Compiles the model in folder d whose only map is the image `name`
    (bytes, or for a file of that many bytes with nothing in it, a number)
    in a run of its own under 20 s of processor time and, given stack_kb,
    that stack limit: the wait status, the resource usage and stderr."""
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        if isinstance(data, int):
            f.truncate(data)  # a sparse file: nothing stored, nothing to read
        else:
            f.write(data)
    write(os.path.join(d, "m.mtl"), "newmtl m\nmap_Kd %s\n" % name)
    write(os.path.join(d, "m.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n")
    return compile_limited(d, stack_kb)


def compile_limited(d, stack_kb=0):
    """Compiles the models of folder d in a run of its own under 20 s of
    processor time and, given stack_kb, that stack limit: the wait status,
    the resource usage and stderr."""
    def limits():
        resource.setrlimit(resource.RLIMIT_CPU, (20, 20))
        if stack_kb:
            resource.setrlimit(resource.RLIMIT_STACK, (stack_kb * 1024, stack_kb * 1024))
    with open(os.path.join(d, "out.txt"), "w+") as out, open(os.path.join(d, "err.txt"), "w+") as err:
        child = subprocess.Popen([VAXO, "kinml", "compile-mesh", d], stdout=out, stderr=err, preexec_fn=limits)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = 0  # reaped here
        err.seek(0)
        return status, usage, err.read()


def not_zlib_png():
    """8,257 bytes: a PNG that declares 8192 x 8192 one-bit gray pixels,
    whose 8,200 bytes of image data are as many as zlib at its best needs
    for them, but no zlib stream: refused once room is made for the pixels."""
    ihdr = struct.pack(">IIBBBBB", 8192, 8192, 1, 0, 0, 0, 0)
    chunk = hostile_images.png_chunk
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", bytes(8200)) + chunk(b"IEND", b"")


def cut_gif():
    """26 KB: a GIF whose frame of 8192 x 8192 pixels has as many bytes of
    data as 12-bit codes need for them, but ends at once: a clear code, then
    the end code (minimum code size 2)."""
    screen = b"GIF89a" + struct.pack("<HHBBB", 8192, 8192, 0x80, 0, 0) + b"\x10\x20\x30\xf0\xe0\xd0"
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, 8192, 8192, 0) + b"\x02"
    return screen + frame + hostile_images.gif_blocks(b"\x2c" + bytes(25999)) + b"\x3b"


def shared_model(d, names, count):
    """A model in folder d of `count` materials, material i's diffuse map
    names[i % len(names)], one triangle each."""
    write(os.path.join(d, "m.mtl"), "".join("newmtl m%d\nmap_Kd %s\n" % (i, names[i % len(names)])
                                            for i in range(count)))
    write(os.path.join(d, "m.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
          + "".join("usemtl m%d\nf 1 2 3\n" % i for i in range(count)))


def scenario_shared_refusals():
    """A refused image named by many materials of one model, by one name or
    through links and other spellings, each compiled under 20 s of processor
    time: the model compiles, every material's map is empty, and the file
    is read once: one warning, naming it as the first material does, and
    about the page faults of the run of one material (every reading makes
    room for 256 MiB of pixels before it fails)."""
    cases = [
        ("not-zlib", not_zlib_png(), ["bad.png"], 300),
        ("cut-gif", cut_gif(), ["cut.gif"], 100),
        ("linked", not_zlib_png(), ["bad.png", "hard.png", "soft.png", "./bad.png", "../maps/bad.png"], 300),
    ]
    for what, data, names, count in cases:
        faults = {}
        for n in (1, count):
            d = os.path.join(WORK, "shared", what, str(n), "maps")
            os.makedirs(d)
            write(os.path.join(d, names[0]), data, "wb")
            if what == "linked":
                os.link(os.path.join(d, "bad.png"), os.path.join(d, "hard.png"))
                os.symlink("bad.png", os.path.join(d, "soft.png"))
            shared_model(d, names, n)
            status, usage, text = compile_limited(d)
            if not check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0,
                         "shared refusals: %s x %d ended with status %#x, %r" % (what, n, status, text[-300:])):
                break
            faults[n] = usage.ru_minflt
            warning = r"\[Warning\]: image file:%s not loaded: [^\n]+\n" % re.escape(os.path.join(d, names[0]))
            check(re.fullmatch(warning, text) is not None,
                  "shared refusals: %s x %d warned %d lines: %r" % (what, n, text.count("\n"), text[:300]))
            check(open(os.path.join(d, names[0]), "rb").read() == data, "shared refusals: %s changed" % what)
            model, _ = decode(os.path.join(d, "m.fxobj"))
            check(sorted(m.name for m in model.materials) == sorted("m%d" % i for i in range(n)) and all(
                m.HasField("diffuse_map") and m.diffuse_map.width == 0 and not m.diffuse_map.pixels_argb
                for m in model.materials), "shared refusals: %s x %d: the maps are not all empty" % (what, n))
        if len(faults) == 2:
            check(faults[count] < 2 * faults[1], "shared refusals: %s: %d page faults for %d materials, %d for one" %
                  (what, faults[count], count, faults[1]))


def scenario_shared_texture():
    """One valid PNG of 4096 x 4096 pixels, the diffuse map of four
    materials of one model (by its name twice, a hard link and a symbolic
    link), compiled under 20 s of processor time: each material holds
    Pillow's pixels; with VAXO_TEST_PEAK_MB set, the run's peak resident
    size stays below it (the 64 MiB of pixels held once, not four times)."""
    from PIL import Image
    peak_mb = int(os.environ.get("VAXO_TEST_PEAK_MB", "0"))
    side = 4096
    gradient = Image.linear_gradient("L").resize((side, side))
    picture = Image.merge("RGBA", (gradient, gradient.rotate(90), gradient.transpose(Image.Transpose.FLIP_LEFT_RIGHT),
                                   gradient.rotate(180)))
    d = os.path.join(WORK, "shared-texture")
    os.makedirs(d)
    picture.save(os.path.join(d, "tex.png"))
    os.link(os.path.join(d, "tex.png"), os.path.join(d, "hard.png"))
    os.symlink("tex.png", os.path.join(d, "soft.png"))
    shared_model(d, ["tex.png", "tex.png", "hard.png", "soft.png"], 4)
    status, usage, text = compile_limited(d)
    if not check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 and text == "",
                 "shared texture: ended with status %#x, %r" % (status, text)):
        return
    if peak_mb:
        check(usage.ru_maxrss < peak_mb * 1024, "shared texture: peaked at %d KB" % usage.ru_maxrss)
    with Image.open(os.path.join(d, "tex.png")) as decoded:
        expected = decoded.convert("RGBA").tobytes("raw", "BGRA")
    model, data = decode(os.path.join(d, "m.fxobj"))
    check(sorted(m.name for m in model.materials) == ["m0", "m1", "m2", "m3"] and all(
        (m.diffuse_map.width, m.diffuse_map.height) == (side, side) for m in model.materials),
        "shared texture: the materials are not four of 4096 x 4096 pixels")
    # Each image's fields, then its pixels: width and height 4096, both
    # flags false, 2^26 bytes of pixels.
    head = b"\x08\x80\x20\x10\x80\x20\x18\x00\x20\x00\x2a\x80\x80\x80\x20"
    at, found = 0, 0
    while True:
        at = data.find(head, at)
        if at < 0:
            break
        found += 1
        check(data[at + len(head):at + len(head) + len(expected)] == expected,
              "shared texture: image %d is not Pillow's pixels" % found)
        at += len(head) + len(expected)
    check(found == 4, "shared texture: %d images of 4096 x 4096 pixels, not 4" % found)


def scenario_costly_images():
    """Images that cost far more to decode than their bytes hold, each the
    map of a model of its own, compiled in a run of its own under a limit
    of 20 s of processor time: the refused ones have their warning, the
    others (and the valid control of each kind) Pillow's pixels. With
    VAXO_TEST_PEAK_MB set, each run's peak resident size stays below it."""
    peak_mb = int(os.environ.get("VAXO_TEST_PEAK_MB", "0"))
    for name, data, reason in hostile_images.costly():
        d = os.path.join(WORK, "costly", name)
        status, usage, text = compile_alone(d, name, data)
        if not check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0,
                     "costly images: %s ended with status %#x, %r" % (name, status, text)):
            continue
        if peak_mb:
            check(usage.ru_maxrss < peak_mb * 1024, "costly images: %s peaked at %d KB" % (name, usage.ru_maxrss))
        expected = "[Warning]: image file:%s not loaded: %s\n" % (os.path.join(d, name), reason) if reason else ""
        check(text == expected, "costly images: %s warned %r, expected %r" % (name, text, expected))
        model, _ = decode(os.path.join(d, "m.fxobj"))
        image = model.materials[0].diffuse_map
        pixels = [p & 0xFFFFFFFF for p in image.pixels_argb]
        if reason:
            check(image.width == 0 and not pixels, "costly images: %s has pixels" % name)
        else:
            check(pixels == hostile_images.pillow_argb(data), "costly images: %s is not Pillow's %d pixels" %
                  (name, len(hostile_images.pillow_argb(data))))


def scenario_large_texture():
    """One texture of 8192 x 8192 pixels, a PNG and a baseline JPEG of a
    gray picture that Pillow writes, each the map of a model compiled in a
    run of its own under a limit of 20 s of processor time: the .fxobj
    holds Pillow's pixels, compared a band of rows at a time; with
    VAXO_TEST_PEAK_MB set, each run's peak resident size stays below it
    (the 256 MiB of pixels once, and what the decoder and the file need
    beside them)."""
    import resource
    from PIL import Image
    peak_mb = int(os.environ.get("VAXO_TEST_PEAK_MB", "0"))
    side = 8192
    picture = Image.linear_gradient("L").resize((side, side))
    picture.paste(Image.linear_gradient("L").rotate(90).resize((side // 2, side // 2)), (side // 4, side // 4))
    for name, options in (("large.png", {}), ("large.jpg", {"quality": 80})):
        d = os.path.join(WORK, "large", name)
        os.makedirs(d)
        picture.save(os.path.join(d, name), **options)
        write(os.path.join(d, "m.mtl"), "newmtl m\nmap_Kd %s\n" % name)
        write(os.path.join(d, "m.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n")
        with open(os.path.join(d, "err.txt"), "w+") as err:
            child = subprocess.Popen([VAXO, "kinml", "compile-mesh", d], stdout=subprocess.DEVNULL, stderr=err,
                                     preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CPU, (20, 20)))
            _, status, usage = os.wait4(child.pid, 0)
            child.returncode = 0  # reaped here
            err.seek(0)
            text = err.read()
        if not check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 and text == "",
                     "large texture: %s ended with status %#x, %r" % (name, status, text)):
            continue
        if peak_mb:
            check(usage.ru_maxrss < peak_mb * 1024, "large texture: %s peaked at %d KB" % (name, usage.ru_maxrss))
        with Image.open(os.path.join(d, name)) as decoded:
            decoded.load()
            # The image's fields, then its pixels: width and height 8192,
            # both flags false, 2^28 bytes of pixels.
            head = b"\x08\x80\x40\x10\x80\x40\x18\x00\x20\x00\x2a\x80\x80\x80\x80\x01"
            with open(os.path.join(d, "m.fxobj"), "rb") as f:
                start = f.read(64).find(head)
                if not check(start > 0, "large texture: %s: no image of 8192 x 8192 pixels" % name):
                    continue
                f.seek(start + len(head))
                band = 512
                for y in range(0, side, band):
                    expected = decoded.crop((0, y, side, y + band)).convert("RGBA").tobytes("raw", "BGRA")
                    if not check(f.read(len(expected)) == expected,
                                 "large texture: %s: rows %d to %d are not Pillow's" % (name, y, y + band)):
                        break
        decode(os.path.join(d, "m.fxobj"))  # raises unless it is a model
        shutil.rmtree(d)


# The JPEG kinds of 8192 x 8192 pixels that libjpeg-turbo decodes at
# different costs, written by its own encoder (jpeg_kinds_writer.c), with the
# number of files of one model, each the map of a material of its own, by the
# row of doc/files.md's table that gives the peak resident size of the run
# that compiles it, as measured: the pixels' 256 MiB an image, and beside
# them the library's coefficients of the whole picture (128 bytes a block of
# every component) where it keeps them, for a file of several scans.
JPEG_KINDS = {
    "baseline 4:2:0, one scan": ("420", 1),
    "baseline 4:4:4, one scan": ("444", 1),
    "baseline CMYK, one scan": ("cmyk", 1),
    "baseline 4:4:4, one scan per component": ("444-scans", 1),
    "baseline CMYK, one scan per component": ("cmyk-scans", 1),
    "progressive 4:2:0": ("progressive-420", 1),
    "progressive 4:4:4": ("progressive-444", 1),
    "progressive CMYK": ("progressive-cmyk", 1),
    "four progressive CMYK files in one model": ("progressive-cmyk", 4),
}
FILES_DOC = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "..", "doc", "files.md"))


def documented_jpeg_peaks():
    """doc/files.md's table of JPEG peaks, (kind, files, MiB) for each row
    in the table's order, and the margin that the doc states beside it: how
    far a run's peak may lie from its figure, either way, as a fraction."""
    with open(FILES_DOC) as f:
        text = f.read()
    at = text.index("| 8192 x 8192 JPEG | peak |")
    words = r"holds each run's peak within (\d+) % of its figure, either way".replace(" ", r"\s+")
    margin = re.search(words, text[:at])
    table = text[at:]
    table = table[:table.index("\n\n")]
    peaks = []
    for row in re.findall(r"^ *\| ([^|]+?) \| ([\d.]+) (MiB|GiB) \|$", table, re.M):
        kind, files = JPEG_KINDS[row[0]]
        peaks.append((kind, files, float(row[1]) * (1024 if row[2] == "GiB" else 1)))
    return peaks, int(margin.group(1)) / 100


def scenario_jpeg_peaks():
    """Each JPEG kind of doc/files.md's table of peaks compiled in a run of
    its own under a limit of 20 s of processor time: no warning, and every
    material holds an image of 8192 x 8192 pixels; with VAXO_TEST_PEAKS
    set, the run's peak lies within the doc's margin of its figure."""
    writer = os.environ["VAXO_TEST_JPEG_KINDS"]
    check_peaks = bool(os.environ.get("VAXO_TEST_PEAKS"))
    side = 8192
    # The image's fields as the model holds them: width and height 8192,
    # both flags false, 2^28 bytes of pixels.
    head = b"\x08\x80\x40\x10\x80\x40\x18\x00\x20\x00\x2a\x80\x80\x80\x80\x01"
    peaks, margin = documented_jpeg_peaks()
    check(sorted((k, n) for k, n, _ in peaks) == sorted(JPEG_KINDS.values()),
          "jpeg peaks: doc/files.md's table has rows %s" % [(k, n) for k, n, _ in peaks])
    for kind, files, peak_mib in peaks:
        d = os.path.join(WORK, "jpeg-peaks", "%s-%d" % (kind, files))
        os.makedirs(d)
        names = ["%s-%d.jpg" % (kind, i) for i in range(files)]
        subprocess.run([writer, kind, str(side), os.path.join(d, names[0])], check=True)
        for name in names[1:]:
            shutil.copyfile(os.path.join(d, names[0]), os.path.join(d, name))
        write(os.path.join(d, "m.mtl"), "".join("newmtl m%d\nmap_Kd %s\n" % (i, n) for i, n in enumerate(names)))
        write(os.path.join(d, "m.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n" + "".join(
            "usemtl m%d\nf 1 2 3\n" % i for i in range(files)))
        status, usage, text = compile_limited(d)
        what = "jpeg peaks: %s, %d file(s)" % (kind, files)
        if check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 and text == "",
                 "%s: status %#x, %r" % (what, status, text)):
            measured = usage.ru_maxrss / 1024
            if check_peaks:
                check(abs(measured - peak_mib) <= peak_mib * margin,
                      "%s: peaked at %.0f MiB, doc/files.md says %.0f" % (what, measured, peak_mib))
            with open(os.path.join(d, "m.fxobj"), "rb") as f:
                model = f.read()
            check(model.count(head) == files and len(model) > files << 28,
                  "%s: the model does not hold %d images of 8192 x 8192 pixels" % (what, files))
            print("%s: %.0f MiB" % (what, measured))
        shutil.rmtree(d)


def scenario_one_reading():
    """GIF and BMP files that a reader beside the decoder read otherwise, or
    whose pixels came from elsewhere than the file, and public BMP files,
    each compiled alone as the costly images are (VAXO_TEST_STACK_KB, where
    set, is the stack limit of those that ask for one): the refused ones
    have their warning and no pixels, the others Pillow's pixels, or those
    the case gives, the same in every run."""
    import io
    import numpy
    from PIL import Image
    stack_kb = int(os.environ.get("VAXO_TEST_STACK_KB", "0"))
    for name, data, reason, options in hostile_images.one_reading() + hostile_images.public_images():
        outputs = set()
        for run_number in range(options.get("runs", 1)):
            d = os.path.join(WORK, "once", "%s-%d" % (name, run_number))
            status, _, text = compile_alone(d, name, data, stack_kb if "stack_kb" in options else 0)
            if not check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0,
                         "one reading: %s ended with status %#x, %r" % (name, status, text)):
                break
            expected = "[Warning]: image file:%s not loaded: %s\n" % (os.path.join(d, name), reason) if reason else ""
            check(text == expected, "one reading: %s warned %r, expected %r" % (name, text, expected))
            model, raw = decode(os.path.join(d, "m.fxobj"))
            outputs.add(raw)
            image = model.materials[0].diffuse_map
            pixels = numpy.array(image.pixels_argb, dtype=numpy.int64).astype(numpy.uint32)
            if reason:
                check(image.width == 0 and pixels.size == 0, "one reading: %s has pixels" % name)
                continue
            if "argb" in options:
                wanted = numpy.array(options["argb"], dtype=numpy.uint32)
            else:
                with Image.open(io.BytesIO(data)) as picture:
                    rgba = numpy.asarray(picture.convert("RGBA"), dtype=numpy.uint32)
                    size = picture.size
                check((image.width, image.height) == size, "one reading: %s is %d x %d, Pillow's %r" %
                      (name, image.width, image.height, size))
                wanted = (rgba[..., 3] << 24 | rgba[..., 0] << 16 | rgba[..., 1] << 8 | rgba[..., 2]).ravel()
            check(pixels.shape == wanted.shape and bool((pixels == wanted).all()),
                  "one reading: %s: %d pixels, %d of the %d expected differ" %
                  (name, pixels.size, int((pixels != wanted).sum()) if pixels.shape == wanted.shape else -1,
                   wanted.size))
        check(len(outputs) <= 1, "one reading: %s compiled to %d different outputs" % (name, len(outputs)))


def scenario_folders():
    code, out, err = run("kinml", "compile-mesh", os.path.join(WORK, "none"))
    check(code == 1 and len(err.strip().splitlines()) == 1, "folders: missing folder gave %d %r" % (code, err))
    write(os.path.join(WORK, "file"), "x")
    code, out, err = run("kinml", "compile-mesh", os.path.join(WORK, "file"))
    check(code == 1 and len(err.strip().splitlines()) == 1, "folders: a file gave %d %r" % (code, err))
    code, out, err = run("kinml", "compile-mesh")
    check(code == 2, "folders: no folder gave %d" % code)
    os.makedirs(os.path.join(WORK, "empty"))
    code, out, err = run("kinml", "compile-mesh", os.path.join(WORK, "empty"))
    check(code == 0 and out == "" and err == "", "folders: an empty folder gave %d %r %r" % (code, out, err))


def scenario_same_file():
    # An output name that is the model itself, by a symbolic or a hard link,
    # is refused for that model alone; the model stays as it was.
    d = os.path.join(WORK, "linked")
    os.makedirs(d)
    model = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
    for name in ("a", "b", "c"):
        write(os.path.join(d, name + ".obj"), model)
    os.symlink("a.obj", os.path.join(d, "a.fxobj"))
    os.link(os.path.join(d, "b.obj"), os.path.join(d, "b.fxobj"))
    code, out, err = run("kinml", "compile-mesh", d)
    check(code == 1, "same file: exit %d" % code)
    expected = ["failed to convert %s: Output file is the input file: %s" % (os.path.join(d, n + ".obj"),
                                                                           os.path.join(d, n + ".fxobj"))
                for n in ("a", "b")] + ["2 of 3 files failed to convert"]
    check(err.splitlines() == expected, "same file: %r" % err)
    check(finished_lines(out) == [os.path.join(d, "c.fxobj")], "same file: %r" % out)
    for name in ("a", "b"):
        check(open(os.path.join(d, name + ".obj")).read() == model, "same file: %s.obj changed" % name)
    check(os.path.islink(os.path.join(d, "a.fxobj")), "same file: the link was replaced")
    check(os.stat(os.path.join(d, "b.fxobj")).st_ino == os.stat(os.path.join(d, "b.obj")).st_ino,
          "same file: the hard link was replaced")


def scenario_full_disk():
    """Run with WORK/disk a small tmpfs: the big output does not fit."""
    d = os.path.join(WORK, "disk")
    write(os.path.join(d, "small.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    write(os.path.join(d, "big.fxobj"), "earlier")
    lines = ["v %d 0 0" % i for i in range(30000)]
    lines += ["f %d %d %d" % (i + 1, i + 2, i + 3) for i in range(29997)]
    try:
        write(os.path.join(d, "big.obj"), "\n".join(lines) + "\n")
    except OSError:
        check(False, "full disk: the input itself did not fit")
        return
    code, out, err = run("kinml", "compile-mesh", d)
    check(code == 1, "full disk: exit %d" % code)
    check("failed to convert %s" % os.path.join(d, "big.obj") in err, "full disk: no failure line %r" % err)
    check(open(os.path.join(d, "big.fxobj")).read() == "earlier", "full disk: the earlier output changed")
    check(os.path.exists(os.path.join(d, "small.fxobj")), "full disk: the small file was not compiled")
    check(not [f for f in os.listdir(d) if ".fxobj." in f], "full disk: temporary files left")


def scenario_many_models():
    """Two thousand models, each naming the same library and image, compile
    in one run under an open-file limit of 64, and still no output goes over
    a file that a model reads: the last two outputs, a link to the library
    and another name of the image, fail their models."""
    def limited():
        resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
    shown = subprocess.run(["/bin/sh", "-c", "ulimit -n"], capture_output=True, text=True, preexec_fn=limited)
    check(shown.stdout == "64\n", "many models: the limit is not set: %r" % shown.stdout)
    d = os.path.join(WORK, "meshes")
    os.makedirs(d)
    for name in ("base.obj", "base.mtl", "base.png"):
        shutil.copyfile(os.path.join(SAMPLE, name), os.path.join(d, name))
    names = ["m%04d" % i for i in range(2000)]
    for name in names:
        shutil.copyfile(os.path.join(d, "base.obj"), os.path.join(d, name + ".obj"))
    os.remove(os.path.join(d, "base.obj"))
    library, image = os.path.join(d, "base.mtl"), os.path.join(d, "base.png")
    kept = {library: open(library, "rb").read(), image: open(image, "rb").read()}
    os.symlink("base.mtl", os.path.join(d, names[-2] + ".fxobj"))
    os.link(image, os.path.join(d, names[-1] + ".fxobj"))
    p = subprocess.run([VAXO, "kinml", "compile-mesh", d], capture_output=True, text=True, timeout=240,
                       preexec_fn=limited)
    made = finished_lines(p.stdout)
    check(p.returncode == 1 and len(made) == 1998, "many models: exit %d, %d finished, %r" %
          (p.returncode, len(made), p.stderr[-300:]))
    refused = ["failed to convert %s: Output file is the input file: %s" %
               (os.path.join(d, n + ".obj"), os.path.join(d, n + ".fxobj")) for n in names[-2:]]
    check(p.stderr.splitlines() == refused + ["2 of 2000 files failed to convert"], "many models: %r" % p.stderr[-500:])
    check(all(open(f, "rb").read() == data for f, data in kept.items()), "many models: an input changed")
    if not check(os.path.isfile(os.path.join(d, names[0] + ".fxobj")), "many models: the first model is missing"):
        return
    model, data = decode(os.path.join(d, names[0] + ".fxobj"))
    check(len(model.mesh_views) > 0 and len(model.materials) == 1, "many models: the first model is empty")
    differ = [n for n in names[:-2] if open(os.path.join(d, n + ".fxobj"), "rb").read() != data]
    check(differ == [], "many models: %d outputs differ from the first, %s first" % (len(differ), differ[:1]))


def same_inode_run(d, *args):
    """compile-mesh with the same-inode shim preloaded (tests/support/
    same_inode.c): every regular file of folder d whose name holds
    "reused-" reports one inode number, as on a file system that gives a
    deleted file's number to the next file made. The exit code, stdout,
    stderr."""
    env = dict(os.environ, LD_PRELOAD=os.environ["VAXO_TEST_SAME_INODE"], SAME_INODE_FOLDER=d,
               SAME_INODE_MARK="reused-")
    p = subprocess.run([VAXO, "kinml", "compile-mesh", d] + list(args), capture_output=True, text=True, env=env,
                       timeout=120)
    return p.returncode, p.stdout, p.stderr


def stored_png(seed, width, height):
    """A PNG of stored (uncompressed) data, so that two of one size are of
    one length, of pixels made from seed."""
    import io
    from PIL import Image
    im = Image.frombytes("RGBA", (width, height), bytes((seed * 131 + i * 7) % 256 for i in range(width * height * 4)))
    out = io.BytesIO()
    im.save(out, "PNG", compress_level=0)
    return out.getvalue()


def written_apart(first, first_data, second, second_data):
    """Writes the two files, the second a while after the first, as a file
    made after another was deleted: whether their change times differ."""
    write(first, first_data, "wb")
    time.sleep(0.02)
    write(second, second_data, "wb")
    return os.stat(first).st_ctime_ns != os.stat(second).st_ctime_ns


def scenario_reused_inode():
    """A file is known by what was read of it, not by its inode number. One
    model of materials m1 (reused-x.png), m2 (another PNG) and m3
    (reused-y.png, written after x), where x and y report one inode number:
    for x and y each valid or refused, of one length (so that only their
    times tell them apart) or not, m1 holds x's pixels and m3 y's (Pillow's),
    or the map is empty with one warning naming its own file. The run's
    inputs by the same rule: an output that reports an input's inode number
    but is another file is written, one that is a hard link of an input is
    refused; a leftover that reports an input's number is removed, an input
    named like a leftover is kept."""
    cases = []
    for x_valid in (True, False):
        for y_valid in (True, False):
            for one_length in (True, False):
                x = stored_png(1, 4, 3)
                y = stored_png(2, 4, 3) if one_length else stored_png(3, 5, 2)
                cases.append(("x-%s-y-%s-%s" % ("valid" if x_valid else "refused", "valid" if y_valid else "refused",
                                                "one-length" if one_length else "other-length"),
                              x if x_valid else b"\x00" + x[1:], y if y_valid else b"\x00" + y[1:]))
    other = stored_png(4, 64, 64)
    for what, x, y in cases:
        d = os.path.join(WORK, "reused", what)
        os.makedirs(d)
        if not check(written_apart(os.path.join(d, "reused-x.png"), x, os.path.join(d, "reused-y.png"), y),
                     "reused inode: %s: x and y were written at one time" % what):
            continue
        check(len(x) == len(y) or "other" in what, "reused inode: %s: lengths %d, %d" % (what, len(x), len(y)))
        write(os.path.join(d, "other.png"), other, "wb")
        files = {"m1": "reused-x.png", "m2": "other.png", "m3": "reused-y.png"}
        write(os.path.join(d, "m.mtl"), "".join("newmtl %s\nmap_Kd %s\n" % item for item in files.items()))
        write(os.path.join(d, "m.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
              + "".join("usemtl %s\nf 1 2 3\n" % m for m in files))
        code, _, err = same_inode_run(d)
        if not check(code == 0, "reused inode: %s: exit %d, %r" % (what, code, err)):
            continue
        data = {"reused-x.png": x, "reused-y.png": y, "other.png": other}
        refused = sorted(n for n, b in data.items() if not b.startswith(b"\x89PNG"))
        warned = sorted(os.path.basename(w) for w in re.findall(r"^\[Warning\]: image file:(\S*) not loaded: .+$", err,
                                                                 re.M))
        check(warned == refused and len(err.splitlines()) == len(refused),
              "reused inode: %s: warned of %s, refused are %s: %r" % (what, warned, refused, err))
        model, _ = decode(os.path.join(d, "m.fxobj"))
        maps = {m.name: m.diffuse_map for m in model.materials}
        for material, name in files.items():
            image = maps.get(material)
            pixels = [p & 0xFFFFFFFF for p in image.pixels_argb] if image is not None else None
            expected = [] if name in refused else hostile_images.pillow_argb(data[name])
            check(pixels == expected, "reused inode: %s: %s (%s) does not hold its file's %d pixels (%s)" % (
                what, material, name, len(expected), "no map" if pixels is None else "%d" % len(pixels)))
    # The run's inputs: a.obj's texture reported under the number that the
    # other files of the folder report too.
    d = os.path.join(WORK, "reused", "inputs")
    os.makedirs(d)
    texture = os.path.join(d, "reused-tex.png")
    earlier = os.path.join(d, "reused-b.fxobj")
    leftover = os.path.join(d, ".reused-d.fxobj.vaxo~xyz789.tmp")
    salvaged = ".reused-d.fxobj.vaxo~abc123.tmp"
    check(written_apart(texture, stored_png(5, 3, 3), earlier, b"an earlier output"), "reused inputs: one time")
    write(leftover, b"a killed run's partial output", "wb")
    write(os.path.join(d, salvaged), b"newmtl m\nKd 1 0 0\n", "wb")
    os.link(texture, os.path.join(d, "reused-c.fxobj"))
    texture_data = open(texture, "rb").read()
    write(os.path.join(d, "a.mtl"), "newmtl m\nmap_Kd reused-tex.png\n")
    triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n"
    write(os.path.join(d, "a.obj"), "mtllib a.mtl\n" + triangle)
    write(os.path.join(d, "reused-b.obj"), triangle)
    write(os.path.join(d, "reused-c.obj"), triangle)
    write(os.path.join(d, "reused-d.obj"), "mtllib %s\n" % salvaged + triangle)
    code, out, err = same_inode_run(d)
    finished = sorted(os.path.basename(f) for f in finished_lines(out))
    check(code == 1 and finished == ["a.fxobj", "reused-b.fxobj", "reused-d.fxobj"],
          "reused inputs: exit %d, finished %s, %r" % (code, finished, err))
    refusal = "failed to convert %s: Output file is the input file: %s" % (
        os.path.join(d, "reused-c.obj"), os.path.join(d, "reused-c.fxobj"))
    check(err.splitlines()[:1] == [refusal], "reused inputs: stderr %r" % err)
    check(open(texture, "rb").read() == texture_data, "reused inputs: the texture changed")
    check(open(earlier, "rb").read() != b"an earlier output" and len(decode(earlier)[0].mesh_views) == 1,
          "reused inputs: reused-b.fxobj is not its model")
    check(not os.path.exists(leftover), "reused inputs: the leftover was kept")
    check(open(os.path.join(d, salvaged), "rb").read() == b"newmtl m\nKd 1 0 0\n",
          "reused inputs: the library named like a leftover is gone or changed")


def main():
    global VAXO, WORK
    VAXO, scenario, WORK = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    {"compile": scenario_compile, "failures": scenario_failures, "hostile": scenario_hostile,
     "folders": scenario_folders, "full-disk": scenario_full_disk, "same-file": scenario_same_file,
     "layouts": scenario_layouts, "named-output": scenario_named_output, "same-output": scenario_same_output,
     "safety": scenario_safety, "across-models": scenario_across_models, "hostile-image": scenario_hostile_image,
     "costly-images": scenario_costly_images, "large-texture": scenario_large_texture,
     "one-reading": scenario_one_reading, "many-models": scenario_many_models, "jpeg-peaks": scenario_jpeg_peaks,
     "shared-refusals": scenario_shared_refusals, "shared-texture": scenario_shared_texture,
     "image-table": scenario_image_table, "reused-inode": scenario_reused_inode,
     "dangling-links": scenario_dangling_links}[scenario]()
    for f in FAILURES:
        print(f)
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
