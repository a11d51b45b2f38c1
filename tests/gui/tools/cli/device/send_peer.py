#!/usr/bin/python3
"""Runs one `vaxo device send` inside a private network namespace (the
caller's `unshare -rn`) against peers on loopback, and reports what the
command printed and what every peer received, decoded by Google's protobuf.

usage: send_peer.py <generated dir> <vaxo> <peer> <command argument>...

<peer> is one of
  ack       a module on 127.0.0.2 that answers every message
  errors    a module on 127.0.0.2 that answers with two configuration errors
  refused   a module on 127.0.0.2 that answers config_success false, no reason
  accepted  a module on 127.0.0.2 that answers config_success true
  silent    a module on 127.0.0.2 that never answers
  imitation `vaxo imitation --localhost` on 127.0.0.1, and a silent
            module on 127.0.0.2 that only records
  garbled   the imitation on 127.0.0.1, and a module on 127.0.0.2 whose
            answer to every message is the one byte FF, no frame at all
The report: "exit <code>", the command's standard output and error after
"--- out" and "--- err", then after "--- received" one line per datagram:
"<address> <destination sub-address> <message in protobuf text format>".
"""
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, sys.argv[1])
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "support"))
import wire_frames  # noqa: E402
from wire_frames import read_varint  # noqa: E402
from google.protobuf import text_format  # noqa: E402
from vaxo.protocol.protos.core import root_message_pb2  # noqa: E402

VAXO, PEER, ARGS = sys.argv[2], sys.argv[3], sys.argv[4:]
PORT = 16665
CONFIG_ERRORS = ["gear ratio out of range", "motor: unknown type"]


def unframe(datagram):
    (length,) = struct.unpack(">H", datagram[:2])
    if len(datagram) != 2 + length:
        raise SystemExit("frame length %d for %d bytes" % (length, len(datagram)))
    at, destination = 2, 0
    while at < len(datagram) and datagram[at] in (0x10, 0x20):
        tag = datagram[at]
        value, at = read_varint(datagram, at + 1)
        if tag == 0x20:
            destination = value
    message = root_message_pb2.RootMessage()
    message.ParseFromString(datagram[at:])
    return destination, message


def answer(request):
    reply = root_message_pb2.RootMessage()
    reply.echo.CopyFrom(request.echo)
    if PEER == "errors":
        reply.settings.motor_driver.config_errors.extend(CONFIG_ERRORS)
    elif PEER in ("refused", "accepted"):
        reply.settings.motor_driver.config_success = PEER == "accepted"
    return wire_frames.frame(reply.SerializeToString())


def port_bound(address):
    """True once a UDP socket is bound to address:PORT in this namespace."""
    wanted = "%08X:%04X" % (struct.unpack("<I", socket.inet_aton(address))[0], PORT)
    with open("/proc/net/udp") as table:
        return any(line.split()[1] == wanted for line in table.readlines()[1:])


def main():
    subprocess.run(["/usr/sbin/ip", "link", "set", "lo", "up"], check=True)
    module = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    module.bind(("127.0.0.2", PORT))
    imitation = None
    if PEER in ("imitation", "garbled"):
        imitation = subprocess.Popen([VAXO, "imitation", "--localhost", "-f", "Arm", "-n", "J1"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not port_bound("127.0.0.1"):
            if time.monotonic() > deadline:
                raise SystemExit("the imitation did not start")
            time.sleep(0.05)
    command = subprocess.Popen([VAXO, "device", "send"] + ARGS, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    received = []
    while True:
        done = command.poll() is not None
        ready, _, _ = select.select([module], [], [], 0 if done else 0.05)
        if not ready:
            if done:
                break
            continue
        datagram, sender = module.recvfrom(65536)
        destination, message = unframe(datagram)
        received.append("127.0.0.2 %d %s" % (destination, text_format.MessageToString(message, as_one_line=True)))
        if PEER in ("ack", "errors", "refused", "accepted") and not message.reset:
            module.sendto(answer(message), sender)
        if PEER == "garbled" and not message.reset:
            module.sendto(b"\xff", sender)
    out, err = command.communicate()
    if imitation is not None:
        imitation.send_signal(signal.SIGTERM)
        imitation.wait(10)
    sys.stdout.write("exit %d\n--- out\n%s--- err\n%s--- received\n" % (command.returncode, out.decode(),
                                                                       err.decode()))
    for line in received:
        sys.stdout.write(line + "\n")


main()
