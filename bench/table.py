#!/usr/bin/env python3
"""The benchmark table, from the results bench/run.sh leaves in a folder.
   table.py RESULTS_DIR   prints the table (Markdown) and the machine it ran on
   table.py --machine     prints what the machine is and how loaded, as JSON"""
import datetime, glob, json, os, platform, statistics, subprocess, sys


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    debian = open("/etc/debian_version").read().strip() if os.path.exists("/etc/debian_version") else "?"

    def version(cmd):
        try:
            return subprocess.check_output(cmd, text=True, stderr=subprocess.DEVNULL).strip()
        except (OSError, subprocess.CalledProcessError):
            return "?"

    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "cores": os.cpu_count(),
        "cpu": model,
        "debian": debian,
        "kernel": platform.release(),
        "load": [round(x, 1) for x in os.getloadavg()],
        "webkitgtk": version(["pkg-config", "--modversion", "webkit2gtk-4.1"]),
        "node": version(["node", "--version"]),
    }


def read(out, name):
    """The last JSON object a step printed, or None."""
    try:
        with open(os.path.join(out, name + ".json")) as f:
            lines = [l for l in f.read().splitlines() if l.strip()]
    except OSError:
        return None
    text = "\n".join(lines)
    for start in ([i for i, l in enumerate(lines) if l.startswith("{")][::-1]):
        try:
            return json.loads("\n".join(lines[start:]))
        except ValueError:
            continue
    try:
        return json.loads(text)
    except ValueError:
        return None


def many(out, prefix):
    return [r for r in (read(out, os.path.basename(p)[:-5]) for p in sorted(glob.glob(os.path.join(out, prefix + "_*.json")))) if r]


SETTLE_NOTE = "3 s after drawn"
KINDS = {"WebKitWebProces": "web", "WebKitNetworkPr": "network", "bwrap": "sandbox", "xdg-dbus-proxy": "sandbox"}


def by_process(names):
    """"tolvo 56", "WebKitWebProces 81", … as "UI 56, web 81, network 19, sandbox 0"."""
    sums = {}
    for entry in names:
        name, _, mib = entry.rpartition(" ")
        kind = KINDS.get(name, "UI" if not sums else name)
        sums[kind] = sums.get(kind, 0) + float(mib)
    return ", ".join(f"{k} {v:.0f}" for k, v in sums.items())


def fmt(x, digits=0):
    return f"{x:,.{digits}f}".replace(",", " ")


def verdict(ok):
    return "met" if ok else "**missed**"


def main(out):
    rows, gaps = [], []

    def row(what, figure, baseline, ratio, goal, result):
        rows.append((what, figure, baseline, ratio, goal, result))

    def failed(what, goal, step):
        row(what, "failed", "—", "—", goal, f"not measured (see {step}.log)")

    s = read(out, "startup")
    if s:
        a, b = s["app"], s["bare"]
        n = len(a["paint_ms"])
        r = a["paint_median_ms"] / b["paint_median_ms"]
        row(f"process start → agent screen drawn (median of {n})", f"{fmt(a['paint_median_ms'])} ms",
            f"bare WebKitGTK window, minimal page drawn: {fmt(b['paint_median_ms'])} ms", f"{r:.2f}", "≤ 1.15",
            verdict(r <= 1.15))
        if r > 1.15:
            split = lambda x: (f"window and page load asked for at {fmt(x['load_uri_median_ms'])} ms, load finished at "
                               f"{fmt(x['loaded_median_ms'])} ms, content in the page at {fmt(x['mounted_median_ms'])} ms, "
                               f"drawn at {fmt(x['paint_median_ms'])} ms")
            gaps.append(f"start-up: {fmt(a['paint_median_ms'])} ms against {fmt(b['paint_median_ms'])} ms, "
                        f"ratio {r:.2f} (goal ≤ 1.15); medians from process start, app: {split(a)}; "
                        f"bare window: {split(b)}")
        r = a["pss_median_mib"] / b["pss_median_mib"]
        fa, fb = a.get("footprint_median_mib"), b.get("footprint_median_mib")
        foot = lambda x: f", footprint {fmt(x)} MiB" if x else ""
        row(f"idle memory, PSS of all processes, {SETTLE_NOTE} (median of {n})",
            f"{fmt(a['pss_median_mib'])} MiB (private {fmt(a['uss_median_mib'])} MiB{foot(fa)})",
            f"bare window: {fmt(b['pss_median_mib'])} MiB (private {fmt(b['uss_median_mib'])} MiB{foot(fb)})",
            f"{r:.2f}", "≤ 1.10", verdict(r <= 1.10))
        if r > 1.10:
            gaps.append(f"idle memory: {fmt(a['pss_median_mib'])} MiB against {fmt(b['pss_median_mib'])} MiB, "
                        f"ratio {r:.2f} (goal ≤ 1.10)"
                        + (f"; footprint {fmt(fa)} MiB against {fmt(fb)} MiB, ratio {fa / fb:.2f}" if fa and fb else "")
                        + f"; by process (PSS, MiB), app: {by_process(a['processes'])}; "
                        f"bare window: {by_process(b['processes'])}")
        ra, rb = a["round_trip_ms"], b["round_trip_ms"]
        r = ra["p50"] / rb["p50"]
        ok = r <= 1.2 and ra["p99"] < 1.0
        row(f"`agent_status` round trip, page → command → answer (median; {ra['n']} calls)",
            f"{ra['p50']:.3f} ms (mean {ra['mean']:.3f}, p99 {ra['p99']:.3f})",
            f"raw script message with reply, bare page: {rb['p50']:.3f} ms (mean {rb['mean']:.3f}, p99 {rb['p99']:.3f})",
            f"{r:.2f}", "≤ 1.2, p99 < 1 ms", verdict(ok))
        if not ok:
            gaps.append(f"`agent_status` round trip: median {ra['p50']:.3f} ms against {rb['p50']:.3f} ms raw, "
                        f"ratio {r:.2f} (goal ≤ 1.2); p99 {ra['p99']:.3f} ms against {rb['p99']:.3f} ms raw (goal < 1 ms). "
                        f"Of the median, {a['native_ms']['p50']:.3f} ms pass in the UI process between the call's "
                        f"arrival and its reply (raw: {b['native_ms']['p50']:.3f} ms); the rest is the way through "
                        f"WebKit and the page")
    else:
        failed("process start → agent screen drawn", "≤ 1.15", "startup")
        failed("idle memory, PSS of all processes", "≤ 1.10", "startup")
        failed("`agent_status` round trip", "≤ 1.2, p99 < 1 ms", "startup")

    rest = read(out, "rest")
    if rest and rest.get("screens"):
        b0, b1 = rest["bare"], rest["bare_after"]
        bare = (b0["core"] + b1["core"]) / 2
        bare_min = (b0["minimised_core"] + b1["minimised_core"]) / 2
        parts = lambda x: ", ".join(f"{k} {v:.2f}" for k, v in sorted(x.items(), key=lambda kv: -kv[1]) if v >= 0.005)
        for name, m in rest["screens"].items():
            r = m["core"] / bare
            ok = r <= 2.0
            row(f"{name} screen at rest, share of a core over {rest['window_s']:.0f} s (compositing on; log 200, "
                f"history 5000, 4 sent today)",
                f"{m['core']:.3f} ({parts(m['parts'])}); minimised {m['minimised_core']:.3f}",
                f"bare window, one CSS-pulsing dot: {bare:.3f} ({b0['core']:.3f} before the screens, {b1['core']:.3f} "
                f"after); minimised {bare_min:.3f}",
                f"{r:.2f}", "≤ 2.0", verdict(ok))
            if not ok:
                gaps.append(f"{name} screen at rest: {m['core']:.3f} of a core against the bare window's {bare:.3f}, "
                            f"ratio {r:.2f} (goal ≤ 2.0); by part: {parts(m['parts'])}")
    else:
        failed("screens at rest, share of a core", "≤ 2.0", "rest")

    ev = many(out, "agent_events")
    if ev:
        n = len(ev)
        for key, label in (("small", "agent lines → page events, {lines} lines of 60 B"),
                           ("big", "agent lines → page events, {lines} lines of 1 MiB")):
            lps = statistics.median(e[key]["lines_per_s"] for e in ev)
            raw = statistics.median(e[key]["raw_lines_per_s"] for e in ev)
            in_order = all(e[key]["in_order"] for e in ev)
            mbs = statistics.median(e[key]["mb_per_s"] for e in ev)
            figure = f"{fmt(lps)} lines/s ({mbs:.1f} MB/s), {'all in order' if in_order else 'NOT all in order'}"
            base = f"one raw WebKit evaluation per line: {fmt(raw)} lines/s"
            if all("bare_lines_per_s" in e[key] for e in ev):
                bare = statistics.median(e[key]["bare_lines_per_s"] for e in ev)
                base += f"; the agent drained by a bare reader: {fmt(bare)} lines/s"
            what = label.format(lines=fmt(ev[0][key]["lines"])) + f" (median of {n})"
            if key == "small":
                ok = lps >= 50000 and in_order
                row(what, figure, base, f"{lps / raw:.2f}", "≥ 50 000 lines/s, in order", verdict(ok))
                if not ok:
                    gaps.append(f"agent events: {fmt(lps)} lines/s (goal ≥ 50 000), "
                                f"{'in order' if in_order else 'not all in order'}")
            else:
                ok = lps / raw >= 0.5 and in_order
                row(what, figure, base, f"{lps / raw:.2f}", "≥ 0.5, in order", verdict(ok))
                if not ok:
                    gaps.append(f"1 MiB agent lines: {fmt(lps)} lines/s against {fmt(raw)} raw, ratio {lps / raw:.2f} "
                                f"(goal ≥ 0.5), {'in order' if in_order else 'not all in order'}")
    else:
        failed("agent lines → page events", "≥ 50 000 lines/s, in order", "agent_events")

    p = read(out, "page_sync")
    if p and p.get("chromium"):
        w, c = p.get("webkit"), p["chromium"]
        main_fig = w or c
        engine = "WebKitGTK" if w else "Chromium (WebKitGTK skipped: " + str(p.get("webkitSkipped")) + ")"
        ms = main_fig["wallMean"]
        ok = ms <= 2.0
        row(f"page sync per agent event, full stores (log 200, history 5000; {engine}, mean of {p['events']})",
            f"{ms:.2f} ms (sync {main_fig['sync']['mean']:.2f} + statistics {main_fig['recorder']['mean']:.2f}); "
            f"{main_fig['writtenPerEvent'] / 1024:.0f} K characters written",
            f"same code in Chromium: {c['wallMean']:.2f} ms", f"{ms / c['wallMean']:.2f}" if w else "—", "≤ 2 ms",
            verdict(ok))
        if not ok:
            gaps.append(f"page sync: {ms:.2f} ms per agent event in {engine.split(' ')[0]} (goal ≤ 2 ms); each event "
                        f"rewrites about {main_fig['writtenPerEvent'] / 1024:.0f} K characters of store (the whole "
                        f"log and history records are written anew each time)")
    else:
        failed("page sync per agent event, full stores", "≤ 2 ms", "page_sync")

    fl = read(out, "page_flood")
    if fl and fl.get("chromium"):
        w, c = fl.get("webkit"), fl["chromium"]
        m = w or c
        engine = "WebKitGTK" if w else "Chromium (WebKitGTK skipped: " + str(fl.get("webkitSkipped")) + ")"
        ok = m["perSecond"] >= 10000 and m["longestGapMs"] <= 250
        row(f"the app's page on its feed takes a burst of {fl['events']} agent events ({engine}, "
            f"{m['perDelivery']} per delivery)",
            f"{fmt(m['perSecond'])} events/s, longest stall {m['longestGapMs']:.0f} ms",
            f"one by one, every record rewritten: {fmt(m['oneByOnePerSecond'])} events/s; "
            f"same page in Chromium: {fmt(c['perSecond'])} events/s, stall {c['longestGapMs']:.0f} ms",
            f"{m['perSecond'] / m['oneByOnePerSecond']:.1f}", "≥ 10 000 events/s, no stall over 250 ms", verdict(ok))
        if not ok:
            gaps.append(f"page under an event flood: {fmt(m['perSecond'])} events/s, longest stall "
                        f"{m['longestGapMs']:.0f} ms in {engine.split(' ')[0]} (goal ≥ 10 000 events/s, ≤ 250 ms)")
    else:
        failed("the app's page under a burst of agent events", "≥ 10 000 events/s, no stall over 250 ms", "page_flood")

    sc = read(out, "screens")
    if sc and sc.get("chromium"):
        w, c = sc.get("webkit"), sc["chromium"]
        engine = "WebKitGTK" if w else "Chromium"
        for key, label in (("stats", "statistics screen drawn, history 5000"), ("feed", "feed drawn, log 200")):
            m = (w or c)[key]
            ok = m["p50"] <= 16
            fill = (w or c).get("feedFill") if key == "feed" else None
            rest = (f"; {m['rows']} rows at once, all {fill['rows']} in {fill['ms']:.0f} ms, longest frame "
                    f"{fill['longestFrameMs']:.0f} ms") if fill else ""
            row(f"{label} ({engine}, median of {sc['draws']} draws)", f"{m['p50']:.1f} ms (p95 {m['p95']:.1f}){rest}",
                f"same code in Chromium: {c[key]['p50']:.1f} ms", f"{m['p50'] / c[key]['p50']:.2f}" if w else "—",
                "≤ 16 ms (one frame)", verdict(ok))
            if not ok:
                gaps.append(f"{label}: {m['p50']:.1f} ms in {engine} (goal ≤ 16 ms): {m['render']:.1f} ms render, "
                            f"{m['layout']:.1f} ms style and layout")
    else:
        failed("statistics and feed drawn, full stores", "≤ 16 ms", "screens")

    nat, nod = many(out, "url_native"), many(out, "url_node")
    if nat and nod:
        for key, label in (("all_per_s", f"URL parsing, all {nat[0]['inputs']} conformance inputs"),
                           ("valid_per_s", f"URL parsing, the {nat[0]['valid']} valid inputs")):
            x = statistics.median(r[key] for r in nat)
            y = statistics.median(r[key] for r in nod)
            goal = 2.7 if key == "all_per_s" else 1.0
            row(f"{label} (median of {len(nat)})", f"{fmt(x)} URLs/s", f"Node {machine_info.get('node', '')} WHATWG URL: {fmt(y)} URLs/s",
                f"{x / y:.2f}", f"≥ {goal}", verdict(x / y >= goal))
            if x / y < goal:
                gaps.append(f"{label}: {fmt(x)} URLs/s against Node's {fmt(y)}, ratio {x / y:.2f} (goal ≥ {goal})")
    else:
        failed("URL parsing", "≥ 1.0", "url_native_1")

    print("| measure | Tolvo | baseline, same run | ratio | goal | result |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print()
    start, end = read(out, "machine_start") or {}, read(out, "machine_end") or {}
    if start:
        print(f"Machine: {start['cores']} cores, {start['cpu']}, Debian {start['debian']} (kernel {start['kernel']}), "
              f"WebKitGTK {start['webkitgtk']}, Node {start['node']}, Xvfb with software rendering. "
              f"Run {start['date']}; load average (1, 5, 15 min) {start['load']} at the start, {end.get('load')} at the end.")
    if gaps:
        print()
        print("Gaps:")
        for g in gaps:
            print(f"- {g}")


if __name__ == "__main__":
    if sys.argv[1:] == ["--machine"]:
        json.dump(machine(), sys.stdout)
        print()
    elif len(sys.argv) == 2:
        machine_info = read(sys.argv[1], "machine_start") or {}
        main(sys.argv[1])
    else:
        sys.exit(__doc__)
