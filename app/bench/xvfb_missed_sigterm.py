#!/usr/bin/env python3
"""How often Xvfb sleeps through a SIGTERM, and whether a second one ends it.

Starts Xvfb as the test harness does (-displayfd, GLX), stops it with one SIGTERM soon after it
reports its display, and waits 2 s. A server still there then is asleep in its epoll_wait until its
screen saver timer (600 s): the lost-wakeup the harness's repeated SIGTERM answers. It then gets a
second SIGTERM and 2 s more. Load the machine (a busy loop per core) to see it: the window is a
few instructions wide.

    app/bench/xvfb_missed_sigterm.py [stops per worker] [workers]
"""
import multiprocessing
import os
import random
import signal
import subprocess
import sys
import time


def stop_once(display):
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", f":{display}", "-displayfd", str(w), "-nolisten", "tcp", "-screen", "0",
                          "1280x1024x24", "+extension", "GLX"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    reported = b""
    deadline = time.monotonic() + 20
    while not reported.endswith(b"\n") and time.monotonic() < deadline:
        c = os.read(r, 1)
        if not c:
            break
        reported += c
    os.close(r)
    if not reported.endswith(b"\n"):
        p.kill()
        p.wait()
        return "no start"
    time.sleep(random.random() * 0.002)
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(timeout=2)
        return "ended"
    except subprocess.TimeoutExpired:
        pass
    with open(f"/proc/{p.pid}/wchan") as f:
        asleep_in = f.read().strip()
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(timeout=2)
        return f"missed the first ({asleep_in}), ended on the second"
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return f"missed two ({asleep_in}), killed"


def worker(args):
    index, stops = args
    results = {}
    for i in range(stops):
        outcome = stop_once(5000 + index * 1000 + i % 1000)
        results[outcome] = results.get(outcome, 0) + 1
    return results


def main():
    stops = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    workers = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    total = {}
    with multiprocessing.Pool(workers) as pool:
        for results in pool.map(worker, [(k, stops) for k in range(workers)]):
            for outcome, n in results.items():
                total[outcome] = total.get(outcome, 0) + n
    print(f"{stops * workers} stops of Xvfb, {workers} at a time:")
    for outcome, n in sorted(total.items(), key=lambda kv: -kv[1]):
        print(f"  {n:6d}  {outcome}")


if __name__ == "__main__":
    main()
