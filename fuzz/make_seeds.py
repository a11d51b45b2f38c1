#!/usr/bin/python3
"""Writes the seeds of the simulator and gateway relay fuzz targets: runs of
real frames, their messages built with Google's protobuf from the project's
schemas (protoc --python_out into a scratch directory), in the record
layouts the two targets read (see the top of simulator_fuzz.cpp and
gateway_relay_fuzz.cpp).

The image decoder's seeds of costly images (fuzz/corpus/image_decode/
hostile_*) and of the files each reader's library refuses (refused_*) come
from tests/importers/hostile_images.py, which this script runs too.

usage: fuzz/make_seeds.py     (from anywhere; rewrites fuzz/corpus/simulator
                               and fuzz/corpus/gateway_relay, and writes
                               fuzz/corpus/protocol_frame/largest_frame and
                               the hostile and refused image seeds)
Needs Debian's protobuf-compiler, python3-protobuf and python3-pil.
"""
import os
import pathlib
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import wire_frames  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
ALL_DEVICES = 16383


def generated_modules(scratch):
    schemas = sorted(str(p.relative_to(ROOT / "proto")) for p in (ROOT / "proto").rglob("*.proto"))
    subprocess.run(["protoc", "--python_out=" + scratch, "-I" + str(ROOT / "proto"), "-I/usr/include"] + schemas,
                   check=True, cwd=ROOT / "proto")
    sys.path.insert(0, scratch)
    from vaxo.protocol.protos.core import root_message_pb2  # noqa: E402
    return root_message_pb2


def frame(message, destination=0, source=0, trailing=b""):
    return wire_frames.frame(message.SerializeToString(), destination, source, trailing)


def simulator_run(datagrams):
    return b"".join(struct.pack(">H", len(d)) + d for d in datagrams)


# Gateway records: what | client or slot and module, then length and datagram.
def client(pick, datagram):
    return bytes([0 | pick << 2]) + struct.pack(">H", len(datagram)) + datagram


def reply(slot, module, datagram):
    return bytes([1 | slot << 2 | module << 4]) + struct.pack(">H", len(datagram)) + datagram


SWEEP = b"\x02"


def main():
    with tempfile.TemporaryDirectory() as scratch:
        pb = generated_modules(scratch)
        Root = pb.RootMessage

        def root(**fields):
            message = Root()
            for path, value in fields.items():
                target = message
                parts = path.split("__")
                for part in parts[:-1]:
                    target = getattr(target, part)
                setattr(target, parts[-1], value)
            return message

        info = root(request_settings=True, request_firmware_info=True, request_hardware_info=True,
                    request_ethernet_info=1)
        rename = root(settings__name__name="J2", settings__name__family="Leg", request_settings=True)
        long_name = root(settings__name__name="N" * 20000, settings__name__family="F" * 20000)
        feedback = root(request_feedback=True, request_command=True)
        command = root(command__lifetime_ms=200, command__actuator_command__position__revolutions=2,
                       command__actuator_command__position__offset=0.25, command__actuator_command__velocity=1.5,
                       command__io_command__a__pin1__int_value=-7, command__io_command__b__pin3__float_value=2.5,
                       request_feedback=True)
        debug = root(debug__debug1=1.0, debug__debug9=-3.0, request_feedback=True)
        echo = root(echo__tx_time=5, echo__sequence_number=9, echo__payload=b"\x00" * 64)
        big_echo = root(echo__payload=b"\xAB" * 65000, request_feedback=True)
        hardware = root(hardware_info__serial_number="X" * 3000, hardware_info__mechanical_type="M" * 3000,
                        request_hardware_info=True)

        simulator = {
            "info_each": [frame(info, d, 7) for d in (0, 1, 2)],
            "info_all": [frame(info, ALL_DEVICES, 300)],
            "rename_then_ask": [frame(rename, 1, 5), frame(info, ALL_DEVICES, 5)],
            "name_too_long": [frame(long_name, 0), frame(long_name, 0), frame(info, 0)],
            "command_feedback": [frame(command, 1), frame(feedback, 1), frame(debug, ALL_DEVICES), frame(feedback, 1)],
            "echo": [frame(echo, ALL_DEVICES, 9)],
            "big_echo": [frame(big_echo, 0)],
            "bootloader_hardware": [frame(hardware, 2), frame(hardware, 2), frame(info, 2)],
            "bytes_after_frame": [frame(info, 1, trailing=b"\x08\x01\x08\x02")],
            "bad_sub_address": [b"\x00\x06\x20\x80\x80\x01\x08\x01", frame(info, 16382)],
            "cut_frame": [frame(info, 1)[:-2], b"\x00", b""],
        }
        relay = {
            "broadcast_then_replies": [client(0, frame(info, ALL_DEVICES, 1)),
                                       reply(0, 0, frame(info, 0, 0)), reply(0, 1, frame(info, 0, 3)),
                                       reply(0, 2, frame(info, 5, 0)), client(0, frame(feedback, 2)),
                                       reply(0, 1, frame(feedback, 0, 3))],
            "two_clients": [client(0, frame(info, ALL_DEVICES)), client(2, frame(info, ALL_DEVICES)),
                            reply(0, 0, frame(info)), reply(1, 0, frame(info)), client(2, frame(rename, 1)),
                            reply(1, 0, frame(rename))],
            "idle_sweeps": [client(0, frame(info, ALL_DEVICES)), SWEEP, client(1, frame(info, ALL_DEVICES)), SWEEP,
                            SWEEP, client(0, frame(info, ALL_DEVICES)), reply(0, 0, frame(info))],
            "full_table": [client(i, frame(info, ALL_DEVICES)) for i in range(6)] + [reply(3, 0, frame(info))],
            "from_module_network": [client(6, frame(info, ALL_DEVICES)), reply(0, 6, frame(info))],
            "bytes_after_frame": [client(0, frame(info, ALL_DEVICES, trailing=b"\x08\x01")),
                                  reply(0, 0, frame(info, trailing=b"\x08\x02\x08\x03")),
                                  client(0, frame(info, 1, trailing=b"\x00"))],
            "short_range": [client(0, b"\x00\x09\x20\xFF\x7F\x08\x01"), reply(0, 0, b"\x00\x09\x10\x05\x08\x01")],
            "stacked": [client(0, b"\x00\x14" + b"\x10\x00\x20\x05" * 5)],
            "relayed_loop": [client(0, frame(info, ALL_DEVICES, 16382))],
            "cut_header_run": [client(0, b"\x00\x07\x10\x05\x20\xFF\x7F\x10\xFF"), client(0, frame(info, ALL_DEVICES))],
            "broadcast_address_reply": [client(0, frame(info, ALL_DEVICES)), reply(0, 7, frame(info)),
                                        reply(0, 0, frame(info))],
            "long_reply": [client(0, frame(info, ALL_DEVICES)), reply(0, 0, frame(echo, 0, 1, b"\x00" * 1400))],
        }
        # The frame reader's own corpus gets one frame of the largest length.
        largest = root(request_feedback=True)
        largest.echo.payload = b""
        envelope = len(frame(largest, 5))
        largest.echo.payload = b"\xCD" * (2 + 0xFFFF - envelope - 4)
        assert len(frame(largest, 5)) == 2 + 0xFFFF, len(frame(largest, 5))
        (ROOT / "fuzz" / "corpus" / "protocol_frame" / "largest_frame").write_bytes(frame(largest, 5))

        for name, runs, encode in (("simulator", simulator, simulator_run), ("gateway_relay", relay, b"".join)):
            directory = ROOT / "fuzz" / "corpus" / name
            directory.mkdir(parents=True, exist_ok=True)
            for old in directory.iterdir():
                if not old.name.startswith("regression_"):
                    old.unlink()
            for seed, records in runs.items():
                (directory / seed).write_bytes(encode(records))
    subprocess.run([sys.executable, str(ROOT / "tests" / "importers" / "hostile_images.py"),
                    str(ROOT / "fuzz" / "corpus" / "image_decode"), "seeds"], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
