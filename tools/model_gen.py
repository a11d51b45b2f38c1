#!/usr/bin/python3
"""Generator of the message model's C++ code from its side tables.

    model_gen.py enums   --schemas <descriptor set> --table <enums table> --out <dir>
    model_gen.py views   --schemas <descriptor set> --table <views table> --enums <enums table> --out <dir>
    model_gen.py records --table <records table> --out <dir>

The descriptor set is protoc's --descriptor_set_out (with --include_imports)
over the project's schemas. Every protocol name a table uses is resolved
against it, so a table that no longer matches the schemas fails the build
with the table's file and line. Output goes to <dir> only.

The tables stay beside the code they describe (src/core/messages/); their
rule language is doc/model_tables.md.
"""

import argparse
import os
import re
import shlex
import sys
import zlib

from google.protobuf import descriptor_pb2

FD = descriptor_pb2.FieldDescriptorProto


class TableError(Exception):
    pass


def fail(path, line, message):
    raise TableError(f"{path}:{line}: {message}")


def write_file(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def write_namespaced(path, head, namespace, body):
    """Writes the head lines, then the body lines inside the namespace."""
    write_file(path, "\n".join(head + ["", f"namespace {namespace} {{", ""] + body +
                               ["", f"}}  // namespace {namespace}", ""]))


def table_lines(path):
    """(line number, text) of every line of a table that is not blank or a comment."""
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.rstrip("\n")
            if text.strip() and not text.lstrip().startswith("#"):
                yield number, text


def cpp_string(text):
    """A C++ string literal of text, ASCII only (UTF-8 bytes as escapes)."""
    out = []
    for b in text.encode("utf-8"):
        if b == 0x22:
            out.append('\\"')
        elif b == 0x5C:
            out.append("\\\\")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append(f'\\x{b:02X}""')
    return '"' + "".join(out) + '"'


def cpp_double(value):
    if value != value:
        return "kNaN"
    return repr(float(value))


# ---------------------------------------------------------------------------
# Schemas


class Schemas:
    """Messages and enums of a descriptor set, by full name without dot."""

    def __init__(self, path):
        with open(path, "rb") as f:
            fds = descriptor_pb2.FileDescriptorSet.FromString(f.read())
        self.messages = {}
        self.enums = {}
        self.files = {}  # message full name -> schema file
        self.packages = {}  # message full name -> package
        for file in fds.file:
            prefix = file.package
            self._file = file
            for e in file.enum_type:
                self._enum(prefix, e)
            for m in file.message_type:
                self._message(prefix, m)

    def _enum(self, prefix, e):
        self.enums[f"{prefix}.{e.name}"] = [(v.name, v.number) for v in e.value]

    def _message(self, prefix, m):
        name = f"{prefix}.{m.name}"
        self.messages[name] = m
        self.files[name] = self._file.name
        self.packages[name] = self._file.package
        for e in m.enum_type:
            self._enum(name, e)
        for n in m.nested_type:
            self._message(name, n)

    def field(self, message, name):
        for f in self.messages[message].field:
            if f.name == name:
                return f
        return None


# ---------------------------------------------------------------------------
# Enum table


class ModelEnum:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.holder = None
        self.source = None  # protocol enum full name, "bool" or None
        self.flags = set()
        self.maps = {}  # column -> protocol enum
        self.constants = []  # (name, {key: [values]}, line)


def parse_enums(path):
    enums = []
    current = None
    for number, text in table_lines(path):
        words = shlex.split(text, posix=True)
        if not text[0].isspace():
            if words[0] != "enum" or len(words) < 2:
                fail(path, number, "expected 'enum <Name> ...'")
            current = ModelEnum(words[1], number)
            enums.append(current)
            i = 2
            while i < len(words):
                w = words[i]
                if w == "in":
                    current.holder = words[i + 1]
                    i += 2
                elif w == "from":
                    current.source = words[i + 1]
                    i += 2
                elif w == "map":
                    current.maps[words[i + 1]] = words[i + 2]
                    i += 3
                elif w in ("labels", "double", "xml", "counterpart"):
                    current.flags.add(w)
                    i += 1
                else:
                    fail(path, number, f"unknown word '{w}'")
            continue
        if current is None:
            fail(path, number, "constant outside an enum")
        values = {}
        for w in words[1:]:
            key, sep, value = w.partition("=")
            if not sep:
                fail(path, number, f"expected key=value, got '{w}'")
            values.setdefault(key, []).append(value)
        current.constants.append((words[0], values, number))
    return enums


def resolve_enums(path, enums, schemas):
    """Checks the table against the schemas; returns per enum the resolved data."""
    resolved = []
    for e in enums:
        n = len(e.constants)
        data = {"enum": e, "names": [c[0] for c in e.constants]}
        if "labels" in e.flags:
            data["labels"] = []
        if "double" in e.flags:
            data["doubles"] = []
        if "xml" in e.flags:
            data["xml"] = []
        proto = None
        if e.source and e.source != "bool":
            if e.source not in schemas.enums:
                fail(path, e.line, f"no protocol enum {e.source} in the schemas")
            proto = dict(schemas.enums[e.source])
            data["proto_numbers"] = sorted(set(proto.values()))
        counterpart = []
        from_proto = {}
        from_bool = {}
        maps = {col: [] for col in e.maps}
        for ordinal, (name, values, line) in enumerate(e.constants):
            known = {"label", "double", "xml", "proto", "bool"} | set(e.maps)
            for key in values:
                if key not in known:
                    fail(path, line, f"unknown key '{key}'")
            if "labels" in e.flags:
                if "label" not in values:
                    fail(path, line, "label missing")
                data["labels"].append(values["label"][0])
            if "double" in e.flags:
                if "double" not in values:
                    fail(path, line, "double missing")
                data["doubles"].append(float(values["double"][0]))
            if "xml" in e.flags:
                if "xml" not in values:
                    fail(path, line, "xml missing")
                data["xml"].append(values["xml"][0])
            numbers = []
            for pname in values.get("proto", []):
                if proto is None:
                    fail(path, line, "proto= needs 'from <protocol enum>'")
                if pname not in proto:
                    fail(path, line, f"{e.source} has no constant {pname}")
                if proto[pname] in from_proto:
                    fail(path, line, f"{pname} mapped twice")
                from_proto[proto[pname]] = ordinal
                numbers.append(proto[pname])
            counterpart.append(numbers[0] if numbers else None)
            for b in values.get("bool", []):
                if b not in ("true", "false"):
                    fail(path, line, "bool= takes true or false")
                from_bool[b == "true"] = ordinal
            for col, target in e.maps.items():
                if target not in schemas.enums:
                    fail(path, e.line, f"no protocol enum {target} in the schemas")
                tvalues = dict(schemas.enums[target])
                v = values.get(col)
                if v:
                    if v[0] not in tvalues:
                        fail(path, line, f"{target} has no constant {v[0]}")
                    maps[col].append(tvalues[v[0]])
                else:
                    maps[col].append(None)
        if proto is not None:
            for pname, number in proto.items():
                if number not in from_proto:
                    fail(path, e.line, f"protocol constant {pname} of {e.source} maps to no model constant")
            if e.constants and counterpart[0] is not None and e.name != "ArQuality":
                fail(path, e.line, "the first constant must stand for an absent field")
        if e.source == "bool" or from_bool:
            if set(from_bool) != {True, False}:
                fail(path, e.line, "bool=true and bool=false are both needed")
        data["counterpart"] = counterpart
        data["from_proto"] = from_proto
        data["from_bool"] = from_bool
        data["maps"] = maps
        data["size"] = n
        resolved.append(data)
    return resolved


def emit_enums(path, enums, schemas, out):
    resolved = resolve_enums(path, enums, schemas)
    h = []
    h.append("#pragma once")
    h.append("// Generated by model_gen.py from model_enums.table: the message model's")
    h.append("// enums and their constant tables (names, texts, export values, XML labels,")
    h.append("// protocol numbers). The operations on them are in model_enum.hpp.")
    h.append("")
    h.append("#include <array>")
    h.append("#include <cstdint>")
    h.append("#include <limits>")
    h.append("#include <string_view>")
    body = []
    body.append("// The constant tables of one enum; specialised for every enum below.")
    body.append("template <class E>")
    body.append("struct EnumTable;")
    body.append("")
    body.append("inline constexpr std::int32_t kNoNumber = std::numeric_limits<std::int32_t>::min();")
    body.append("inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();")
    for data in resolved:
        e = data["enum"]
        n = data["size"]
        t = e.name
        body.append("")
        where = f" (nested in {e.holder})" if e.holder else ""
        src = f", from {e.source}" if e.source else ""
        body.append(f"// {t}{where}{src}.")
        body.append(f"enum class {t} : std::uint8_t {{ {', '.join(data['names'])} }};")
        body.append("")
        body.append("template <>")
        body.append(f"struct EnumTable<{t}> {{")
        body.append(f"  static constexpr std::string_view kTypeName = {cpp_string(t)};")
        body.append(f"  static constexpr std::array<{t}, {n}> kValues{{{', '.join(f'{t}::{c}' for c in data['names'])}}};")
        body.append(f"  static constexpr std::array<std::string_view, {n}> kNames{{{', '.join(cpp_string(c) for c in data['names'])}}};")
        texts = data.get("labels", data["names"])
        body.append(f"  static constexpr std::array<std::string_view, {n}> kTexts{{{', '.join(cpp_string(c) for c in texts)}}};")
        if "doubles" in data:
            body.append(f"  static constexpr std::array<double, {n}> kDoubleValues{{{', '.join(cpp_double(v) for v in data['doubles'])}}};")
        if "xml" in data:
            body.append(f"  static constexpr std::array<std::string_view, {n}> kXmlNames{{{', '.join(cpp_string(v) for v in data['xml'])}}};")
        if "counterpart" in e.flags or (e.source and e.source != "bool"):
            nums = ", ".join("kNoNumber" if v is None else str(v) for v in data["counterpart"])
            body.append(f"  // The protocol number that stands for each constant, kNoNumber for none.")
            body.append(f"  static constexpr std::array<std::int32_t, {n}> kProtocolNumbers{{{nums}}};")
            body.append(f"  static constexpr bool kHasCounterpart = {'true' if 'counterpart' in e.flags else 'false'};")
        if data["from_proto"]:
            lo = min(data["from_proto"])
            hi = max(data["from_proto"])
            cells = []
            for number in range(lo, hi + 1):
                cells.append(str(data["from_proto"].get(number, 255)))
            body.append(f"  // Ordinal of each protocol number from kProtocolMin on; 255 where the protocol has none.")
            body.append(f"  static constexpr std::int32_t kProtocolMin = {lo};")
            body.append(f"  static constexpr std::array<std::uint8_t, {hi - lo + 1}> kFromProtocol{{{', '.join(cells)}}};")
        if data["from_bool"]:
            body.append(f"  // Ordinals of false and true.")
            body.append(f"  static constexpr std::array<std::uint8_t, 2> kFromBool{{{data['from_bool'][False]}, {data['from_bool'][True]}}};")
        for col, nums in data["maps"].items():
            cells = ", ".join("kNoNumber" if v is None else str(v) for v in nums)
            body.append(f"  // {col}: numbers of {e.maps[col]}.")
            body.append(f"  static constexpr std::array<std::int32_t, {n}> k{col[0].upper() + col[1:]}Numbers{{{cells}}};")
        seed = zlib.crc32(t.encode()) & 0x7FFFFFFF
        body.append(f"  // Fixed per enum, so the constants of different enums hash apart.")
        body.append(f"  static constexpr std::int32_t kHashSeed = {seed};")
        body.append("};")
    write_namespaced(os.path.join(out, "core/messages/model_enums.hpp"), h, "vaxo::core::messages::enums", body)


# ---------------------------------------------------------------------------
# Views table

INTEGER_TYPES = {FD.TYPE_INT32, FD.TYPE_UINT32, FD.TYPE_SINT32, FD.TYPE_FIXED32, FD.TYPE_SFIXED32,
                 FD.TYPE_INT64, FD.TYPE_UINT64, FD.TYPE_SINT64, FD.TYPE_FIXED64, FD.TYPE_SFIXED64}
UNSIGNED_32 = {FD.TYPE_UINT32, FD.TYPE_FIXED32}
UNSIGNED_64 = {FD.TYPE_UINT64, FD.TYPE_FIXED64}
BITS_32 = {FD.TYPE_INT32, FD.TYPE_UINT32, FD.TYPE_SINT32, FD.TYPE_FIXED32, FD.TYPE_SFIXED32}

RESULTS = {
    "widen": "double", "nan_if_absent": "double", "bool_as_double": "double",
    "int32": "std::int32_t", "has": "bool", "any_has": "bool", "bool": "bool", "present_and": "bool",
    "text": "std::string_view", "ipv4": "vaxo::util::IpAddress", "id": "vaxo::util::UniqueIdentifier",
    "mac": "vaxo::util::MacAddress", "set_float": "void", "enum": None, "bool_enum": None,
}


class View:
    def __init__(self, name, interface, line):
        self.name = name
        self.interface = interface
        self.line = line
        self.base = False
        self.owner = False
        self.binds = []  # (name, message, mutable, line)
        self.ops = []  # (operation, rule, args, options, line)


def parse_views(path):
    views = []
    current = None
    for number, text in table_lines(path):
        words = text.split()
        if not text[0].isspace():
            if words[0] != "view" or len(words) < 4 or words[2] != "implements":
                fail(path, number, "expected 'view <Class> implements <Interface> [base] [owner]'")
            current = View(words[1], words[3], number)
            for w in words[4:]:
                if w not in ("base", "owner"):
                    fail(path, number, f"unknown word '{w}'")
                setattr(current, w, True)
            views.append(current)
            continue
        if current is None:
            fail(path, number, "operation outside a view")
        if words[0] == "bind":
            if len(words) != 3:
                fail(path, number, "expected 'bind <name> <message>'")
            name = words[1]
            mutable = name.endswith("!")
            current.binds.append((name.rstrip("!"), words[2], mutable, number))
            continue
        if len(words) < 3:
            fail(path, number, "expected '<operation> <rule> <arguments>'")
        args = [w for w in words[2:] if "=" not in w]
        options = dict(w.split("=", 1) for w in words[2:] if "=" in w)
        current.ops.append((words[0], words[1], args, options, number))
    return views


def upper_camel(field):
    return field.json_name[0].upper() + field.json_name[1:]


def cpp_message_type(schemas, full_name):
    package = schemas.packages[full_name]
    nested = full_name[len(package) + 1:].replace(".", "::")
    return "::" + package.replace(".", "::") + "::" + nested


def message_header(schemas, full_name):
    return re.sub(r"^vaxo/", "", schemas.files[full_name]).replace(".proto", ".hpp")


class Step:
    """One resolved path: the accessor chain up to the last field and that field."""

    def __init__(self, chain, field):
        self.chain = chain
        self.field = field
        self.name = upper_camel(field)

    def get(self):
        return f"{self.chain}.get{self.name}()"

    def has(self):
        return f"{self.chain}.has{self.name}()"


def resolve_path(path, line, schemas, view, text, mutable_chain=False):
    parts = text.split(".")
    binds = {b[0]: b for b in view.binds}
    if parts[0] not in binds:
        fail(path, line, f"'{parts[0]}' is not bound in {view.name}")
    _, message, mutable, _ = binds[parts[0]]
    if mutable_chain and not mutable:
        fail(path, line, f"a writer needs a writable binding ('{parts[0]}!')")
    if len(parts) < 2:
        fail(path, line, f"'{text}' names no field")
    chain = parts[0] + "_"
    for i, name in enumerate(parts[1:]):
        if message not in schemas.messages:
            fail(path, line, f"no message {message} in the schemas")
        field = schemas.field(message, name)
        if field is None:
            fail(path, line, f"{message} has no field {name}")
        if field.label == FD.LABEL_REPEATED:
            fail(path, line, f"{message}.{name} is repeated")
        if i == len(parts) - 2:
            return Step(chain, field), message
        if field.type != FD.TYPE_MESSAGE:
            fail(path, line, f"{message}.{name} is not a message")
        accessor = "getMutable" if mutable_chain else "get"
        chain = f"{chain}.{accessor}{upper_camel(field)}()"
        message = field.type_name.lstrip(".")
    raise AssertionError


def enum_default_number(schemas, field):
    values = schemas.enums[field.type_name.lstrip(".")]
    if field.default_value:
        return dict(values)[field.default_value]
    return values[0][1]


def op_body(path, line, schemas, enums, view, rule, args, options):
    """The C++ expression (or statement for writers) of one operation."""

    def one(kinds=None, what=""):
        if len(args) != 1:
            fail(path, line, f"'{rule}' takes one path")
        step, message = resolve_path(path, line, schemas, view, args[0], rule == "set_float")
        if kinds is not None and step.field.type not in kinds:
            fail(path, line, f"'{rule}' needs {what}: {message}.{step.field.name} is not")
        return step

    def model_enum(made_from):
        name = args[0]
        if name not in enums:
            fail(path, line, f"no model enum {name} in the enums table")
        if not made_from(enums[name]):
            fail(path, line, f"model enum {name} is not made from this field")
        return name

    scale = options.pop("scale", None)
    if options:
        fail(path, line, f"unknown option {', '.join(options)}")
    if scale is not None and rule not in ("widen", "nan_if_absent"):
        fail(path, line, f"'{rule}' takes no scale")
    times = f" * {float(scale)!r}" if scale is not None else ""

    if rule == "widen":
        step = one({FD.TYPE_FLOAT, FD.TYPE_DOUBLE}, "a float or double")
        return f"static_cast<double>({step.get()}){times}"
    if rule == "int32":
        step = one(BITS_32, "a 32-bit integer")
        return f"static_cast<std::int32_t>({step.get()})"
    if rule == "nan_if_absent":
        step = one(INTEGER_TYPES | {FD.TYPE_ENUM}, "an integer or enum")
        value = step.get()
        if step.field.type in UNSIGNED_32:
            value = f"static_cast<std::int32_t>({value})"
        elif step.field.type in UNSIGNED_64:
            value = f"static_cast<std::int64_t>({value})"
        return f"{step.has()} ? static_cast<double>({value}){times} : kNaN"
    if rule == "enum":
        if len(args) != 2:
            fail(path, line, "'enum' takes a model enum and a path")
        step, message = resolve_path(path, line, schemas, view, args[1])
        if step.field.type != FD.TYPE_ENUM:
            fail(path, line, f"{message}.{step.field.name} is not an enum")
        name = model_enum(lambda e: e.source == step.field.type_name.lstrip("."))
        default = enum_default_number(schemas, step.field)
        return (f"enums::fromProtocol<enums::{name}>({step.has()}, "
                f"enums::isProtocolNumber<enums::{name}>({step.get()}) ? {step.get()} : {default})")
    if rule == "bool_enum":
        if len(args) != 2:
            fail(path, line, "'bool_enum' takes a model enum and a path")
        step, message = resolve_path(path, line, schemas, view, args[1])
        if step.field.type != FD.TYPE_BOOL:
            fail(path, line, f"{message}.{step.field.name} is not a bool")
        name = model_enum(lambda e: any("bool" in c[1] for c in e.constants))
        return f"enums::fromBool<enums::{name}>({step.has()}, {step.get()})"
    if rule == "has":
        return one().has()
    if rule == "any_has":
        steps = [resolve_path(path, line, schemas, view, a)[0] for a in args]
        if not steps:
            fail(path, line, "'any_has' takes paths")
        return " || ".join(s.has() for s in steps)
    if rule == "bool":
        return one({FD.TYPE_BOOL}, "a bool").get()
    if rule == "present_and":
        step = one({FD.TYPE_BOOL}, "a bool")
        return f"{step.has()} && {step.get()}"
    if rule == "bool_as_double":
        step = one({FD.TYPE_BOOL}, "a bool")
        return f"{step.has()} ? ({step.get()} ? 1.0 : 0.0) : kNaN"
    if rule == "text":
        if not view.owner:
            fail(path, line, "'text' needs a view marked 'owner'")
        step = one({FD.TYPE_STRING}, "a string")
        return f"owner_.getCachedString({step.get()})"
    if rule == "ipv4":
        step = one(UNSIGNED_32, "an unsigned 32-bit field")
        return f"vaxo::util::IpAddress::v4({step.get()})"
    if rule == "id":
        step = one({FD.TYPE_UINT64, FD.TYPE_FIXED64, FD.TYPE_INT64}, "a 64-bit field")
        return f"vaxo::util::UniqueIdentifier({step.has()} ? static_cast<std::int64_t>({step.get()}) : 0)"
    if rule == "mac":
        if not view.owner:
            fail(path, line, "'mac' needs a view marked 'owner' (it reports invalid addresses)")
        step = one({FD.TYPE_UINT64, FD.TYPE_FIXED64}, "an unsigned 64-bit field")
        return f"owner_.macAddressOf({step.has()}, {step.get()})"
    if rule == "set_float":
        step = one({FD.TYPE_FLOAT}, "a float")
        return f"{step.chain}.set{step.name}(NanoConversions::toFloat(value));"
    fail(path, line, f"unknown rule '{rule}'")


def emit_views(path, views, schemas, enums, out):
    headers = set()
    decls = []
    defs = []
    for view in views:
        if not view.binds:
            fail(path, view.line, f"{view.name} binds nothing")
        members = []
        params = []
        inits = []
        if view.owner:
            params.append("const NanoFeedback& owner")
            inits.append("owner_(owner)")
            members.append(("const NanoFeedback&", "owner_", "the feedback view whose text cache serves the texts"))
        for name, message, mutable, line in view.binds:
            if message not in schemas.messages:
                fail(path, line, f"no message {message} in the schemas")
            headers.add(message_header(schemas, message))
            cpp = cpp_message_type(schemas, message)
            const = "" if mutable else "const "
            params.append(f"{const}{cpp}& {name}")
            inits.append(f"{name}_({name})")
            members.append((f"{const}{cpp}&", f"{name}_", f"bound part {message.split('.')[-1]}"))
        final = "" if view.base else " final"
        d = []
        d.append(f"// {view.interface} over {', '.join(b[1].split('.')[-1] for b in view.binds)}"
                 f"{'; the operations without a rule are the derived class' + chr(39) + 's' if view.base else ''}.")
        d.append(f"class {view.name}{final} : public {view.interface} {{")
        d.append(" public:")
        explicit = "explicit " if len(params) == 1 else ""
        d.append(f"  {explicit}{view.name}({', '.join(params)}) noexcept")
        d.append(f"      : {', '.join(inits)} {{}}")
        d.append(f"  {view.name}(const {view.name}&) = delete;")
        d.append(f"  {view.name}& operator=(const {view.name}&) = delete;")
        d.append("")
        for op, rule, args, options, line in view.ops:
            if rule not in RESULTS:
                fail(path, line, f"unknown rule '{rule}'")
            body = op_body(path, line, schemas, enums, view, rule, list(args), dict(options))
            result = RESULTS[rule]
            if rule.startswith("enum") or rule == "bool_enum":
                result = f"enums::{args[0]}"
            if rule == "set_float":
                d.append(f"  void {op}(double value) override {{ {body} }}")
            elif rule in ("text", "mac"):
                d.append(f"  {result} {op}() const override;")
                defs.append(f"{result} {view.name}::{op}() const {{ return {body}; }}")
            else:
                d.append(f"  {result} {op}() const override {{ return {body}; }}")
        d.append("")
        d.append(" protected:" if view.base else " private:")
        for type_, name, comment in members:
            d.append(f"  {type_} {name};  // {comment}")
        d.append("};")
        decls.append("\n".join(d))

    h = ["#pragma once",
         "// Generated by model_gen.py from views.table: the zero-copy views whose",
         "// operations each read (or write) one protocol field by a rule. The views",
         "// hold references to message parts that outlive them; one thread at a time.",
         "",
         "#include <cstdint>",
         "#include <limits>",
         "#include <string_view>",
         "",
         '#include "core/messages/feedback.hpp"',
         '#include "core/messages/info.hpp"',
         '#include "core/messages/command.hpp"',
         '#include "core/messages/motor_driver_info.hpp"',
         '#include "util/ip_address.hpp"',
         '#include "util/mac_address.hpp"',
         '#include "util/unique_identifier.hpp"',
         '#include "core/messages/nano/nano_conversions.hpp"']
    h += [f'#include "{x}"' for x in sorted(headers)]
    namespace = "vaxo::core::messages::nano"
    write_namespaced(os.path.join(out, "core/messages/nano/nano_views.hpp"), h, namespace,
                     ["class NanoFeedback;",
                      "",
                      "inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();",
                      "",
                      "\n\n".join(decls)])
    write_namespaced(os.path.join(out, "core/messages/nano/nano_views.cpp"),
                     ['#include "core/messages/nano/nano_views.hpp"', "", '#include "core/messages/nano/nano_feedback.hpp"'],
                     namespace, defs)

# ---------------------------------------------------------------------------
# Records table

VALUE_KINDS = {"real", "int32", "int64", "flag"}
RECORD_KINDS = VALUE_KINDS | {"enum", "text", "id", "ipv4", "mac", "part", "ids", "bytes", "hidden_flag"}


class Record:
    def __init__(self, name, interface, validated, line):
        self.name = name
        self.interface = interface
        self.validated = validated
        self.line = line
        self.fields = []  # dict(kind, name, arg, accessor, line)


def parse_records(path):
    records = []
    current = None
    for number, text in table_lines(path):
        words = text.split()
        if not text[0].isspace():
            if words[0] != "record" or len(words) < 4 or words[2] != "implements":
                fail(path, number, "expected 'record <Class> implements <Interface> [validated]'")
            if any(w != "validated" for w in words[4:]):
                fail(path, number, "unknown word after the interface")
            current = Record(words[1], words[3], "validated" in words[4:], number)
            records.append(current)
            continue
        if current is None:
            fail(path, number, "field outside a record")
        options = dict(w.split("=", 1) for w in words if "=" in w)
        plain = [w for w in words if "=" not in w]
        kind = plain[0]
        if kind not in RECORD_KINDS or len(plain) < 2:
            fail(path, number, f"unknown field kind '{kind}'")
        needs_arg = kind in ("enum", "part", "ids", "bytes")
        if needs_arg != (len(plain) == 3) or len(plain) > 3:
            fail(path, number, f"'{kind}' takes {'one argument' if needs_arg else 'no argument'}")
        name = plain[1] if kind != "enum" else plain[2]
        arg = plain[2] if kind in ("part", "ids", "bytes") else (plain[1] if kind == "enum" else None)
        accessor = options.pop("accessor", None)
        if options:
            fail(path, number, f"unknown option {', '.join(options)}")
        if accessor is None:
            if kind in ("ids", "bytes"):
                accessor = arg
            elif kind in ("flag", "hidden_flag") and name.startswith("has"):
                accessor = name
            else:
                accessor = "get" + name[0].upper() + name[1:]
        current.fields.append({"kind": kind, "name": name, "arg": arg, "accessor": accessor, "line": number})
    return records


def record_types(field):
    """(member type, accessor result type) of a field."""
    kind = field["kind"]
    return {
        "real": ("double", "double"),
        "int32": ("std::int32_t", "std::int32_t"),
        "int64": ("std::int64_t", "std::int64_t"),
        "flag": ("bool", "bool"),
        "hidden_flag": ("bool", "bool"),
        "text": ("std::string", "std::string_view"),
        "id": ("vaxo::util::UniqueIdentifier", "vaxo::util::UniqueIdentifier"),
        "ipv4": ("vaxo::util::IpAddress", "vaxo::util::IpAddress"),
        "mac": ("vaxo::util::MacAddress", "vaxo::util::MacAddress"),
        "ids": ("std::vector<vaxo::util::UniqueIdentifier>", None),
        "bytes": ("std::vector<ByteArray>", None),
    }.get(kind) or (("enums::" + field["arg"],) * 2 if kind == "enum" else (field["arg"], "const " + field["arg"] + "&"))


def record_initial(field):
    return {
        "real": "support::kNaN", "int32": "0", "int64": "0", "flag": "false", "hidden_flag": "false",
        "id": "0", "mac": "support::kBroadcastMac",
    }.get(field["kind"], "enums::firstConstant<enums::" + field["arg"] + ">()" if field["kind"] == "enum" else None)


def emit_records(path, records, out):
    known = set()
    decls = []
    defs = []
    for r in records:
        for f in r.fields:
            if f["kind"] == "part" and f["arg"] not in known:
                fail(path, f["line"], f"part {f['arg']} must be listed before {r.name}")
        known.add(r.name)
        names = [f["name"] for f in r.fields]
        if len(set(names)) != len(names):
            fail(path, r.line, "a field name is used twice")
        member = lambda f: f["name"] + "_"
        d = [f"// {r.interface} as plain values.", f"class {r.name} final : public {r.interface} {{", " public:"]
        reserve = [f for f in r.fields if f["kind"] == "ids"]
        if reserve:
            d.append(f"  {r.name}() {{ {' '.join(member(f) + '.reserve(10);' for f in reserve)} }}")
        else:
            d.append(f"  {r.name}() = default;")
        d.append("")
        d.append("  // Every field from the source's getters, parts into this record's own parts.")
        if r.validated:
            d.append("  // A source with a malformation is refused (IllegalArgumentError with its")
            d.append("  // text) before any field changes.")
        d.append(f"  void copyFrom(const {r.interface}& source);")
        parts = [f for f in r.fields if f["kind"] == "part"]
        if r.validated and parts:
            d.append("")
            d.append("  // One bit per part, for a copy that a reader of a few parts can keep cheap.")
            d.append("  using Parts = std::uint32_t;")
            for i, f in enumerate(parts):
                d.append(f"  static constexpr Parts k{f['name'][0].upper() + f['name'][1:]}Part = Parts{{1}} << {i};")
            d.append(f"  static constexpr Parts kAllParts = (Parts{{1}} << {len(parts)}) - 1;")
            d.append("  // copyFrom(source) for the fields that are no part and for the parts in")
            d.append("  // parts; every other part keeps what it held. Refuses as copyFrom does.")
            d.append(f"  void copyFrom(const {r.interface}& source, Parts parts);")
        d.append("")
        for f in r.fields:
            mtype, rtype = record_types(f)
            if f["kind"] in ("ids", "bytes"):
                elem = "vaxo::util::UniqueIdentifier" if f["kind"] == "ids" else "ByteArray"
                d.append(f"  void {f['accessor']}(std::vector<{elem}>& list) const override {{ list.assign({member(f)}.begin(), {member(f)}.end()); }}")
            else:
                d.append(f"  {rtype} {f['accessor']}() const override {{ return {member(f)}; }}")
        if r.validated:
            d.append("  std::string_view getMalformation() const override { return {}; }")
        d.append("")
        d.append("  // Reals compare by bit pattern with every NaN one value (+0.0 and -0.0 differ).")
        d.append(f"  bool equals(const {r.name}& other) const;")
        d.append(f"  friend bool operator==(const {r.name}& a, const {r.name}& b) {{ return a.equals(b); }}")
        d.append("  std::int32_t hashCode() const;")
        d.append("  std::string toString() const;")
        d.append("  void appendTo(std::string& out) const;")
        d.append("")
        d.append(" private:")
        for f in r.fields:
            mtype, _ = record_types(f)
            init = record_initial(f)
            init = f"{{{init}}}" if init is not None else ""
            d.append(f"  {mtype} {member(f)}{init};")
        d.append("};")
        decls.append("\n".join(d))

        c = []
        masked = r.validated and parts
        if masked:
            c.append(f"void {r.name}::copyFrom(const {r.interface}& source) {{ copyFrom(source, kAllParts); }}")
            c.append("")
            c.append(f"void {r.name}::copyFrom(const {r.interface}& source, Parts parts) {{")
        else:
            c.append(f"void {r.name}::copyFrom(const {r.interface}& source) {{")
        c.append("  if (&source == this) return;")
        if r.validated:
            c.append("  if (const std::string_view malformation = source.getMalformation(); !malformation.empty()) {")
            c.append("    throw vaxo::util::IllegalArgumentError(std::string(malformation));")
            c.append("  }")
        for f in r.fields:
            if f["kind"] == "part" and masked:
                bit = f"k{f['name'][0].upper() + f['name'][1:]}Part"
                c.append(f"  if ((parts & {bit}) != 0) {member(f)}.copyFrom(source.{f['accessor']}());")
            elif f["kind"] == "part":
                c.append(f"  {member(f)}.copyFrom(source.{f['accessor']}());")
            elif f["kind"] in ("ids", "bytes"):
                c.append(f"  source.{f['accessor']}({member(f)});")
            else:
                c.append(f"  {member(f)} = source.{f['accessor']}();")
        c.append("}")
        c.append("")
        ordered = [f for f in r.fields if f["kind"] in VALUE_KINDS] + \
                  [f for f in r.fields if f["kind"] not in VALUE_KINDS and f["kind"] != "hidden_flag"]
        tests = []
        hashes = []
        for f in ordered:
            m = member(f)
            k = f["kind"]
            if k == "real":
                tests.append(f"support::sameReal({m}, other.{m})")
                hashes.append(f"support::hashReal({m})")
            elif k == "part":
                tests.append(f"{m}.equals(other.{m})")
                hashes.append(f"{m}.hashCode()")
            else:
                tests.append(f"{m} == other.{m}")
                hashes.append({
                    "int32": m, "int64": f"support::hashLong({m})", "flag": f"support::hashFlag({m})",
                    "text": f"support::hashText({m})", "id": f"{m}.hashCode()", "mac": f"{m}.hashCode()",
                    "ipv4": f"support::hashIpv4({m})", "enum": f"enums::hashCode({m})",
                    "ids": f"support::hashIds({m})", "bytes": f"support::hashByteArrays({m})",
                }[k])
        c.append(f"bool {r.name}::equals(const {r.name}& other) const {{")
        c.append("  if (&other == this) return true;")
        c.append("  return " + "\n      && ".join(tests) + ";")
        c.append("}")
        c.append("")
        c.append(f"std::int32_t {r.name}::hashCode() const {{")
        c.append("  std::uint32_t h = 1;")
        for x in hashes:
            c.append(f"  h = h * 59 + static_cast<std::uint32_t>({x});")
        c.append("  return static_cast<std::int32_t>(h);")
        c.append("}")
        c.append("")
        c.append(f"std::string {r.name}::toString() const {{")
        c.append("  std::string out;")
        c.append("  appendTo(out);")
        c.append("  return out;")
        c.append("}")
        c.append("")
        c.append(f"void {r.name}::appendTo(std::string& out) const {{")
        first = True
        for f in r.fields:
            if f["kind"] == "hidden_flag":
                continue
            prefix = f"{r.name}(" if first else ", "
            first = False
            c.append(f"  out += {cpp_string(prefix + f['name'] + '=')};")
            m = member(f)
            k = f["kind"]
            c.append({
                "real": f"  support::appendReal(out, {m});",
                "int32": f"  out += std::to_string({m});",
                "int64": f"  out += std::to_string({m});",
                "flag": f"  out += {m} ? \"true\" : \"false\";",
                "text": f"  out += {m};",
                "id": f"  out += {m}.toString();",
                "mac": f"  out += {m}.toString();",
                "ipv4": f"  support::appendIpv4(out, {m});",
                "enum": f"  out += enums::toString({m});",
                "part": f"  {m}.appendTo(out);",
                "ids": f"  support::appendIds(out, {m});",
                "bytes": f"  support::appendByteArrays(out, {m});",
            }[k])
        c.append('  out += ")";')
        c.append("}")
        defs.append("\n".join(c))

    h = ["#pragma once",
         "// Generated by model_gen.py from records.table: the plain records, value",
         "// copies of the message model's interfaces that outlive the datagram they",
         "// were filled from. A record is created once with all its parts and refilled",
         "// in place by copyFrom; it is not synchronised (one writer, readers after it).",
         "",
         "#include <cstdint>",
         "#include <string>",
         "#include <string_view>",
         "#include <vector>",
         "",
         '#include "core/messages/feedback.hpp"',
         '#include "core/messages/info.hpp"',
         '#include "core/messages/motor_driver_info.hpp"',
         '#include "core/messages/simple/record_support.hpp"']
    namespace = "vaxo::core::messages::simple"
    write_namespaced(os.path.join(out, "core/messages/simple/simple_records.hpp"), h, namespace,
                     ["\n\n".join(decls)])
    write_namespaced(os.path.join(out, "core/messages/simple/simple_records.cpp"),
                     ['#include "core/messages/simple/simple_records.hpp"', "", '#include "util/errors.hpp"'],
                     namespace, ["\n\n".join(defs)])


# ---------------------------------------------------------------------------


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("what", choices=["enums", "views", "records"])
    parser.add_argument("--schemas")
    parser.add_argument("--table", required=True)
    parser.add_argument("--enums")
    parser.add_argument("--out", required=True)
    args = parser.parse_args(argv)
    try:
        if args.what == "enums":
            emit_enums(args.table, parse_enums(args.table), Schemas(args.schemas), args.out)
        elif args.what == "views":
            schemas = Schemas(args.schemas)
            enums = {e.name: e for e in parse_enums(args.enums)}
            emit_views(args.table, parse_views(args.table), schemas, enums, args.out)
        else:
            emit_records(args.table, parse_records(args.table), args.out)
    except TableError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
