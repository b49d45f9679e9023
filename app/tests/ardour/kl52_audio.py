"""The Ardour test's audio and bundle helpers (ardour_hosts_kl52.sh):

    kl52_audio.py lv2-expected DSP_TTL        the LV2 ports' names and declared defaults, as a Lua
                                              table's entries
    kl52_audio.py clicks WAV                  four seconds, 48 kHz stereo, a click of 0.5 at 0.1,
                                              1.1 and 2.1 s (what "QZV Test Click" adds with Clicks at 3)
    kl52_audio.py played TAKE FORMAT          the checks of what a session plays after reopening
    kl52_audio.py automation TAKE RENDERS     the checks of what the automated session plays
                                              against qzv_host's renders (RENDERS/render-NAME.wav)
TAKE is the recording of KL52's track, with the marker click added after KL52 at MARK_AT, as its
left and right files (LEFT RIGHT).

Prints "check ... ok|FAILED" lines; exits 1 when a check failed.
"""
import re
import struct
import sys
import wave


def read(path):
    data = open(path, "rb").read()
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            channels, bits, kind = fmt[1], fmt[5], fmt[0]
            if bits == 32 and kind in (3, 0xFFFE):
                values = struct.unpack("<%df" % (len(body) // 4), body)
            elif bits == 16:
                values = [v / 32768 for v in struct.unpack("<%dh" % (len(body) // 2), body)]
            else:
                values = [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608
                          for i in range(0, len(body) - 2, 3)]
            return fmt[2], channels, values
        pos += 8 + size + (size & 1)
    raise SystemExit("no audio in " + path)


CLICK_AT = 0.1  # the first click's time, in seconds (QZV Test Click)
MARK_AT = 0.05  # the marker's time, in seconds (QZV Test Click after KL52, First at 50 ms)


def read_pair(left, right):
    """A recording's two mono files as one stereo signal."""
    (rate, _, lefts), (rate_right, _, rights) = read(left), read(right)
    if rate != rate_right or len(lefts) != len(rights):
        raise SystemExit("the recording's channels differ: %s %s" % (left, right))
    return rate, 2, [v for pair in zip(lefts, rights) for v in pair]


def read_take(take_left, take_right):
    """The take on the session's timeline. Ardour records a roll's first cycles a little late, by
    an amount that may differ between tracks: the marker, which leaves KL52's track with KL52's
    output, shows by how much. KL52 puts out nothing before the first click reaches it, so the
    first sample above 0.1 is the marker's, unless the marker is missing: then it is the click's,
    later than any lateness accepted here."""
    rate, channels, values = read_pair(take_left, take_right)
    first = next((i // 2 for i, v in enumerate(values) if abs(v) > 0.1), None)
    at = int(MARK_AT * rate)
    if first is None or not at <= first < at + int((CLICK_AT - MARK_AT) * rate) // 2:
        raise SystemExit("the take holds no marker from %g s to %g s (first: %s)"
                         % (MARK_AT, (MARK_AT + CLICK_AT) / 2, first))
    print("  the recording is %d samples late" % (first - at))
    return rate, channels, values[(first - at) * channels:]


def window(audio, start, end):
    rate, channels, values = audio
    return values[int(start * rate) * channels:int(end * rate) * channels]


def peak(audio, start, end):
    return max((abs(v) for v in window(audio, start, end)), default=0.0)


def energy(audio, start, end):
    return sum(v * v for v in window(audio, start, end))


def report(checks):
    for what, ok in checks:
        print("check %s %s" % (what, "ok" if ok else "FAILED"))
    return 0 if all(ok for _, ok in checks) else 1


def lv2_expected(ttl_path):
    ttl = open(ttl_path).read()
    port = re.compile(r'lv2:symbol "p\d+" ;\n\t\tlv2:name "((?:[^"\\]|\\.)*)" ;\n\t\tlv2:default ([-0-9.e]+) ;')
    for name, default in port.findall(ttl):
        print('["%s"] = %s,' % (name, default))
    return 0


def clicks(path):
    frames = [0] * (4 * 48000)
    for at in (4800, 52800, 100800):
        frames[at] = 16384
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(48000)
        out.writeframes(b"".join(struct.pack("<hh", v, v) for v in frames))
    return 0


def played_checks(take_left, take_right, fmt):
    # With the defaults (Mix 50 %, Feedback 50 %) the same session plays the dry click at 0.35 and
    # repeats above 0.01 after 1.5 s.
    reopened = read_take(take_left, take_right)
    result = report([
        ("%s played: after reopening, the session plays the echoes" % fmt, peak(reopened, 0.15, 1.2) > 0.01),
        ("%s played: after reopening, no dry click (Mix 100 %% came back)" % fmt, peak(reopened, 0.095, 0.11) < 1e-3),
        ("%s played: after reopening, no repeats after the first (Feedback 0 came back)" % fmt,
         peak(reopened, 1.5, 3.5) < 1e-4),
    ])
    print("  %s peaks after reopening: click %.3g echoes %.3g late %.3g" % (
        fmt, peak(reopened, 0.095, 0.11), peak(reopened, 0.15, 1.2), peak(reopened, 1.5, 3.5)))
    return result


def automation_checks(take_left, take_right, renders):
    # The lanes: Mix 0 % to 0.7 s, then 100 %; A: On/Off off from 2 s. Each stretch (a little after
    # its start, the values' ramps done) against qzv_host's render of the clicks at its settings.
    played = read_take(take_left, take_right)
    render = {name: read("%s/render-%s.wav" % (renders, name)) for name in ("mix0", "mix100", "mix100-aoff")}

    def near(a, b):
        return abs(a - b) <= 0.1 * max(a, b) + 2e-3

    dry, dry_render = peak(played, 0.095, 0.11), peak(render["mix0"], 0.095, 0.11)
    second, second_render = peak(played, 1.095, 1.11), peak(render["mix100"], 1.095, 1.11)
    wet, wet_render = energy(played, 1.15, 1.95), energy(render["mix100"], 1.15, 1.95)
    late, late_render = energy(played, 2.15, 3.9), energy(render["mix100-aoff"], 2.15, 3.9)
    both = energy(render["mix100"], 2.15, 3.9)
    return report([
        ("LV2 automation played: 0-0.7 s (Mix 0 %%): the dry click as qzv_host renders it (%.3g, qzv_host %.3g)"
         % (dry, dry_render), dry > 0.1 and near(dry, dry_render)),
        ("LV2 automation played: 0-0.7 s (Mix 0 %): no echoes", peak(played, 0.15, 0.65) < 1e-3),
        ("LV2 automation played: 1-2 s (Mix 100 %%): no dry click, as qzv_host renders it (%.3g, qzv_host %.3g)"
         % (second, second_render), near(second, second_render)),
        ("LV2 automation played: 1-2 s (Mix 100 %%): the echoes as qzv_host renders them (energy %.4g, "
         "qzv_host %.4g)" % (wet, wet_render), wet_render > 1e-4 and near(wet, wet_render)),
        ("LV2 automation played: from 2 s (A: On/Off off): line B's echo alone as qzv_host renders it "
         "(energy %.4g, qzv_host %.4g, with line A %.4g)" % (late, late_render, both),
         late_render > 1e-5 and near(late, late_render) and both > 1.3 * late),
    ])


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    sys.exit({"lv2-expected": lv2_expected, "clicks": clicks, "played": played_checks,
              "automation": automation_checks}[command](*args))
