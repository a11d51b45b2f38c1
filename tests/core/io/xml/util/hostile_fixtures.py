#!/usr/bin/python3
"""Writes the hostile XML fixtures of the binding's tests into a folder.

usage: hostile_fixtures.py <folder> <port of a 127.0.0.1 listener> <marker file>

Each document is built with lxml (the DOCTYPE lines through its serializer)
and checked well-formed with xmllint --noout, which loads nothing itself."""

import subprocess
import sys
from pathlib import Path

from lxml import etree


def write(folder: Path, name: str, root, doctype=None, entity=None):
    if entity is not None:
        root.append(etree.Entity(entity))
    text = etree.tostring(root.getroottree(), xml_declaration=True, encoding="UTF-8", doctype=doctype)
    path = folder / name
    path.write_bytes(text)
    # --huge lets xmllint past its own depth limit; --nonet keeps it off the network.
    subprocess.run(["xmllint", "--noout", "--nonet", "--huge", str(path)], check=True)


def main():
    folder, port, marker = Path(sys.argv[1]), int(sys.argv[2]), Path(sys.argv[3])
    folder.mkdir(parents=True, exist_ok=True)

    root = etree.Element("Root", A="1")
    etree.SubElement(root, "CHILD", B="2")
    etree.SubElement(root, "vAlUe").text = "3"
    write(folder, "mixed_case.xml", root)

    root = etree.Element("root")
    value = etree.SubElement(root, "value")
    value.text = "1 "
    cdata = etree.SubElement(root, "value")
    cdata.text = etree.CDATA(" 2 <&> ")
    write(folder, "cdata.xml", root)

    root = etree.Element("root")
    write(folder, "xxe.xml", root, f'<!DOCTYPE root [<!ENTITY xxe SYSTEM "file://{marker}">]>', "xxe")

    root = etree.Element("root")
    write(folder, "dtd_url.xml", root, f'<!DOCTYPE root SYSTEM "http://127.0.0.1:{port}/evil.dtd">')

    root = etree.Element("root")
    write(folder, "parameter_entity.xml", root,
          f'<!DOCTYPE root [<!ENTITY % remote SYSTEM "http://127.0.0.1:{port}/p.dtd"> %remote;]>')

    laughs = ['<!ENTITY lol0 "lol">'] + [
        f'<!ENTITY lol{i} "{("&lol%d;" % (i - 1)) * 10}">' for i in range(1, 10)]
    root = etree.Element("root")
    write(folder, "billion_laughs.xml", root, "<!DOCTYPE root [" + "".join(laughs) + "]>", "lol9")

    root = etree.Element("root")
    node = root
    for _ in range(10_000 - 1):
        node = etree.SubElement(node, "n")
    write(folder, "deep.xml", root)


if __name__ == "__main__":
    main()
