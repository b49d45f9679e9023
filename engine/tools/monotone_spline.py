"""Shape-preserving cubic Hermite interpolation shared by the engine's table generators.

Fritsch-Carlson slopes (the Fritsch-Butland weighted harmonic mean inside, the three-point
shape-preserving formula at the ends): the curve passes through every knot, is smooth, and never
overshoots, so monotone knots give a monotone curve.
"""


def pchip_slopes(xs, ys, fixed=None):
    """Slopes at the knots; fixed: optional {index: slope} that overrides the computed ones."""
    n = len(xs)
    h = [xs[i + 1] - xs[i] for i in range(n - 1)]
    d = [(ys[i + 1] - ys[i]) / h[i] for i in range(n - 1)]
    m = [0.0] * n
    for i in range(1, n - 1):
        if d[i - 1] * d[i] <= 0.0:
            m[i] = 0.0
        else:
            w1 = 2.0 * h[i] + h[i - 1]
            w2 = h[i] + 2.0 * h[i - 1]
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i])
    for end in (0, n - 1):
        if n == 2:
            m[end] = d[0]
            continue
        if end == 0:
            h0, h1, d0, d1 = h[0], h[1], d[0], d[1]
        else:
            h0, h1, d0, d1 = h[-1], h[-2], d[-1], d[-2]
        s = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1)
        if s * d0 <= 0.0:
            s = 0.0
        elif d0 * d1 <= 0.0 and abs(s) > abs(3.0 * d0):
            s = 3.0 * d0
        m[end] = s
    for i, s in (fixed or {}).items():
        m[i] = s
    return m


def hermite(xs, ys, ms, x):
    """The curve at x; held at the end values outside the knots."""
    if x <= xs[0]:
        return ys[0]
    if x >= xs[-1]:
        return ys[-1]
    lo, hi = 0, len(xs) - 1
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if xs[mid] <= x:
            lo = mid
        else:
            hi = mid
    h = xs[hi] - xs[lo]
    t = (x - xs[lo]) / h
    t2, t3 = t * t, t * t * t
    return ((2 * t3 - 3 * t2 + 1) * ys[lo] + (t3 - 2 * t2 + t) * h * ms[lo]
            + (-2 * t3 + 3 * t2) * ys[hi] + (t3 - t2) * h * ms[hi])
