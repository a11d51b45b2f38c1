#!/usr/bin/python3
"""Generator of the message model's C++ code from its side tables.

    model_gen.py enums   --schemas <descriptor set> --table <enums table> --out <dir>
    model_gen.py views   --schemas <descriptor set> --table <views table> --enums <enums table> --out <dir>
    model_gen.py records --table <records table> --out <dir>

The descriptor set is protoc's --descriptor_set_out (with --include_imports)
over the project's schemas. Every protocol name a table uses is resolved
against it, so a table that no longer matches the schemas fails the build
with the table's file and line. Output goes to <dir> only.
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
        for file in fds.file:
            prefix = file.package
            for e in file.enum_type:
                self._enum(prefix, e)
            for m in file.message_type:
                self._message(prefix, m)

    def _enum(self, prefix, e):
        self.enums[f"{prefix}.{e.name}"] = [(v.name, v.number) for v in e.value]

    def _message(self, prefix, m):
        name = f"{prefix}.{m.name}"
        self.messages[name] = m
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
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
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
    h.append("")
    h.append("namespace vaxo::core::messages::enums {")
    h.append("")
    h.append("// The constant tables of one enum; specialised for every enum below.")
    h.append("template <class E>")
    h.append("struct EnumTable;")
    h.append("")
    h.append("inline constexpr std::int32_t kNoNumber = std::numeric_limits<std::int32_t>::min();")
    h.append("inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();")
    for data in resolved:
        e = data["enum"]
        n = data["size"]
        t = e.name
        h.append("")
        where = f" (nested in {e.holder})" if e.holder else ""
        src = f", from {e.source}" if e.source else ""
        h.append(f"// {t}{where}{src}.")
        h.append(f"enum class {t} : std::uint8_t {{ {', '.join(data['names'])} }};")
        h.append("")
        h.append("template <>")
        h.append(f"struct EnumTable<{t}> {{")
        h.append(f"  static constexpr std::string_view kTypeName = {cpp_string(t)};")
        h.append(f"  static constexpr std::array<{t}, {n}> kValues{{{', '.join(f'{t}::{c}' for c in data['names'])}}};")
        h.append(f"  static constexpr std::array<std::string_view, {n}> kNames{{{', '.join(cpp_string(c) for c in data['names'])}}};")
        texts = data.get("labels", data["names"])
        h.append(f"  static constexpr std::array<std::string_view, {n}> kTexts{{{', '.join(cpp_string(c) for c in texts)}}};")
        if "doubles" in data:
            h.append(f"  static constexpr std::array<double, {n}> kDoubleValues{{{', '.join(cpp_double(v) for v in data['doubles'])}}};")
        if "xml" in data:
            h.append(f"  static constexpr std::array<std::string_view, {n}> kXmlNames{{{', '.join(cpp_string(v) for v in data['xml'])}}};")
        if "counterpart" in e.flags or (e.source and e.source != "bool"):
            nums = ", ".join("kNoNumber" if v is None else str(v) for v in data["counterpart"])
            h.append(f"  // The protocol number that stands for each constant, kNoNumber for none.")
            h.append(f"  static constexpr std::array<std::int32_t, {n}> kProtocolNumbers{{{nums}}};")
            h.append(f"  static constexpr bool kHasCounterpart = {'true' if 'counterpart' in e.flags else 'false'};")
        if data["from_proto"]:
            lo = min(data["from_proto"])
            hi = max(data["from_proto"])
            cells = []
            for number in range(lo, hi + 1):
                cells.append(str(data["from_proto"].get(number, 255)))
            h.append(f"  // Ordinal of each protocol number from kProtocolMin on; 255 where the protocol has none.")
            h.append(f"  static constexpr std::int32_t kProtocolMin = {lo};")
            h.append(f"  static constexpr std::array<std::uint8_t, {hi - lo + 1}> kFromProtocol{{{', '.join(cells)}}};")
        if data["from_bool"]:
            h.append(f"  // Ordinals of false and true.")
            h.append(f"  static constexpr std::array<std::uint8_t, 2> kFromBool{{{data['from_bool'][False]}, {data['from_bool'][True]}}};")
        for col, nums in data["maps"].items():
            cells = ", ".join("kNoNumber" if v is None else str(v) for v in nums)
            h.append(f"  // {col}: numbers of {e.maps[col]}.")
            h.append(f"  static constexpr std::array<std::int32_t, {n}> k{col[0].upper() + col[1:]}Numbers{{{cells}}};")
        seed = zlib.crc32(t.encode()) & 0x7FFFFFFF
        h.append(f"  // Fixed per enum, so the constants of different enums hash apart.")
        h.append(f"  static constexpr std::int32_t kHashSeed = {seed};")
        h.append("};")
    h.append("")
    h.append("}  // namespace vaxo::core::messages::enums")
    h.append("")
    write_file(os.path.join(out, "core/messages/model_enums.hpp"), "\n".join(h))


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
            import model_gen_views

            model_gen_views.generate(args)
        else:
            import model_gen_records

            model_gen_records.generate(args)
    except TableError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
