#!/usr/bin/env python3
"""Start-up benchmark: process start to the page's first paint, and the memory of all the
program's processes (PSS), for the app and for a bare WebKitGTK window, in one run.
Run inside a display: scripts/with_display.sh bench/startup/run.py [runs]"""
import os, subprocess, sys, tempfile, time, shutil, statistics

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP = os.path.join(ROOT, "build", "app", "tolvo")
BARE = os.path.join(ROOT, "build", "bench", "bare_webview")

def build_bare():
    os.makedirs(os.path.dirname(BARE), exist_ok=True)
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bare_webview.cpp")
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"], text=True).split()
    subprocess.check_call(["g++", "-O2", "-std=c++20", src, "-o", BARE] + flags)

def descendants(pid):
    kids = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open(f"/proc/{d}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            kids.setdefault(ppid, []).append(int(d))
        except (OSError, ValueError, IndexError):
            pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out

def pss_kib(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total

def measure(cmd, env):
    home = tempfile.mkdtemp(prefix="tolvo-bench-")
    env = dict(env, HOME=home, TOLVO_REPORT_FIRST_PAINT="1", TOLVO_NON_UNIQUE="1")
    with open(f"/proc/uptime") as f:
        pass
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    paint = None
    start_mono_ms = t0 * 1000.0
    for line in proc.stderr:
        if line.startswith("first-paint"):
            paint = float(line.split()[1]) - start_mono_ms
            break
    time.sleep(2.0)  # let the processes settle before reading memory
    pss = pss_kib(descendants(proc.pid))
    proc.terminate()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
    shutil.rmtree(home, ignore_errors=True)
    return paint, pss

def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    build_bare()
    env = dict(os.environ, WEBKIT_DISABLE_COMPOSITING_MODE="1", NO_AT_BRIDGE="1")
    res = {"app": [], "bare": []}
    for _ in range(runs):  # interleaved, so drift hits both alike
        res["app"].append(measure([APP], env))
        res["bare"].append(measure([BARE], env))
    print(f"{'':6} {'first paint (ms, median)':>26} {'PSS all processes (MiB, median)':>33}")
    med = {}
    for k, v in res.items():
        paints = [p for p, _ in v if p is not None]
        med[k] = (statistics.median(paints) if paints else float("nan"), statistics.median(m for _, m in v) / 1024)
        print(f"{k:6} {med[k][0]:>26.1f} {med[k][1]:>33.1f}")
    print(f"ratio app/bare: first paint {med['app'][0] / med['bare'][0]:.2f}, memory {med['app'][1] / med['bare'][1]:.2f}")

main()
