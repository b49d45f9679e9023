#!/usr/bin/env python3
"""Generates the tape stage's constant curves into engine/generated/TapeCurveData.cpp.

    python3 engine/tools/generate_tape_curves.py           writes the file
    python3 engine/tools/generate_tape_curves.py --check   fails when the file is stale

The three tape equaliser curves (dB on a grid of 48000 / 8192 Hz, 8192 entries) and the saturation
residual curve (R(x) = S(x) - x at x = (k - 2048) / 1024, 4097 entries) are drawn through the short
knot tables below with shape-preserving (Fritsch-Carlson) cubic Hermite interpolation: smooth,
monotone between knots, and with no overshoot, so every extremum is a knot.

The equaliser is read by linear interpolation between grid entries. A knot that falls between two
entries is met exactly by that lookup: both neighbours are shifted by the lookup's error (a few
thousandths of a dB at most). Stdlib only; the output is deterministic, so the check is a plain
comparison.
"""

import argparse
import math
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, str(Path(__file__).resolve().parent))
from monotone_spline import hermite, pchip_slopes  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
OUTPUT = ROOT / "generated" / "TapeCurveData.cpp"

GRID_POINTS = 8192
GRID_HZ = 48000.0 / GRID_POINTS
LAST_HZ = (GRID_POINTS - 1) * GRID_HZ

# Hz -> dB of the three curves. The lookup meets every row exactly; the peaks place
# each curve's maximum.
CURVE_KNOTS = [
    # (Hz, C0, C1, C2)
    (0.0, -2.197, -1.561, -6.515),
    (20.0, -1.264, -1.275, -6.192),
    (50.0, 1.407, 1.632, -1.649),
    (100.0, 0.927, 2.304, 0.674),
    (200.0, 0.568, 2.221, 1.204),
    (500.0, 0.243, 1.767, 1.123),
    (1000.0, -0.047, 1.391, 0.740),
    (2000.0, 0.260, 0.658, 0.368),
    (5000.0, 0.719, -0.357, 0.173),
    (8000.0, 0.375, -0.961, -1.174),
    (10000.0, -0.445, -1.494, -3.762),
    (12000.0, -1.581, -2.261, -9.466),
    (16000.0, -3.391, -5.190, -24.211),
    (20000.0, -5.114, -11.636, -42.664),
    (24000.0, -9.729, -21.197, -49.486),
    (30000.0, -28.591, -36.995, -49.555),
    (40000.0, -52.918, -60.150, -64.056),
    (LAST_HZ, -58.211, -61.138, -59.507),
]
CURVE_PEAKS = [(47.0, 1.425), (141.0, 2.333), (264.0, 1.270)]

# The low end is laid out on ln(1 + f / 10 Hz): near-logarithmic, and defined at 0 Hz.
def warp(hz):
    return math.log1p(hz / 10.0)


# x -> R(x) of the residual curve.
RESIDUAL_ROWS = [
    (-2.0, 0.962885),
    (-1.5, 0.518357),
    (-1.0, 0.184773),
    (-0.5, 0.025611),
    (-0.25, 0.004071),
    (0.0, 0.0),
    (0.25, -0.000760),
    (0.5, -0.013291),
    (1.0, -0.149978),
    (1.5, -0.468658),
    (2.0, -0.908219),
]
RESIDUAL_FIRST_SLOPE = -0.9997833122935162
RESIDUAL_LAST_SLOPE = -0.9997639065004478
# Near 0 the residual is the even term c x^2: it fixes the slope and curvature of S at 0.
RESIDUAL_EVEN = 0.024
RESIDUAL_EVEN_SPAN = 10.0 / 1024.0
RESIDUAL_POINTS = 4097


def rounded(v):
    return float("%.12g" % v)


def equaliser_curve(column):
    knots = [(CURVE_KNOTS[i][0], CURVE_KNOTS[i][column + 1]) for i in range(len(CURVE_KNOTS))]
    knots.append(CURVE_PEAKS[column])
    knots.sort()
    xs = [warp(hz) for hz, _ in knots]
    ys = [db for _, db in knots]
    peak_index = knots.index(CURVE_PEAKS[column])
    ms = pchip_slopes(xs, ys, {peak_index: 0.0})
    values = [rounded(hermite(xs, ys, ms, warp(i * GRID_HZ))) for i in range(GRID_POINTS)]
    # Meet every row exactly under the linear lookup.
    for hz, *dbs in CURVE_KNOTS:
        target = dbs[column]
        q = hz / GRID_HZ
        k = int(math.floor(q))
        frac = q - k
        if k >= GRID_POINTS - 1:
            values[GRID_POINTS - 1] = target
            continue
        if frac < 1e-12:
            values[k] = target
            continue
        looked_up = values[k] + frac * (values[k + 1] - values[k])
        delta = target - looked_up
        values[k] += delta
        values[k + 1] += delta
    return values


def residual_curve():
    xs = [x for x, _ in RESIDUAL_ROWS]
    ss = [x + r for x, r in RESIDUAL_ROWS]
    e = RESIDUAL_EVEN_SPAN
    # S = x + c x^2 around 0: value and slope at +-e and slope 1 at 0.
    xs += [-e, e]
    ss += [-e + RESIDUAL_EVEN * e * e, e + RESIDUAL_EVEN * e * e]
    order = sorted(range(len(xs)), key=lambda i: xs[i])
    xs = [xs[i] for i in order]
    ss = [ss[i] for i in order]
    fixed = {
        0: 1.0 + RESIDUAL_FIRST_SLOPE,
        len(xs) - 1: 1.0 + RESIDUAL_LAST_SLOPE,
        xs.index(0.0): 1.0,
        xs.index(-e): 1.0 - 2.0 * RESIDUAL_EVEN * e,
        xs.index(e): 1.0 + 2.0 * RESIDUAL_EVEN * e,
    }
    ms = pchip_slopes(xs, ss, fixed)
    values = []
    for k in range(RESIDUAL_POINTS):
        x = (k - 2048) / 1024.0
        values.append(rounded(hermite(xs, ss, ms, x) - x))
    for x, r in RESIDUAL_ROWS:
        values[int(round(x * 1024.0)) + 2048] = r
    # The end segments carry the stated slopes, which the lookup extends beyond +-2.
    values[1] = values[0] + RESIDUAL_FIRST_SLOPE / 1024.0
    values[-2] = values[-1] - RESIDUAL_LAST_SLOPE / 1024.0
    return values


def check_shapes(curves, residual):
    s = [(k - 2048) / 1024.0 + r for k, r in enumerate(residual)]
    if any(b <= a for a, b in zip(s, s[1:])):
        raise ValueError("the saturation curve S is not strictly rising")
    for c in curves:
        if any(not math.isfinite(v) for v in c):
            raise ValueError("a curve value is not finite")


def format_array(values, per_line=4):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(repr(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def render():
    curves = [equaliser_curve(c) for c in range(3)]
    residual = residual_curve()
    check_shapes(curves, residual)
    out = [
        "// Generated by engine/tools/generate_tape_curves.py from its knot tables. Do not edit.",
        "",
        '#include "engine/TapeCurves.h"',
        "",
        "namespace tape {",
        "",
        "const double kEqualiserCurves[3][kCurvePoints] = {",
    ]
    for c in curves:
        out.append("  {")
        out.append(format_array(c))
        out.append("  },")
    out += [
        "};",
        "",
        "const double kResidualCurve[kResidualPoints] = {",
        format_array(residual),
        "};",
        "",
        "} // namespace tape",
        "",
    ]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with engine/generated/TapeCurveData.cpp instead of writing it")
    args = parser.parse_args()
    text = render()
    if args.check:
        if not OUTPUT.exists() or OUTPUT.read_text() != text:
            print(f"{OUTPUT.relative_to(ROOT.parent)} is stale: run engine/tools/generate_tape_curves.py",
                  file=sys.stderr)
            return 1
        return 0
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    OUTPUT.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
