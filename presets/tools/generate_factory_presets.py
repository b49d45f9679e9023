#!/usr/bin/env python3
"""Writes the factory preset file resources/WYPresets.json from the presets below.

Each preset names only the parameters it changes, by their display names; every other parameter
keeps the product definition's default (read from productdef/data/host_parameters.txt). Values are
plain values in each parameter's unit. Uuids are derived from the preset names, so the file only
changes when a preset does. The text follows the preset files' conventions: 4-space indentation,
keys in byte order, UTF-8, CR LF line ends, plain values as the shortest decimal of the 32-bit
float.

    python3 presets/tools/generate_factory_presets.py          # write the file
    python3 presets/tools/generate_factory_presets.py --check  # fail when it is not current
"""
import json
import re
import struct
import sys
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TABLE = ROOT / "productdef" / "data" / "host_parameters.txt"
OUTPUT = ROOT / "resources" / "WYPresets.json"

PRODUCT_CODE = "KL3X"
DEFAULT_UUID = "8583f061-d9bf-4791-8c99-e2765c43590f"  # the product definition's defaultPresetUuid
UUID_NAMESPACE = uuid.UUID("5b0d3c59-3a57-4f0e-9a3c-6a2b51f0c0de")

# Times are thousandths of a quarter note: 500 an eighth, 750 a dotted eighth, 333.3 a triplet
# eighth. Tempo Mode 0 follows the host tempo; Ping Pong 0 off, 1 A, 2 A+B.
SECTIONS = [
    ("Essentials", [
        ("Default", "The starting point.", {}),
        ("Slapback", "A single short echo for vocals and guitars.", {
            "A: Time": 187.5, "A: Quantization": 0, "B: On/Off": 0, "Feedback": 8, "Mix": 30,
            "Tape Amount": 60, "Filter Freq": 2500, "Filter Amount": 30, "Pan Link A/B": 0,
            "A: Panner": 0, "B: Panner": 0}),
        ("Ping-Pong Eighths", "Eighth notes bouncing between the sides.", {
            "A: Time": 500, "B: Time": 500, "Ping Pong": 2, "Feedback": 70, "Mix": 35,
            "A: Quantize 8th": 1, "B: Quantize 8th": 1}),
        ("Dotted-Eighth Lead", "The classic dotted-eighth repeat for lead lines.", {
            "A: Time": 750, "B: Time": 250, "Feedback": 85, "Mix": 30,
            "A: Quantize Dot 8th": 1, "B: Quantize 16th": 1, "B: Output Gain": -6}),
        ("Quarter Note Echo", "Even quarter notes, slightly darkened.", {
            "A: Time": 1000, "B: On/Off": 0, "Feedback": 60, "Mix": 28, "Filter Freq": 3000,
            "A: Quantize Quarter": 1}),
    ]),
    ("Tape and Springs", [
        ("Tape Wash", "Long, wobbly tape repeats that melt into each other.", {
            "A: Time": 900, "B: Time": 650, "Feedback": 120, "Mix": 45, "Tape Amount": 160,
            "Tape Lofi": 60, "Tape Wobble": 90, "Filter Freq": 1800, "Filter Amount": 55}),
        ("Spring Hold", "A spring tank that keeps ringing while the hold is pressed.", {
            "Spring Amount": 70, "Spring Decay": 85, "Feedback": 40, "Mix": 40,
            "A: Time": 333.3, "B: Time": 666.7, "A: Quantize Trip 8th": 1, "B: Quantize Trip Quarter": 1}),
        ("Lo-Fi Cassette", "Worn tape, narrow band.", {
            "Tape Amount": 180, "Tape Lofi": 150, "Tape Wobble": 60, "Filter Freq": 1200,
            "Filter Amount": 80, "Feedback": 55, "Mix": 35}),
        ("Surf Spring", "Spring reverb over a short echo.", {
            "A: Time": 250, "B: On/Off": 0, "Feedback": 20, "Spring Amount": 60, "Spring Decay": 60,
            "Mix": 40}),
    ]),
    ("Wide", [
        ("Wide Binaural", "Echoes placed around the head.", {
            "Pan Binaural Amount": 80, "Pan Spread": 70, "A: Time": 375, "B: Time": 625,
            "Feedback": 45, "Mix": 35}),
        ("Haas Doubler", "Two very short taps that widen a mono source.", {
            "A: Time": 125, "B: Time": 137.5, "A: Quantization": 0, "B: Quantization": 0,
            "Feedback": 0, "Mix": 40, "Pan Link A/B": 0, "A: Panner": -100, "B: Panner": 100}),
        ("Triplet Cascade", "Triplets stepping across the field.", {
            "A: Time": 666.7, "B: Time": 333.3, "Ping Pong": 1, "Feedback": 75, "Mix": 30,
            "Pan Spread": 40, "A: Quantize Trip Quarter": 1, "B: Quantize Trip 8th": 1}),
        ("Half-Time Ambience", "Slow repeats at half the host tempo, high quality.", {
            "Tempo Multiplier Discrete": 1, "A: Time": 1000, "B: Time": 750, "Feedback": 110,
            "Mix": 30, "Filter Freq": 2200, "HQ Mode": 1}),
    ]),
]


def read_parameters():
    """(index, name, minimum, maximum, default) of each row of the identity table."""
    rows = []
    in_identity = False
    for line in TABLE.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            in_identity = line.strip() == "## identity"
            continue
        if not in_identity:
            continue
        m = re.match(r'^\| (\d+) \| "([^"]*)" \| "[^"]*" \| "[^"]*" \| -?\d+ \| ([^|]+) \| ([^|]+) \| ([^|]+) \|', line)
        if m:
            rows.append((int(m.group(1)), m.group(2), float(m.group(3)), float(m.group(4)), float(m.group(5))))
    if [r[0] for r in rows] != list(range(71)):
        sys.exit("generate_factory_presets: the identity table does not hold indices 0..70")
    return rows


def as_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def build():
    parameters = read_parameters()
    by_name = {name: (index, low, high) for index, name, low, high, _ in parameters}
    defaults = {index: default for index, _, _, _, default in parameters}
    sections = []
    for title, presets in SECTIONS:
        entries = []
        for name, note, changes in presets:
            values = dict(defaults)
            for parameter, value in changes.items():
                if parameter not in by_name:
                    sys.exit(f"generate_factory_presets: {name}: no parameter named {parameter!r}")
                index, low, high = by_name[parameter]
                if not min(low, high) <= value <= max(low, high):
                    sys.exit(f"generate_factory_presets: {name}: {parameter} = {value} is out of range")
                values[index] = value
            identity = DEFAULT_UUID if name == "Default" else str(uuid.uuid5(UUID_NAMESPACE, name))
            entries.append({
                "name": name,
                "note": note,
                "uuid": identity,
                "values": {str(i): as_float32(values[i]) for i in range(71)},
            })
        sections.append({"section": title, "presets": entries})
    document = {PRODUCT_CODE: {"favorite": DEFAULT_UUID, "sections": sections}}
    text = json.dumps(document, indent=4, sort_keys=True, ensure_ascii=False)
    return text.replace("\n", "\r\n").encode("utf-8")


def main():
    data = build()
    if "--check" in sys.argv[1:]:
        if not OUTPUT.exists() or OUTPUT.read_bytes() != data:
            sys.exit(f"{OUTPUT} is not current: run python3 presets/tools/generate_factory_presets.py")
        return
    OUTPUT.write_bytes(data)


if __name__ == "__main__":
    main()
