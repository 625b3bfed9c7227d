"""What the start-up and at-rest benchmarks share: a program started with the probe
(probe.cpp) preloaded, its probe lines read on a thread, page scripts run through it, and
the processes below a process."""
import argparse, json, os, queue, signal, subprocess, threading, time


class Run:
    """One start of a program with the probe, its probe lines read on a thread."""

    def __init__(self, cmd, home, selector, probe, raw=False, environ=None):
        env = {k: v for k, v in (os.environ if environ is None else environ).items() if not k.startswith("XDG_")}
        env.update(HOME=home, LD_PRELOAD=probe, BENCH_PAINT_SELECTOR=selector or "")
        if raw:
            env["BENCH_RAW_HANDLER"] = "1"
        self.lines = queue.Queue()
        self.log = []
        self.seen = {}  # the first value of each probe line
        self.t0 = time.monotonic() * 1000.0
        self.proc = subprocess.Popen(cmd, env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stderr:
            if line.startswith("bench-"):
                key, _, value = line.rstrip("\n").partition(" ")
                self.seen.setdefault(key, value)
                self.lines.put(line.rstrip("\n"))
            else:
                self.log.append(line)
        self.lines.put(None)

    def wait(self, prefix, timeout):
        end = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                line = None
                if time.monotonic() < end:
                    continue
            if line is None:
                tail = "".join(self.log[-15:])
                raise RuntimeError(f"no '{prefix}' from {self.proc.args[0]} within {timeout} s; its last output:\n{tail}")
            if line.startswith("bench-error"):
                raise RuntimeError(f"{self.proc.args[0]}: {line}")
            if line.startswith(prefix):
                return line[len(prefix):].strip()

    def send(self, line):
        self.proc.stdin.write(line.replace("\n", " ") + "\n")
        self.proc.stdin.flush()

    def evaluate(self, body, timeout=60):
        self.send(body)
        return json.loads(self.wait("bench-result", timeout))

    def stop(self):
        pids = descendants(self.proc.pid)
        try:
            self.send("quit")
            self.proc.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        # The web and network processes end with their UI process; make sure of it.
        deadline = time.monotonic() + 5
        for p in pids[1:]:
            while os.path.exists(f"/proc/{p}") and time.monotonic() < deadline:
                time.sleep(0.05)
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass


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
        p = todo.pop(0)
        out.append(p)
        todo.extend(sorted(kids.get(p, [])))
    return out


def program_args(*extra):
    """The app, the bare window and the probe from the command line, and the extra
    (name, type, default) options."""
    parser = argparse.ArgumentParser()
    for name in ("--app", "--bare", "--probe"):
        parser.add_argument(name, required=True)
    for name, kind, default in extra:
        parser.add_argument(name, type=kind, default=default)
    args = parser.parse_args()
    args.probe = os.path.abspath(args.probe)
    return args
