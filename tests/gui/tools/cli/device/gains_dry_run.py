#!/usr/bin/python3
"""The gains side of `vaxo device send --dry-run`, judged by lxml.

usage: gains_dry_run.py write <gains.xml> <modules>
       gains_dry_run.py check <gains.xml> <printed output> <target>...
       gains_dry_run.py check-all <motor_driver.xml> <group_safety.xml> <gains.xml> <printed output> <target>...

write builds a gains file of that many modules with lxml (mixed values,
NaN for "not set", every category, the strategy list). check derives, from
that file alone, the message each target must get (entry i for target i, or
the one entry for all) with --persist, and compares it with the JSON texts
that the command printed after each "Sending message to" line; check-all
adds the motor driver's motor and gear train and the safety limits and
strategies, filled before the gains, which win where both write. Exit status
0 when they agree; the difference on stderr otherwise.
"""
import json
import math
import struct
import sys

from lxml import etree

CATEGORIES = ["position", "velocity", "effort"]
FIELDS = {  # the file's tags and the JSON names of the protocol's Pid
    "kp": "kp", "ki": "ki", "kd": "kd", "feed_forward": "ff", "dead_zone": "deadZone", "i_clamp": "iClamp",
    "punch": "punch", "min_target": "minTargetValue", "max_target": "maxTargetValue",
    "target_lowpass": "targetLowpassGain", "min_output": "minOutputValue", "max_output": "maxOutputValue",
    "output_lowpass": "outputLowpassGain", "d_on_error": "dOnError",
}
STRATEGIES = ["OFF", "DIRECT_PWM", "STRATEGY_2", "STRATEGY_3", "STRATEGY_4", "STRATEGY_5", "DIRECT_FOC"]


def write(path, modules):
    root = etree.Element("gains")
    etree.SubElement(root, "control_strategy").text = " ".join(str(3 + i % 4) for i in range(modules))
    samples = [0.1, -2.5, 1e3, float("nan"), 7.25, 0.0]
    for c, category in enumerate(CATEGORIES):
        group = etree.SubElement(root, category)
        for f, field in enumerate(["kp", "ki", "kd", "dead_zone", "max_output", "d_on_error"]):
            values = []
            for m in range(modules):
                if field == "d_on_error":
                    values.append(str((m + c) % 2))
                else:
                    v = samples[(m + c + f) % len(samples)]
                    values.append("nan" if math.isnan(v) else repr(v * (c + 1)))
            etree.SubElement(group, field).text = "  ".join(values)
    etree.ElementTree(root).write(path, xml_declaration=True, encoding="UTF-8", pretty_print=True)


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def derive(path):
    """One expected message per module of the file."""
    root = etree.parse(path).getroot()
    strategies = root.find("control_strategy").text.split()
    messages = []
    for m in range(len(strategies)):
        actuator = {"strategy": STRATEGIES[int(float(strategies[m]))]}
        for category in CATEGORIES:
            group = root.find(category)
            if group is None:
                continue
            pid = {}
            for element in group:
                value = float(element.text.split()[m])
                if math.isnan(value):
                    continue
                name = FIELDS[element.tag]
                pid[name] = value != 0 if name == "dOnError" else f32(value)
            actuator[category + "Gains"] = pid
        messages.append({"settings": {"actuator": actuator, "persistAll": True}})
    return messages


TWO_PI = 6.283185307179586
POSITION_STRATEGIES = {"disabled": "DISABLED", "motor_off": "MOTOR_OFF", "motor_hold": "HOLD_POSITION",
                       "spring": "DAMPED_SPRING"}
STOP_STRATEGIES = {"disabled": "DISABLED", "motor_off": "MOTOR_OFF", "motor_hold": "MOTOR_HOLD"}
CAMEL = {"pole_pairs": "polePairs", "speed_constant": "speedConstant", "gear_ratio_numerator": "gearRatioNumerator",
         "gear_ratio_denominator": "gearRatioDenominator", "efficiency": "efficiency"}


def high_res(x):
    turns = int(x / TWO_PI)  # toward zero
    if abs(turns) < 5:
        return {"offset": f32(x)}
    return {"revolutions": turns, "offset": f32(x - turns * TWO_PI)}


def attributes(element):
    return {CAMEL[k]: (int(v) if k in ("pole_pairs", "gear_ratio_numerator", "gear_ratio_denominator") else f32(float(v)))
            for k, v in element.attrib.items()}


def derive_safety(path, targets):
    root = etree.parse(path).getroot()
    lists = {}
    for group in root:
        for element in group:
            lists[(group.tag, element.tag)] = element.text.split()
    count = max(len(v) for v in lists.values())
    out = []
    for t in range(targets):
        j = 0 if count == 1 else t
        a = {}
        for (group, name), values in lists.items():
            text = values[j]
            if group == "position" and name in ("min_limit", "max_limit"):
                a[("minPosition" if name == "min_limit" else "maxPosition")] = high_res(float(text))
            elif group == "position" and text != "nan":
                a["minPositionLimitStrategy"] = a["maxPositionLimitStrategy"] = POSITION_STRATEGIES[text]
            elif group in ("velocity", "effort"):
                key = ("min" if name == "min_limit" else "max") + group.capitalize()
                a[key] = "NaN" if text == "nan" else f32(float(text))
            elif group == "mstop" and text != "nan":
                a["motionStopStrategy"] = STOP_STRATEGIES[text]
        out.append(a)
    return out


def merged(into, entry):
    for k, v in entry.items():
        if isinstance(v, dict) and isinstance(into.get(k), dict):
            merged(into[k], v)
        else:
            into[k] = v
    return into


def check_all(driver, safety, gains, output, targets):
    root = etree.parse(driver).getroot()
    gains_messages = derive(gains)
    expected = []
    for t, actuator in enumerate(derive_safety(safety, len(targets))):
        message = {"settings": {"actuator": actuator, "motorDriver": {"motor": attributes(root.find("motor"))}}}
        actuator["gearTrain"] = attributes(root.find("gear_train"))
        merged(message, gains_messages[0 if len(gains_messages) == 1 else t])
        expected.append(message)
    heads, values = printed(output)
    want_heads = ["Sending message to /%s:16665;0" % t for t in targets]
    if heads != want_heads:
        raise SystemExit("heads %r, expected %r" % (heads, want_heads))
    for i, value in enumerate(values):
        if normalised(value) != normalised(expected[i]):
            raise SystemExit("target %d: printed %r\nderived %r" % (i, value, expected[i]))


def normalised(value):
    """Floats as the 32-bit floats the module receives."""
    if isinstance(value, dict):
        return {k: normalised(v) for k, v in value.items()}
    if isinstance(value, list):
        return [normalised(v) for v in value]
    if isinstance(value, float):
        return f32(value)
    return value


def printed(path):
    """The heads and JSON values of a dry run's output."""
    text = open(path, encoding="utf-8").read()
    decoder = json.JSONDecoder()
    heads, values, at = [], [], 0
    while at < len(text):
        end = text.index("\n", at)
        heads.append(text[at:end])
        value, at = decoder.raw_decode(text, end + 1)
        values.append(value)
        at = text.find("\n", at) + 1 or len(text)
    return heads, values


def check(path, output, targets):
    expected = derive(path)
    heads, values = printed(output)
    want_heads = ["Sending message to /%s:16665;0" % t for t in targets]
    if heads != want_heads:
        raise SystemExit("heads %r, expected %r" % (heads, want_heads))
    for i, value in enumerate(values):
        want = expected[0 if len(expected) == 1 else i]
        if normalised(value) != normalised(want):
            raise SystemExit("target %d: printed %r\nderived %r" % (i, value, want))


if sys.argv[1] == "write":
    write(sys.argv[2], int(sys.argv[3]))
elif sys.argv[1] == "check-all":
    check_all(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:])
else:
    check(sys.argv[2], sys.argv[3], sys.argv[4:])
