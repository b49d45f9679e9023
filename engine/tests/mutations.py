#!/usr/bin/env python3
"""Puts one-line faults into the engine one at a time and checks that some engine test fails.

The faults sit in engine/ and in the delay-time rule the engine takes from productdef/.

Each fault names its file, the code text it changes (found by text, not by line number, so that
other edits to the file leave it usable) and what that text becomes. For each: the file is
changed, the engine's test programs are rebuilt and run (CTest, the tests of the engine folder),
the file is put back, and the tests that failed are recorded. At the end a table lists every
fault with the tests that caught it; a fault that no test caught ("SURVIVED"), whose text is no
longer in its file or is there more than once ("TEXT NOT FOUND", "TEXT NOT UNIQUE") or that does
not compile ("DOES NOT BUILD") makes the script exit with 1.

    python3 engine/tests/mutations.py [--build build/release] [--only SUBSTRING] [--all] [--list]

--build: a configured build folder (configured here as scripts/test.sh does when missing);
--only: only the faults whose name contains the text; --all: run every engine test for each fault
(by default CTest stops after the first failure); --list: print the faults and whether their text
is found, change nothing.

The tree is always restored, also on Ctrl-C; the last step rebuilds the unchanged engine.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time
from dataclasses import dataclass

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


@dataclass
class Fault:
    name: str
    path: str  # relative to the tree
    find: str  # exact text; must occur exactly once (may span lines for context)
    replace: str


FAULTS = [
    # The three the feedback path was first tried with.
    Fault("Infinite Hold decays: the held feedback is the feedback, not at least 1",
          "engine/QZV0052DSP.cpp",
          "line->mFeedbackGain.setTarget(std::max(fb, 1.0), 0.25);",
          "line->mFeedbackGain.setTarget(fb, 0.25);"),
    Fault("decay matching dropped: the longer line B gets the feedback itself",
          "engine/LoopMapping.cpp",
          "return {fb, matched};",
          "return {fb, fb};"),
    Fault("Kill Feedback no longer gates line B's feedback",
          "engine/DelayLoop.cpp",
          "applyGain(mLoopGate, f1, w);",
          "(void)f1;"),
    # Constants off by a little, ramps shortened.
    Fault("feedback ramp ten times faster",
          "engine/DelayAB.cpp",
          "mFeedbackGain.setRampTime(1.0, 250.0);",
          "mFeedbackGain.setRampTime(1.0, 25.0);"),
    Fault("Kill All fade ten times shorter",
          "engine/DelayAB.cpp",
          "mKillGain.setRampTime(1.0, 75.0);",
          "mKillGain.setRampTime(1.0, 7.5);"),
    Fault("Kill Feedback crossfade ten times shorter",
          "engine/DelayAB.cpp",
          "mBufferSwitch.setCrossfadeTime(75.0);",
          "mBufferSwitch.setCrossfadeTime(7.5);"),
    Fault("loop re-opens after a kill in 50 ms instead of 500",
          "engine/DelayLoop.cpp",
          "mLoopGate.setRampTime(1.0, 500.0);",
          "mLoopGate.setRampTime(1.0, 50.0);"),
    Fault("limiter's gain 2 % high",
          "engine/DelayLoop.cpp",
          "a[i] = t[i] / a[i];",
          "a[i] = t[i] / a[i] * 1.02;"),
    # Rings and delays off by one frame.
    Fault("feedback ring one frame long too many",
          "engine/DelayLoop.cpp",
          "mFeedbackRing(kLines, static_cast<uint32_t>(mLoopLatency + mSubBlockLength), true),",
          "mFeedbackRing(kLines, static_cast<uint32_t>(mLoopLatency + mSubBlockLength + 1), true),"),
    Fault("pre-delay one frame too long",
          "engine/DelayLoop.cpp",
          "mPreDelay(kLines, static_cast<uint32_t>(mSubBlockLength), true),",
          "mPreDelay(kLines, static_cast<uint32_t>(mSubBlockLength + 1), true),"),
    Fault("line's shortest delay one frame off",
          "engine/DelayAB.cpp",
          "mMinDelay = static_cast<float>(latency + mInterpolationLatency + block);",
          "mMinDelay = static_cast<float>(latency + mInterpolationLatency + block + 1);"),
    # Lines swapped.
    Fault("line B's limiter attack and release swapped",
          "engine/DelayLoop.cpp",
          "G1 = (G1 - g1) * (G1 > g1 ? fall : rise) + g1;",
          "G1 = (G1 - g1) * (G1 > g1 ? rise : fall) + g1;"),
    Fault("each line's feedback scaled by the other line's gain",
          "engine/DelayLoop.cpp",
          "applyGainInto(lines[c]->mFeedbackGain,",
          "applyGainInto(lines[1 - c]->mFeedbackGain,"),
    Fault("decay matching: the shorter over the longer inverted",
          "engine/LoopMapping.cpp",
          "ratio = lo / hi;",
          "ratio = hi / lo;"),
    Fault("decay matching: the matched gain goes to the shorter line",
          "engine/LoopMapping.cpp",
          "if (targetB > targetA)",
          "if (targetB < targetA)"),
    # Gates and clears dropped.
    Fault("kill no longer closes the loop at once",
          "engine/DelayLoop.cpp",
          "mLoopGate.jumpTo(0.0);",
          "(void)0;"),
    Fault("line B stays silent after a kill is released",
          "engine/DelayLoop.cpp",
          "mLineB.mKillGain.setTarget(1.0, 0.25);",
          "(void)0;"),
    Fault("Kill All keeps the lines' histories",
          "engine/DelayAB.cpp",
          "        clearBothBuffers();\n        mContentJumped = 1;",
          "        (void)0;\n        mContentJumped = 1;"),
    Fault("Kill Feedback switches only line A",
          "engine/QZV0052DSP.cpp",
          "line->requestBufferSwitch();",
          "if (line == &a) line->requestBufferSwitch();"),
    Fault("Infinite Hold leaves the input open",
          "engine/QZV0052DSP.cpp",
          "rampBySpan(line->mHoldGain, 0.0, 2.0);",
          "rampBySpan(line->mHoldGain, 1.0, 2.0);"),
    Fault("releasing Infinite Hold leaves the feedback held",
          "engine/QZV0052DSP.cpp",
          "p(kInfiniteHold).rising || p(kInfiniteHold).falling)",
          "p(kInfiniteHold).rising)"),
    Fault("Spring Hold does not send the input to the spring",
          "engine/QZV0052DSP.cpp",
          "rampBySpan(s.mSend, 1.0f, 20.0f);",
          "rampBySpan(s.mSend, s.mSend.mValue, 20.0f);"),
    Fault("feedback above 100 % reaches line B as 100 %",
          "engine/QZV0052DSP.cpp",
          "            b.mFeedbackGain.setTarget(fb, 0.25);\n        }\n        else",
          "            b.mFeedbackGain.setTarget(1.0, 0.25);\n        }\n        else"),
    # Conditions inverted.
    Fault("ping-pong crosses the lines when it is off",
          "engine/DelayLoop.cpp",
          "const bool crossed = mPingPong.mOutput != 0.0;",
          "const bool crossed = mPingPong.mOutput == 0.0;"),
    Fault("Ping Pong A leaves line B's own input on",
          "engine/QZV0052DSP.cpp",
          "b.mOn = p(kPingPong).value == 1.0f ? 0.0f",
          "b.mOn = p(kPingPong).value == 2.0f ? 0.0f"),
    # The delay-time rule the engine shares with the pictures.
    Fault("a time on the midpoint between two notes goes to the longer one",
          "productdef/WYDelayTimeRule.h",
          "if (time <= lower + (upper - lower) * 0.5f)",
          "if (time < lower + (upper - lower) * 0.5f)"),
    Fault("A/B time sync inverted: 100 % gives line A's time",
          "productdef/WYDelayTimeRule.h",
          "return (timeA - timeB) * (1.0f - syncPercent / 100.0f) + timeB;",
          "return (timeA - timeB) * (syncPercent / 100.0f) + timeB;"),
    # The rest of the engine's mapping.
    Fault("delays rounded down instead of to the nearest frame",
          "engine/EngineMapping.cpp",
          "return std::round(frames); // half away from zero",
          "return std::floor(frames); // half away from zero"),
    Fault("B's input mode Right and Left swapped",
          "engine/EngineMapping.cpp",
          "case 0: return 1.0f; // \"Right\"",
          "case 0: return 0.0f; // \"Right\""),
    Fault("spring send after a hold is released ramps over 200 ms, not 50",
          "engine/EngineMapping.cpp",
          "t.rampMs = holdReleased && !amountChanged ? 50.0f : 200.0f;",
          "t.rampMs = holdReleased && amountChanged ? 50.0f : 200.0f;"),
    Fault("tempo clamp at 299 BPM",
          "engine/LoopMapping.cpp",
          "else if (bpm >= 300.0f)\n            bpm = 300.0f;",
          "else if (bpm >= 299.0f)\n            bpm = 299.0f;"),
    # The filter stage's one loop of filters.
    Fault("level before the filters hears line B on both channels",
          "engine/FilterStage.cpp",
          "const double* in[4] = {x0, x1, x0, x1};",
          "const double* in[4] = {x0, x1, x1, x1};"),
    # The tape's saturation limiter.
    Fault("tape limiter holds its gain below the threshold instead of releasing",
          "engine/TapeSaturation.cpp",
          "if (1.0 >= v - 0.000001 && 1.0 <= v + 0.000001 && !anyAbove(sum, mThreshold, n))",
          "if (!anyAbove(sum, mThreshold, n))"),
    # The tape's compander.
    Fault("compander's attack and release swapped",
          "engine/TapeCompander.cpp",
          "s = _mm_or_pd(_mm_and_pd(rising, viaAttack), _mm_andnot_pd(rising, viaRelease));",
          "s = _mm_or_pd(_mm_and_pd(rising, viaRelease), _mm_andnot_pd(rising, viaAttack));"),
]


def run(cmd, **kw):
    return subprocess.run(cmd, cwd=ROOT, text=True, capture_output=True, **kw)


def ensure_build(build):
    if os.path.exists(os.path.join(build, "build.ninja")):
        return
    r = run(["cmake", "-S", ".", "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DQZV_WERROR=ON"])
    if r.returncode != 0:
        sys.exit("configure failed:\n" + r.stdout + r.stderr)


def engine_targets(build):
    r = run(["cmake", "--build", build, "--target", "help"])
    targets = ["qzv_engine_tests"]
    if re.search(r"^qzv_engine_rt_tests:", r.stdout, re.M):
        targets.append("qzv_engine_rt_tests")
    return targets


def build_engine(build, targets):
    return run(["cmake", "--build", build, "--parallel", "4", "--target", *targets])


# CTest's closing list: "  136 - engine.Suite.Name  # GetParam() = 3 (Failed)".
FAILED = re.compile(r"^\s*\d+ - (\S+).*\(([^()]*)\)\s*$", re.M)
# Its progress lines, should the list be missing: "12/153 Test #49: engine.Suite.Name ...***Failed".
FAILED_LINE = re.compile(r"Test\s+#\d+:\s+(\S+).*?\.\s*(\*\*\*(?:Failed|Timeout|Exception)|Subprocess aborted)")


def run_tests(build, stop_first):
    cmd = ["ctest", "--test-dir", os.path.join(build, "engine"), "--parallel", "4", "-E", "_NOT_BUILT",
           "--timeout", "600"]
    if stop_first:
        cmd.append("--stop-on-failure")
    r = run(cmd)
    if r.returncode == 0:
        return []
    listed = r.stdout[r.stdout.find("The following tests FAILED:"):] if "The following tests FAILED:" in r.stdout else ""
    failed = [m.group(1) for m in FAILED.finditer(listed) if m.group(2) not in ("Skipped", "Disabled")]
    failed = failed or [m.group(1) for m in FAILED_LINE.finditer(r.stdout)]
    if r.returncode != 0 and not failed:
        failed = ["(ctest exit %d)" % r.returncode]
    return failed


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--only", default="")
    ap.add_argument("--all", action="store_true")
    ap.add_argument("--list", action="store_true")
    args = ap.parse_args()
    build = os.path.abspath(os.path.join(ROOT, args.build))
    faults = [f for f in FAULTS if args.only in f.name]

    originals = {}
    for f in faults:
        if f.path not in originals:
            with open(os.path.join(ROOT, f.path), encoding="utf-8") as fh:
                originals[f.path] = fh.read()

    def found(f):
        return originals[f.path].count(f.find)

    if args.list:
        for f in faults:
            n = found(f)
            print("%-70s %s" % (f.name, "found" if n == 1 else "TEXT NOT FOUND" if n == 0 else "TEXT NOT UNIQUE"))
        return 0

    current = {"path": None}

    def restore(*_):
        if current["path"] is not None:
            with open(os.path.join(ROOT, current["path"]), "w", encoding="utf-8") as fh:
                fh.write(originals[current["path"]])
            current["path"] = None

    def interrupted(signum, _frame):
        restore()
        sys.exit(128 + signum)

    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)

    ensure_build(build)
    targets = engine_targets(build)
    r = build_engine(build, targets)
    if r.returncode != 0:
        sys.exit("the unchanged engine does not build:\n" + r.stdout[-4000:])
    clean = run_tests(build, stop_first=True)
    if clean:
        sys.exit("the unchanged engine fails tests: " + ", ".join(clean))

    results = []
    for i, f in enumerate(faults, 1):
        start = time.time()
        n = found(f)
        if n != 1:
            results.append((f, "TEXT NOT FOUND" if n == 0 else "TEXT NOT UNIQUE", []))
            continue
        try:
            current["path"] = f.path
            with open(os.path.join(ROOT, f.path), "w", encoding="utf-8") as fh:
                fh.write(originals[f.path].replace(f.find, f.replace, 1))
            r = build_engine(build, targets)
            if r.returncode != 0:
                results.append((f, "DOES NOT BUILD", []))
                continue
            failed = run_tests(build, stop_first=not args.all)
            results.append((f, "caught" if failed else "SURVIVED", failed))
        finally:
            restore()
        print("[%d/%d] %-66s %s (%.0f s)" % (i, len(faults), f.name, results[-1][1], time.time() - start),
              flush=True)

    build_engine(build, targets)
    print()
    print("| fault | file | caught by |")
    print("|---|---|---|")
    for f, verdict, failed in results:
        shown = ", ".join(failed[:3]) + (" and %d more" % (len(failed) - 3) if len(failed) > 3 else "")
        print("| %s | %s | %s |" % (f.name, f.path, shown if verdict == "caught" else "**" + verdict + "**"))
    bad = [r for r in results if r[1] != "caught"]
    print()
    print("%d faults, %d caught, %d not" % (len(results), len(results) - len(bad), len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
