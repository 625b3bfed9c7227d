#!/usr/bin/env python3
"""What each screen costs at rest: the share of a core that the app's processes (UI, WebKit's
web and network processes, the sandbox's helpers) take over WINDOW seconds in which nothing
happens, on a returning user's records, with compositing on as on a desktop. Baseline: the
bare WebKitGTK window (bare_webview.cpp) with one small dot pulsing by a CSS animation,
measured the same way in the same run. Each screen is also measured minimised: the window
is marked hidden as a window manager marks it (_NET_WM_STATE_HIDDEN, which GDK reports as
iconified), so nothing of it should run then.

The app starts on a home where it ran once and the page's store was given the records
(onboarded.json, then a log of 200 events, a history of 5000, four sent today); the screens
are visited in turn by a client-side navigation, each measured after SETTLE seconds.
Prints one JSON object. Run inside a display: scripts/with_display.sh bench/startup/rest.py
--app A --bare B --probe P
"""
import datetime, json, os, shutil, subprocess, sys, tempfile, time

from harness import Run, descendants, program_args

HERE = os.path.dirname(os.path.abspath(__file__))
SETTLE = 5.0
WINDOW = float(os.environ.get("BENCH_REST_SECONDS", "10"))
TICK = os.sysconf("SC_CLK_TCK")

# Path, what shows the screen is drawn, and its name in the table.
SCREENS = [
    ("/agent", 'main [data-testid="readiness-item"]', "agent"),
    ("/feed", 'main [data-testid="feed-row"], main li', "feed"),
    ("/stats", 'main svg[aria-label="Отклики по дням"]', "stats"),
    ("/interviews", "main", "interviews"),
    ("/settings", "main", "settings"),
    ("/onboarding", '[data-testid="side-panel"]', "onboarding"),
]


def records():
    """The page's store of a user who has used the app for a year: onboarded.json, a full
    log whose newest event is a send, a full history ending in four sends today, and
    today's counter at four."""
    with open(os.path.join(HERE, "onboarded.json")) as f:
        out = json.load(f)
    now = datetime.datetime.now(datetime.timezone.utc)
    iso = lambda t: t.isoformat(timespec="milliseconds").replace("+00:00", "Z")
    kinds = ["scan", "score", "match", "letter", "send", "skip", "invite", "info"]
    day = 365 * 86400 / 4996
    history = []
    for i in range(4996):
        kind = kinds[i % len(kinds)]
        e = {"at": iso(now - datetime.timedelta(seconds=(4996 - i) * day + 7200)), "kind": kind}
        if kind == "scan":
            e["source"] = ["hh.ru", "LinkedIn", "Хабр Карьера"][i % 3]
        elif kind != "info":
            e.update(vacancy=f"Senior iOS Developer · Company {i}", company=f"Company {i}")
        history.append(e)
    for i in range(4):  # sent today, the last ones
        history.append({"at": iso(now - datetime.timedelta(minutes=40 - 10 * i)), "kind": "send",
                        "vacancy": f"iOS Engineer · Today {i}", "company": f"Today {i}"})
    events = [
        lambda i: {"type": "send", "vacancy": f"iOS Engineer · Company {i}", "at": iso(now), "dryRun": False},
        lambda i: {"type": "letter", "vacancy": f"iOS Engineer · Company {i}", "words": 200, "latencyMs": 900},
        lambda i: {"type": "match", "vacancy": f"iOS Engineer · Company {i}", "company": f"Company {i}",
                   "salary": "350 000 ₽", "match": 0.87},
        lambda i: {"type": "scan", "source": ["hh.ru", "LinkedIn"][i % 2], "found": 120},
        lambda i: {"type": "skip", "vacancy": f"iOS Engineer · Company {i}", "reason": "офис", "match": 0.5},
    ]
    log = [{"id": f"{i}-bench", "at": iso(now - datetime.timedelta(seconds=60 * i)), "event": events[i % 5](i)}
           for i in range(200)]
    local_today = datetime.datetime.now().strftime("%Y-%m-%d")
    out.update({
        "tolvo.stats": json.dumps(history, ensure_ascii=False),
        "tolvo.agentLog": json.dumps(log, ensure_ascii=False),
        "tolvo.dailySent": json.dumps({"date": local_today, "count": 4}),
        "tolvo.lastEvent": json.dumps(log[0]["event"], ensure_ascii=False),
    })
    return out


def environ():
    """The display's environment with compositing on, as on a desktop."""
    env = dict(os.environ)
    env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
    return env


# The web process's threads by what they do: its main thread runs the page's scripts, style,
# layout and animations not given to the compositor; Skia's workers paint; the compositor
# thread and Mesa's llvmpipe threads composite the frames.
def web_thread(pid, tid, name):
    if tid == pid:
        return "web main"
    if name.startswith("Skia"):
        return "web paint"
    if name.startswith("llvmpipe") or name.endswith("Compositor"):
        return "web composite"
    return "web other"


def cpu_ticks(pids):
    """CPU ticks by (process, thread) of every process, its threads told apart for the web
    process, with the part of the table each counts in."""
    out = {}
    for p in pids:
        try:
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
            kind = {"WebKitWebProces": "web", "WebKitNetworkPr": "network", "bwrap": "sandbox",
                    "xdg-dbus-proxy": "sandbox"}.get(name, "ui" if p == pids[0] else name)
            tasks = os.listdir(f"/proc/{p}/task") if kind == "web" else [str(p)]
            for t in tasks:
                with open(f"/proc/{p}/task/{t}/stat") as f:
                    stat = f.read()
                fields = stat.rsplit(")", 1)[1].split()
                part = web_thread(p, int(t), stat[stat.index("(") + 1:stat.rindex(")")]) if kind == "web" else kind
                out[(p, int(t))] = (part, int(fields[11]) + int(fields[12]))
        except (OSError, ValueError, IndexError):
            pass
    return out


def share(root):
    """The share of a core that root and every process below it take over WINDOW seconds,
    in all and by part."""
    before = cpu_ticks(descendants(root))
    t0 = time.monotonic()
    time.sleep(WINDOW)
    after = cpu_ticks(descendants(root))
    wall = time.monotonic() - t0
    by = {}
    for key, (part, ticks) in after.items():
        used = ticks - before.get(key, (part, 0))[1]
        by[part] = by.get(part, 0.0) + used / TICK / wall
    return sum(by.values()), {k: round(v, 4) for k, v in by.items()}


def toplevels(pid):
    """The X windows of the process that are mapped toplevels."""
    try:
        ids = subprocess.check_output(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], text=True).split()
    except subprocess.CalledProcessError:
        return []
    return ids


def minimise(pid, hidden):
    for w in toplevels(pid):
        if hidden:
            cmd = ["xprop", "-id", w, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"]
        else:
            cmd = ["xprop", "-id", w, "-remove", "_NET_WM_STATE"]
        subprocess.run(cmd, check=False)


def measure_hidden_too(r, label):
    visible, parts = share(r.proc.pid)
    minimise(r.proc.pid, True)
    time.sleep(SETTLE)
    state = r.evaluate("return document.visibilityState;")
    hidden, hidden_parts = share(r.proc.pid)
    minimise(r.proc.pid, False)
    time.sleep(SETTLE)
    print(f"  {label}: {visible:.3f} core ({parts}); minimised ({state}) {hidden:.3f}", file=sys.stderr)
    return {"core": visible, "parts": parts, "minimised_core": hidden, "minimised_state": state,
            "minimised_parts": hidden_parts}


def prepare_home():
    home = tempfile.mkdtemp(prefix="tolvo-bench-rest-")
    r = Run([ARGS.app], home, None, ARGS.probe)
    try:
        r.wait("bench-loaded", 60)
        store = records()
        r.evaluate(f"const r = {json.dumps(store)}; for (const [k, v] of Object.entries(r)) localStorage.setItem(k, v);"
                   " return localStorage.length;")
        time.sleep(1.5)  # the store writes its database behind the page
    finally:
        r.stop()
    return home


def visit(r, path, selector):
    """Moves the page to path as a click on a tab does, and waits until selector shows."""
    body = (f"history.pushState(null, '', {json.dumps(path)}); dispatchEvent(new PopStateEvent('popstate'));"
            f" for (let i = 0; i < 100; i++) {{ if (document.querySelector({json.dumps(selector)})) "
            f"return location.pathname; await new Promise((d) => setTimeout(d, 50)); }} return 'missing';")
    got = r.evaluate(body)
    if got != path:
        raise RuntimeError(f"{path}: the screen did not show ({got})")


def bare_window(label):
    home = tempfile.mkdtemp(prefix="tolvo-bench-rest-bare-")
    try:
        bare = Run([ARGS.bare], home, "p", ARGS.probe, environ={**environ(), "BARE_PULSE": "1"})
        try:
            bare.wait("bench-painted", 60)
            time.sleep(SETTLE)
            return measure_hidden_too(bare, label)
        finally:
            bare.stop()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    out = {"window_s": WINDOW, "screens": {}}
    home = prepare_home()
    try:
        out["bare"] = bare_window("bare window, one pulsing dot")
        r = Run([ARGS.app], home, SCREENS[0][1], ARGS.probe, environ=environ())
        try:
            r.wait("bench-painted", 60)
            for path, selector, name in SCREENS:
                visit(r, path, selector)
                time.sleep(SETTLE)
                out["screens"][name] = measure_hidden_too(r, name)
        finally:
            r.stop()
        # The bare window again at the end, so a change in the machine's load shows.
        out["bare_after"] = bare_window("bare window again")
    finally:
        shutil.rmtree(home, ignore_errors=True)
    json.dump(out, sys.stdout, indent=1)
    print()


ARGS = program_args()
main()
