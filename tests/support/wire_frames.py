"""Frames as the modules send them, built by the Python test peers.

A frame is a 16-bit big-endian length L, then the sub-address header (source
as field 2, destination as field 4, each a varint, left out when 0), then the
message bytes; L counts the header and the message (doc/frame_format.md).
The peers import this file from tests/support/ by path.
"""

import socket
import struct


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def read_varint(data, at):
    """Returns the varint at data[at] and the index after it."""
    shift = value = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def frame(message_bytes, destination=0, source=0, trailing=b""):
    """One frame of message_bytes; trailing bytes follow it in the datagram."""
    header = b""
    if source:
        header += b"\x10" + varint(source)
    if destination:
        header += b"\x20" + varint(destination)
    payload = header + message_bytes
    return struct.pack(">H", len(payload)) + payload + trailing


def forged_udp(source, sport, destination, dport, payload):
    """Sends payload as one UDP datagram from source:sport, an address of the
    caller's choosing, through a raw socket (which the root of a private
    network namespace may open)."""
    udp = struct.pack("!HHHH", sport, dport, 8 + len(payload), 0) + payload
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, 17, 0,
                     socket.inet_aton(source), socket.inet_aton(destination))
    with socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW) as raw:
        raw.sendto(ip + udp, (destination, 0))
