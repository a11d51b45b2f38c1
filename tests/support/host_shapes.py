"""Generated host shapes in private network namespaces, and what the lookup
and the gateway must make of them, computed from the kernel's own view.

Run as the root of a new network namespace (unshare -rn). A shape is one or
two links (veth pairs) from this namespace, the host, to a peer namespace of
its own in which one simulator serves one module; every link carries one to
three IPv4 networks drawn from /8 to /32, set with and without a broadcast
address, or with a peer. Whatever the generator meant, the expectation is
computed from `ip -j addr` of the host (the kernel's view): which simulators
are hosts of which of the host's networks, which networks have no lookup
target, which addresses are a network's own or broadcast address.

    host_shapes.py lookup  SEED COUNT VAXO
    host_shapes.py gateway SEED COUNT VAXO GATEWAY GATEWAY_CLIENT SUPPORT_DIR

lookup: `vaxo lookup` on the host, with a simulator of the host's own too,
finds every simulator on a connected network once, and prints a note for
every interface a /32 leaves without a target. gateway: README's topology,
the server on the host with defaults and on one more network 192.0.2.0/24
to a client namespace running vaxo-gateway-client and `vaxo lookup`; after
the server starts an address is added and one removed; then the lookup
gives each module once, the server numbers exactly the real hosts (so does
a second server whose target is the first), and it refuses every network
and broadcast address as a client. Prints one line
per shape and "FAIL: ..." lines; exits 1 on any failure.
"""

import ipaddress
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

MODULE_PORT = 16665
SERVER_PORT = 16660
FAILURES = []


def run(argv, check=True, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)}: {result.returncode} {result.stderr.strip()}")
    return result


class Namespace:
    """A network namespace of its own, held by a sleeping process."""

    def __init__(self):
        self.holder = subprocess.Popen(["unshare", "-n", "sleep", "infinity"])
        own = os.readlink("/proc/self/ns/net")
        for _ in range(500):
            try:
                if os.readlink(f"/proc/{self.holder.pid}/ns/net") != own:
                    break
            except OSError:
                pass
            time.sleep(0.01)
        self.prefix = ["nsenter", "-t", str(self.holder.pid), "-n"]
        self.ip("link", "set", "lo", "up")

    def ip(self, *args):
        return run(self.prefix + ["ip"] + list(args))

    def close(self):
        self.holder.kill()
        self.holder.wait()


def fail(text):
    FAILURES.append(text)
    print("FAIL: " + text, flush=True)


# The blocks networks are drawn from: /8 from 10/8 alone, everything else
# from a /16 of its own in 172.16.0.0/12.
def draw_network(rng, index, prefix):
    if prefix == 8:
        return ipaddress.ip_network("10.0.0.0/8")
    base = int(ipaddress.ip_address(f"172.{16 + index}.0.0"))
    size = 1 << (32 - prefix)
    offset = rng.randrange(0, (1 << 16) // size) * size
    return ipaddress.ip_network(f"{ipaddress.ip_address(base + offset)}/{prefix}")


def generate(rng):
    """[(own ip-addr arguments, peer-side ip-addr arguments)] per link."""
    links = []
    index = 0
    used_eight = False
    for _ in range(rng.choice([1, 1, 2])):
        addresses = []
        for _ in range(rng.choice([1, 1, 2, 3])):
            kind = rng.choice(["plain", "plain", "brd", "brd", "peer"])
            prefix = rng.choice([8, 16, 23, 24, 25, 29, 30, 31, 32])
            if prefix == 8 and used_eight:
                prefix = 24
            used_eight = used_eight or prefix == 8
            if kind == "peer":
                prefix = 32
            net = draw_network(rng, index, prefix)
            index += 1
            first = int(net.network_address)
            if kind == "peer":
                own, other = ipaddress.ip_address(first + 1), ipaddress.ip_address(first + 2)
                addresses.append(([f"{own}", "peer", f"{other}/32"], [f"{other}", "peer", f"{own}/32"]))
            elif prefix == 32:
                own, other = ipaddress.ip_address(first + 1), ipaddress.ip_address(first + 2)
                addresses.append(([f"{own}/32"], [f"{other}/32"]))
            elif prefix == 31:
                own, other = ipaddress.ip_address(first), ipaddress.ip_address(first + 1)
                if rng.random() < 0.5:
                    own, other = other, own
                addresses.append(([f"{own}/31"], [f"{other}/31"]))
            else:
                hosts = rng.sample(range(1, net.num_addresses - 1), 2)
                own, other = (ipaddress.ip_address(first + h) for h in hosts)
                brd = ["brd", "+"] if kind == "brd" else []
                addresses.append(([f"{own}/{prefix}"] + brd, [f"{other}/{prefix}", "brd", "+"]))
        links.append(addresses)
    return links, index


def kernel_networks(namespace_prefix=()):
    """The host's IPv4 networks by the kernel's view, by the rule the
    programs follow, each with its interface, hosts test, lookup target and
    non-host addresses."""
    listed = json.loads(run(list(namespace_prefix) + ["ip", "-j", "addr"]).stdout)
    networks = []
    for link in listed:
        if "UP" not in link.get("flags", []) or "LOWER_UP" not in link.get("flags", []):
            continue
        loopback = "LOOPBACK" in link.get("flags", [])
        for info in link.get("addr_info", []):
            if info.get("family") != "inet":
                continue
            local = ipaddress.ip_address(info["local"])
            prefix = info["prefixlen"]
            peer = ipaddress.ip_address(info["address"]) if "address" in info and info["address"] != info["local"] else None
            given = ipaddress.ip_address(info["broadcast"]) if "broadcast" in info else None
            base = peer if peer else local
            net = ipaddress.ip_network(f"{base}/{prefix}", strict=False)
            if loopback:
                networks.append({"name": link["ifname"], "loopback": True, "local": local, "net": net})
                continue
            entry = {"name": info.get("label", link["ifname"]), "loopback": False, "local": local, "net": net,
                     "peer": peer, "non_hosts": set()}
            if prefix == 31 and not peer:
                entry["peer"] = ipaddress.ip_address(int(local) ^ 1)
            if prefix <= 30:
                entry["non_hosts"] = {net.network_address, net.broadcast_address}
                if given and given != local:
                    entry["non_hosts"].add(given)
                entry["target"] = given if given and given != local and given != net.broadcast_address else \
                    net.broadcast_address
            else:
                entry["target"] = entry["peer"]
            networks.append(entry)
    return networks


def is_host(network, address):
    if network["loopback"] or address == network["local"]:
        return False
    if network.get("peer") == address:
        return True
    if address not in network["net"] or network["net"].prefixlen >= 31:
        return False
    return address not in network["non_hosts"]


def expected_reach(networks, simulators):
    """{simulator name: set of its addresses the host reaches as a host of
    one of its networks with a lookup target}."""
    reach = {}
    for name, addresses in simulators.items():
        for address in addresses:
            for network in networks:
                if network["loopback"] or network.get("target") is None:
                    continue
                if is_host(network, address):
                    reach.setdefault(name, set()).add(address)
    return reach


def notes_expected(networks):
    by_interface = {}
    for network in networks:
        if network["loopback"]:
            continue
        by_interface.setdefault(network["name"], []).append(network)
    notes = set()
    for name, listed in by_interface.items():
        if all(n.get("target") is None for n in listed):
            n = listed[0]
            notes.add(f"No module is looked for on {name}: {n['local']}/{n['net'].prefixlen} has no other host on "
                      "its link")
    return notes


class Shape:
    """The links of one generated shape, set up from the host."""

    def __init__(self, rng, number, vaxo):
        self.vaxo = vaxo
        self.links, self.drawn = generate(rng)
        self.peers = []
        self.simulators = {}
        self.processes = []
        self.state = tempfile.mkdtemp(prefix="vaxo-shapes-")
        for i, addresses in enumerate(self.links):
            peer = Namespace()
            self.peers.append(peer)
            own, other = f"s{number}h{i}", f"s{number}p{i}"
            run(["ip", "link", "add", own, "type", "veth", "peer", "name", other])
            run(["ip", "link", "set", other, "netns", str(peer.holder.pid)])
            for own_args, peer_args in addresses:
                run(["ip", "addr", "add"] + own_args + ["dev", own])
                peer.ip("addr", "add", *peer_args, "dev", other)
            run(["ip", "link", "set", own, "up"])
            peer.ip("link", "set", other, "up")
            name = f"J{i + 1}"
            self.simulators[name] = {ipaddress.ip_address(p[0].split("/")[0]) for _, p in addresses}
            self.start_simulator(peer.prefix, name, 100 + i)

    def start_simulator(self, prefix, name, sender_id):
        home = os.path.join(self.state, name)
        os.mkdir(home)
        log = open(os.path.join(home, "log"), "w")
        process = subprocess.Popen(list(prefix) + [self.vaxo, "imitation", "-n", name, "-f", "Arm", "--senderid",
                                                   str(sender_id)],
                                   stdout=log, stderr=subprocess.STDOUT, env=dict(os.environ, XDG_CONFIG_HOME=home))
        self.processes.append(process)
        path = os.path.join(home, "log")
        for _ in range(500):
            with open(path) as text:
                if "Starting UDP server on port" in text.read():
                    return
            if process.poll() is not None:
                break
            time.sleep(0.01)
        raise RuntimeError(f"the simulator {name} did not start: {open(path).read()}")

    def describe(self):
        return " | ".join(", ".join(" ".join(o) for o, _ in link) for link in self.links)

    def close(self):
        for process in self.processes:
            process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for peer in self.peers:
            peer.close()
        for link in json.loads(run(["ip", "-j", "link"]).stdout):
            if link["ifname"] != "lo":
                run(["ip", "link", "del", link["ifname"]], check=False)
        shutil.rmtree(self.state, ignore_errors=True)


def lookup_json(prefix, vaxo):
    result = run(list(prefix) + [vaxo, "lookup", "--json", "--network"], check=False)
    try:
        devices = json.loads(result.stdout) if result.stdout.strip() else []
    except ValueError:
        devices = None
    return result, devices


def check_lookup(shape, label, result, devices, reach, notes, extra_names=()):
    if result.returncode != 0 or devices is None:
        fail(f"{label}: lookup exit {result.returncode}, out {result.stdout!r}, err {result.stderr!r}")
        return
    names = [d["Name"] for d in devices]
    want = sorted(list(reach) + list(extra_names))
    if sorted(names) != want:
        fail(f"{label}: found {sorted(names)}, expected {want}; err {result.stderr!r}")
    lines = [line for line in result.stderr.splitlines() if line]
    twice = any(len(addresses) > 1 for addresses in reach.values())
    for line in lines:
        if line.startswith("[Warning]: two modules answered"):
            if not twice:
                fail(f"{label}: a warning though every module answered at one address: {line}")
        elif line not in notes:
            fail(f"{label}: unexpected line on the error stream: {line!r}")
    for note in notes:
        if note not in lines:
            fail(f"{label}: the note {note!r} is missing; err {result.stderr!r}")
    if twice and not any(line.startswith("[Warning]: two modules answered") for line in lines):
        fail(f"{label}: a module reached at two addresses of its host was not told")


def lookup_mode(seed, count, vaxo):
    rng = random.Random(seed)
    for number in range(count):
        shape = Shape(rng, number, vaxo)
        try:
            # A simulator of the host's own: reached on 127.0.0.1 and on each
            # of the host's addresses, it is one module, told without warning.
            shape.start_simulator((), "L", 99)
            networks = kernel_networks()
            reach = expected_reach(networks, {k: v for k, v in shape.simulators.items()})
            label = f"seed {seed} shape {number} [{shape.describe()}]"
            result, devices = lookup_json((), vaxo)
            check_lookup(shape, label, result, devices, reach, notes_expected(networks), extra_names=("L",))
            print(f"{label}: found {sorted(reach)} and L", flush=True)
        finally:
            shape.close()


def lookup_request(vaxo):
    """The request `vaxo lookup` broadcasts, caught on 127.0.0.1 of a
    namespace of its own."""
    scratch = Namespace()
    try:
        catcher = subprocess.Popen(scratch.prefix + ["/usr/bin/python3", "-c", (
            "import socket\n"
            "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
            f"s.bind(('127.0.0.1', {MODULE_PORT}))\n"
            "print('ready', flush=True)\n"
            "print(s.recvfrom(2048)[0].hex(), flush=True)\n")], stdout=subprocess.PIPE, text=True)
        catcher.stdout.readline()
        run(scratch.prefix + [vaxo, "lookup"], check=False)
        return bytes.fromhex(catcher.stdout.readline().strip())
    finally:
        scratch.close()


def gateway_mode(seed, count, vaxo, gateway, gateway_client, support):
    sys.path.insert(0, support)
    from wire_frames import forged_udp, read_varint
    request = lookup_request(vaxo)
    rng = random.Random(seed)
    for number in range(count):
        shape = Shape(rng, number, vaxo)
        remote = Namespace()
        server = client = None
        try:
            label = f"seed {seed} shape {number} [{shape.describe()}]"
            run(["ip", "link", "add", "rh", "type", "veth", "peer", "name", "rc"])
            run(["ip", "link", "set", "rc", "netns", str(remote.holder.pid)])
            run(["ip", "addr", "add", "192.0.2.1/24", "dev", "rh"])
            run(["ip", "link", "set", "rh", "up"])
            remote.ip("addr", "add", "192.0.2.2/24", "dev", "rc")
            remote.ip("link", "set", "rc", "up")
            err_path = os.path.join(shape.state, "server.err")
            out_path = os.path.join(shape.state, "server.out")
            client_path = os.path.join(shape.state, "client.out")
            server_err = open(err_path, "w")
            server = subprocess.Popen([gateway], stdout=open(out_path, "w"), stderr=server_err)
            client = subprocess.Popen(remote.prefix + [gateway_client, "192.0.2.1"], stdout=open(client_path, "w"),
                                      stderr=subprocess.DEVNULL)
            wait_for(out_path, "Server is locally reachable", server)
            wait_for(client_path, "Forwarding broadcasts to", client)
            time.sleep(0.2)
            # While the server runs: one more network on the first link, with
            # a host of it in the simulator's namespace, and the first
            # address of the last link gone.
            net = draw_network(rng, shape.drawn, 24)
            added_own, added_peer = net.network_address + 1, net.network_address + 2
            run(["ip", "addr", "add", f"{added_own}/24", "dev", f"s{number}h0"])
            shape.peers[0].ip("addr", "add", f"{added_peer}/24", "brd", "+", "dev", f"s{number}p0")
            shape.simulators["J1"].add(added_peer)
            last = len(shape.links) - 1
            removed = shape.links[last][0][0]
            run(["ip", "addr", "del"] + [a for a in removed if a not in ("brd", "+")] + ["dev", f"s{number}h{last}"])
            # The server tells the change of its default targets; within a
            # second of the change on an idle machine, here given ten.
            wait_for(out_path, f"{net.broadcast_address}:{MODULE_PORT}", server, 10)
            time.sleep(0.5)
            networks = [n for n in kernel_networks() if n["name"] != "rh"]
            reach = expected_reach(networks, shape.simulators)
            result, devices = lookup_json(remote.prefix, vaxo)
            check_lookup(shape, label + " through the gateway", result, devices, reach, set())
            # The server's own numbering, asked directly from the client's
            # namespace: one number per real host address, 1 to n.
            numbers = ask_numbers(remote.prefix, request, read_varint, SERVER_PORT)
            want = sum(len(a) for a in reach.values())
            if sorted(numbers) != list(range(1, want + 1)):
                fail(f"{label}: the server numbered {sorted(numbers)}, expected 1..{want}")
            # A second server whose target is the first: the first is one
            # module endpoint to it, every module numbered once again.
            chained_path = os.path.join(shape.state, "chained.out")
            chained = subprocess.Popen(remote.prefix + [gateway, str(SERVER_PORT + 1), f"192.0.2.1:{SERVER_PORT}"],
                                       stdout=open(chained_path, "w"), stderr=subprocess.DEVNULL)
            try:
                wait_for(chained_path, "Server is locally reachable", chained)
                time.sleep(0.2)
                numbers = ask_numbers(remote.prefix, request, read_varint, SERVER_PORT + 1, "192.0.2.2")
            finally:
                chained.terminate()
                chained.wait(timeout=10)
            if sorted(numbers) != list(range(1, want + 1)):
                fail(f"{label}: through a second server, {sorted(numbers)}, expected 1..{want}")
            # Every network and broadcast address of the host's networks, as
            # a client of the server, from the link it belongs to.
            refused = []
            for i, peer in enumerate(shape.peers):
                for network in networks:
                    if not network["name"].startswith(f"s{number}h{i}"):
                        continue
                    for address in sorted(network["non_hosts"]):
                        script = (f"import sys\nsys.path.insert(0, {support!r})\n"
                                  "from wire_frames import forged_udp\n"
                                  f"forged_udp({str(address)!r}, 40000, {str(network['local'])!r}, {SERVER_PORT}, "
                                  f"bytes.fromhex({request.hex()!r}))\n")
                        run(peer.prefix + ["/usr/bin/python3", "-c", script])
                        refused.append((address, network))
            time.sleep(0.3)
            server.terminate()
            server.wait(timeout=10)
            server_err.close()
            err = open(err_path).read()
            for address, network in refused:
                text = (f"Dropped a client datagram from /{address}:40000: no client is served at the network or "
                        "broadcast address of ")
                if text not in err:
                    fail(f"{label}: no refusal of {address} ({network['net']}); server err {err!r}")
            print(f"{label}: {want} numbered, {len(refused)} refused, found {sorted(reach)}", flush=True)
        finally:
            for process in (client, server):
                if process is not None and process.poll() is None:
                    process.terminate()
                    try:
                        process.wait(timeout=5)
                    except subprocess.TimeoutExpired:
                        process.kill()
            remote.close()
            shape.close()


def wait_for(path, text, process, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        with open(path) as read:
            if text in read.read():
                return
        if process.poll() is not None:
            break
        time.sleep(0.02)
    raise RuntimeError(f"{text!r} did not come: {open(path).read()!r}")


def ask_numbers(prefix, request, read_varint, port, host="192.0.2.1"):
    """The distinct source sub-addresses of a server's replies to one
    lookup request sent to it directly."""
    script = (
        "import socket, sys, time\n"
        "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
        f"s.sendto(bytes.fromhex({request.hex()!r}), ({host!r}, {port}))\n"
        "s.settimeout(0.3)\n"
        "end = time.time() + 2\n"
        "while time.time() < end:\n"
        "    try:\n"
        "        print(s.recvfrom(2048)[0].hex())\n"
        "    except socket.timeout:\n"
        "        pass\n")
    replies = run(list(prefix) + ["/usr/bin/python3", "-c", script]).stdout.split()
    numbers = set()
    for reply in replies:
        data = bytes.fromhex(reply)
        if len(data) > 3 and data[2] == 0x10:
            numbers.add(read_varint(data, 3)[0])
    return numbers


def main():
    mode, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    run(["ip", "link", "set", "lo", "up"])
    if mode == "lookup":
        lookup_mode(seed, count, sys.argv[4])
    else:
        gateway_mode(seed, count, *sys.argv[4:8])
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
