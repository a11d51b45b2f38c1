"""Writes the gains files of the reader's tests, built with lxml.

Usage: make_gains_fixtures.py OUT_DIR PORT MARKER

PORT is a listener on 127.0.0.1 that a DTD URL points at, MARKER a file that
an external entity names: a reader that loads either is caught by the test.
"""

import sys

from lxml import etree


def write(path, root, doctype=None):
    data = etree.tostring(root, xml_declaration=True, encoding='UTF-8', doctype=doctype)
    with open(path, 'wb') as f:
        f.write(data)


def field(parent, tag, text):
    element = etree.SubElement(parent, tag)
    element.text = text
    return element


def main():
    out, port, marker = sys.argv[1], sys.argv[2], sys.argv[3]

    # Mixed case: Position and CONTROL_STRATEGY are other elements, KP and
    # Kd inside position are kp and kd.
    root = etree.Element('gains')
    field(root, 'CONTROL_STRATEGY', '4 4')
    upper = etree.SubElement(root, 'Position')
    field(upper, 'kp', '9 9')
    position = etree.SubElement(root, 'position')
    field(position, 'KP', '1 2')
    field(position, 'Kd', '0.5 0.25')
    write(f'{out}/mixed_case.xml', root)

    # CDATA: the section is the field's first child and holds its vector.
    root = etree.Element('gains')
    velocity = etree.SubElement(root, 'velocity')
    ki = etree.SubElement(velocity, 'ki')
    ki.text = etree.CDATA(' 3 <4> ')
    write(f'{out}/cdata.xml', root)
    root = etree.Element('gains')
    velocity = etree.SubElement(root, 'velocity')
    ki = etree.SubElement(velocity, 'ki')
    ki.text = etree.CDATA('3 4')
    write(f'{out}/cdata_vector.xml', root)

    # An external entity aimed at the marker file.
    root = etree.Element('gains')
    kp = etree.SubElement(etree.SubElement(root, 'position'), 'kp')
    kp.append(etree.Entity('marker'))
    write(f'{out}/xxe.xml', root, doctype=f'<!DOCTYPE gains [<!ENTITY marker SYSTEM "file://{marker}">]>')

    # A DTD to be fetched from the listener.
    root = etree.Element('gains')
    field(etree.SubElement(root, 'position'), 'kp', '1')
    write(f'{out}/dtd_url.xml', root, doctype=f'<!DOCTYPE gains SYSTEM "http://127.0.0.1:{port}/gains.dtd">')

    # Billion laughs: ten levels of ten references each.
    entities = ['<!ENTITY lol0 "lol">']
    for level in range(1, 10):
        entities.append(f'<!ENTITY lol{level} "' + f'&lol{level - 1};' * 10 + '">')
    root = etree.Element('gains')
    kp = etree.SubElement(etree.SubElement(root, 'position'), 'kp')
    kp.append(etree.Entity('lol9'))
    write(f'{out}/billion_laughs.xml', root, doctype='<!DOCTYPE gains [' + ''.join(entities) + ']>')

    # 10,000 elements deep, the vector at the bottom.
    root = etree.Element('gains')
    node = etree.SubElement(root, 'position')
    for _ in range(10000):
        node = etree.SubElement(node, 'deeper')
    node.text = '1'
    write(f'{out}/deep.xml', root)


if __name__ == '__main__':
    main()
