#!/usr/bin/env python3
"""Start-up, idle memory and command round trip of the real app against a bare WebKitGTK
window, interleaved in one run, both measured by the same preloaded probe (probe.cpp).

Per run: process start until the agent screen is drawn (the app, on a home that finished
onboarding) or the minimal page is drawn (the bare window); after SETTLE seconds the PSS
of every process of the program (UI, WebKit web and network processes, the sandbox
helpers, an agent if one runs); then CALLS calls of `agent_status` from the page through
the bridge, or CALLS raw script-message round trips on the bare page, timed at the UI
process (the page's clock has 1 ms steps). Prints one JSON object.

Run inside a display: scripts/with_display.sh bench/startup/run.py --app A --bare B --probe P
"""
import json, os, shutil, statistics, struct, sys, tempfile, time

from harness import Run, descendants, program_args

HERE = os.path.dirname(os.path.abspath(__file__))
APP_SELECTOR = 'main [data-testid="readiness-item"]'
BARE_SELECTOR = "p"
SETTLE = 3.0
WARM_CALLS = 300

APP_CALL = 'window.tolvo.invoke("agent_status")'
# The same shape of traffic as a bridge call: a JSON text out, a JSON text back, parsed.
RAW_CALL = ('window.webkit.messageHandlers.benchRaw.postMessage(JSON.stringify('
            '{ command: "agent_status", payload: {}, key: "0123456789abcdef" })).then((t) => JSON.parse(t))')


def loop_body(call, n):
    return (f"const t0 = performance.now(); for (let i = 0; i < {n}; i++) await {call}; "
            f"return performance.now() - t0;")


def memory_kib(pid):
    """PSS, private memory (USS) and footprint of pid and every process below it, with
    the PSS of each. PSS shares a page among all its users, other programs on the machine
    included, and USS counts a page only while no other program maps it, so both move with
    what else runs here. The footprint counts every page the processes hold once, shared
    among them or not, and nothing of anyone else (it needs the page frame numbers, which
    only root may read; without them it is None)."""
    pss = uss = 0
    names = []
    frames = set()
    readable = True
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
            fields = {}
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    parts = line.split()
                    if len(parts) >= 2 and parts[1].isdigit():
                        fields[parts[0].rstrip(":")] = int(parts[1])
            if readable:
                readable = page_frames(p, frames)
        except OSError:
            continue
        pss += fields.get("Pss", 0)
        uss += fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)
        names.append(f"{name} {fields.get('Pss', 0) / 1024:.0f}")
    footprint = len(frames) * PAGE_KIB if readable else None
    return pss, uss, footprint, names


PAGE = os.sysconf("SC_PAGE_SIZE")
PAGE_KIB = PAGE // 1024


def page_frames(pid, frames):
    """Adds the frame number of every resident page of pid to frames; False when the
    kernel hides them."""
    ranges = []
    with open(f"/proc/{pid}/smaps") as f:
        current = None
        for line in f:
            head = line.split(maxsplit=1)[0]
            if "-" in head and not head.endswith(":"):
                lo, hi = head.split("-")
                current = (int(lo, 16), int(hi, 16))
            elif head == "Rss:" and current and int(line.split()[1]) > 0:
                ranges.append(current)
    with open(f"/proc/{pid}/pagemap", "rb") as f:
        for lo, hi in ranges:
            f.seek(lo // PAGE * 8)
            data = f.read((hi - lo) // PAGE * 8)
            for (entry,) in struct.iter_unpack("<Q", data):
                if entry >> 63:
                    frame = entry & ((1 << 55) - 1)
                    if frame == 0:
                        return False
                    frames.add(frame)
    return True


def prepare_home(kind):
    """A home as a returning user has it: the program ran in it once (the app's with the
    records an onboarded user has), then quit."""
    home = tempfile.mkdtemp(prefix=f"tolvo-bench-{kind}-")
    r = Run([ARGS.app] if kind == "app" else [ARGS.bare], home, None, ARGS.probe)
    r.wait("bench-loaded", 60)
    if kind == "app":
        with open(os.path.join(HERE, "onboarded.json")) as f:
            records = json.load(f)
        r.evaluate(f"const r = {json.dumps(records)}; for (const [k, v] of Object.entries(r)) localStorage.setItem(k, v);"
                   " return localStorage.length;")
        time.sleep(1.5)  # the store writes its database behind the page
    r.stop()
    return home


def measure(kind, base_home, calls):
    home = tempfile.mkdtemp(prefix=f"tolvo-bench-{kind}-run-")
    shutil.rmtree(home)
    shutil.copytree(base_home, home, symlinks=True)
    try:
        app = kind == "app"
        selector = APP_SELECTOR if app else BARE_SELECTOR
        r = Run([ARGS.app] if app else [ARGS.bare], home, selector, ARGS.probe, raw=not app)
        try:
            try:
                painted = float(r.wait("bench-painted", 60)) - r.t0
            except RuntimeError as e:
                raise RuntimeError(f"{kind}: nothing matched {selector} in the page; {e}") from None
            if r.proc.poll() is not None:
                raise RuntimeError(f"{kind} ended after drawing")
            time.sleep(SETTLE)
            pss, uss, footprint, names = memory_kib(r.proc.pid)
            call = APP_CALL if app else RAW_CALL
            gaps, native = [], []
            if calls:
                r.evaluate(loop_body(call, WARM_CALLS))
                r.send("record")
                page_ms = r.evaluate(loop_body(call, calls))
                r.send("report")
                gaps = [g / 1000.0 for g in json.loads(r.wait("bench-gaps", 30))]
                native = [g / 1000.0 for g in json.loads(r.wait("bench-native", 30))]
                if len(gaps) != calls - 1:
                    raise RuntimeError(f"{kind}: {len(gaps) + 1} messages reached the UI process for {calls} calls")
            at = lambda key: float(r.seen[key]) - r.t0 if key in r.seen else 0.0
            return {"paint_ms": painted, "load_uri_ms": at("bench-load-uri"), "loaded_ms": at("bench-loaded"),
                    "mounted_ms": at("bench-mounted"), "pss_kib": pss, "uss_kib": uss, "footprint_kib": footprint,
                    "processes": names, "gaps_ms": gaps, "native_ms": native,
                    "page_mean_ms": page_ms / calls if calls else None}
        finally:
            r.stop()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def summary(xs):
    s = sorted(xs)
    at = lambda q: s[min(len(s) - 1, int(q * len(s)))]
    return {"n": len(s), "mean": statistics.fmean(s), "p50": at(0.5), "p99": at(0.99), "max": s[-1]}


def main():
    homes = {k: prepare_home(k) for k in ("app", "bare")}
    try:
        for k in ("app", "bare"):  # warm the file cache for both
            measure(k, homes[k], 0)
        res = {"app": [], "bare": []}
        for i in range(ARGS.runs):  # interleaved, the order swapped each time
            for k in (("app", "bare") if i % 2 == 0 else ("bare", "app")):
                res[k].append(measure(k, homes[k], ARGS.calls))
                last = res[k][-1]
                print(f"  run {i + 1} {k}: drawn {last['paint_ms']:.0f} ms, PSS {last['pss_kib'] / 1024:.0f} MiB, "
                      f"footprint {(last['footprint_kib'] or 0) / 1024:.0f} MiB", file=sys.stderr)
    finally:
        for h in homes.values():
            shutil.rmtree(h, ignore_errors=True)
    out = {}
    for k, v in res.items():
        out[k] = {
            "paint_ms": [x["paint_ms"] for x in v],
            "paint_median_ms": statistics.median(x["paint_ms"] for x in v),
            "load_uri_median_ms": statistics.median(x["load_uri_ms"] for x in v),
            "loaded_median_ms": statistics.median(x["loaded_ms"] for x in v),
            "mounted_median_ms": statistics.median(x["mounted_ms"] for x in v),
            "pss_mib": [x["pss_kib"] / 1024 for x in v],
            "pss_median_mib": statistics.median(x["pss_kib"] for x in v) / 1024,
            "uss_median_mib": statistics.median(x["uss_kib"] for x in v) / 1024,
            "footprint_median_mib": (statistics.median(x["footprint_kib"] for x in v) / 1024
                                     if all(x["footprint_kib"] for x in v) else None),
            "processes": v[len(v) // 2]["processes"],
            "round_trip_ms": summary([g for x in v for g in x["gaps_ms"]]),
            "native_ms": summary([g for x in v for g in x["native_ms"]]),
            "page_mean_ms": statistics.median(x["page_mean_ms"] for x in v),
        }
    json.dump(out, sys.stdout, indent=1)
    print()


ARGS = program_args(("--runs", int, 5), ("--calls", int, 2000))
main()
