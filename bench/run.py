#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Side-by-side benchmarks: Tavelo against the floor (a minimal Qt tray program) and the peers
CopyQ and Parcellite, each on a fresh Xvfb with openbox and a tray host, with a fresh home.

    bench/run.py BUILD_DIR [--quick] [--only start,idle,copies,busy,burst,history,hostile,panel,a11y,paste,kwin,micro]

Prints one table: min / median / max over the runs, and Tavelo's ratio to the floor and to each
peer. Every process it starts is stopped by its process id."""

import json
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-release")
QUICK = "--quick" in sys.argv
ONLY = set(sys.argv[sys.argv.index("--only") + 1].split(",")) if "--only" in sys.argv else None


def wanted(part):
    return ONLY is None or part in ONLY
TAVELO = os.path.join(BUILD, "bin", "tavelo")
PROBE = os.path.join(BUILD, "bench", "probe")
TEXT_WINDOW = os.path.join(BUILD, "tests", "helpers", "text_window")
GTK_TEXT_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                               "helpers", "gtk_text_window.py")
WAYLAND_KEYS = os.path.join(BUILD, "tests", "helpers", "wayland_keys")
WAYLAND_OWNER = os.path.join(BUILD, "tests", "helpers", "wayland_owner")
HOSTILE_OWNER = os.path.join(BUILD, "tests", "helpers", "hostile_owner")
TAVELO_SHELL_EXTENSION = os.path.join(BUILD, "share", "gnome-shell", "extensions",
                                      "tavelo@tavelo.org")
TEST_SHELL_EXTENSION = os.path.join(BUILD, "tests", "helpers", "gnome-shell",
                                    "tavelo-test@tavelo.org")
HEADLESS_SESSION = os.path.join(BUILD, "tests", "helpers", "headless_session")
SHELL_ANSWER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shell_answer.py")
ATSPI_PANEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "helpers",
                           "atspi_panel.py")
MB = 1 << 20


def runs(normal, quick):
    return quick if QUICK else normal


class Session:
    """One of the tests' headless sessions, started by their headless_session helper with a fresh
    home: "x11" (an Xvfb with openbox and a tray host), "kwin" or "gnome" /
    "gnome-without-extension" (IBus started by the shell, the tests' extension typing the keys).
    On KWin, `key_senders` are granted its fake input, as an installed program is."""

    def __init__(self, kind="x11", key_senders=()):
        self.pids = []
        argv = [HEADLESS_SESSION, kind]
        for program in key_senders:
            argv += ["--key-sender", program]
        self.helper = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL)
        self.env = dict(os.environ)
        for line in self.helper.stdout:
            line = line.decode().rstrip("\n")
            if line == "ready":
                break
            name, value = line.split("=", 1)
            if value:
                self.env[name] = value
            else:
                self.env.pop(name, None)
        else:
            raise RuntimeError(f"the {kind} session did not start")
        self.home = self.env["HOME"]
        self.config = self.env.get("XDG_CONFIG_HOME", os.path.join(self.home, ".config"))

    def spawn(self, argv, stdin=None):
        process = subprocess.Popen(argv, env=self.env, stdin=stdin or subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pids.append(process.pid)
        return process

    def run(self, argv, input_bytes=None, timeout=30):
        return subprocess.run(argv, env=self.env, input=input_bytes, capture_output=True,
                              timeout=timeout).stdout.decode(errors="replace")

    def adopt(self, pid):
        self.pids.append(pid)

    def descendant(self, name):
        """A process the session started, by its name: GNOME's Xwayland, say."""
        for pid in descendants(self.helper.pid):
            try:
                with open(f"/proc/{pid}/comm") as comm:
                    if comm.read().strip() == name:
                        return pid
            except OSError:
                pass
        return None

    def close(self):
        for pid in reversed(self.pids):
            for child in descendants(pid):
                kill(child)
            kill(pid)
        self.helper.stdin.close()  # the helper then stops the session and removes its home
        try:
            self.helper.wait(60)
        except subprocess.TimeoutExpired:
            kill(self.helper.pid)


def kill(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    for _ in range(100):
        try:
            finished, _ = os.waitpid(pid, os.WNOHANG)
            if finished:
                return
        except ChildProcessError:
            if not alive(pid):
                return
        time.sleep(0.02)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    found, stack = [], [pid]
    while stack:
        for child in children.get(stack.pop(), []):
            found.append(child)
            stack.append(child)
    return found


def memory_kb(pids):
    rss = pss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return rss, pss


def cpu_and_switches(pids):
    """CPU time in ms (from schedstat, to the nanosecond, not in 10 ms ticks) and voluntary
    context switches, summed over every thread of the processes."""
    nanoseconds = switches = 0
    for pid in pids:
        try:
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                    nanoseconds += int(schedstat.read().split()[0])
                with open(f"/proc/{pid}/task/{task}/status") as status:
                    for line in status:
                        if line.startswith("voluntary_ctxt_switches:"):
                            switches += int(line.split()[1])
        except OSError:
            pass
    return nanoseconds / 1e6, switches


class Program:
    def __init__(self, name, argv, window_class, recorded=None, check=None, show=None, hide=None,
                 preload=None):
        self.name, self.argv, self.window_class = name, argv, window_class
        self.recorded, self.show, self.hide, self.preload = recorded, show, hide, preload
        self.check = check  # a command that exits with 0 once a text is recorded

    def start(self, session):
        """Starts the program; returns (milliseconds to launched, process ids)."""
        out = session.run([PROBE, "launched", self.window_class, "--"] + self.argv).split()
        pid = int(out[-1])
        session.adopt(pid)
        if out[0] == "timeout":
            return None, pid
        return float(out[0]), pid

    def processes(self, pid):
        return [pid] + descendants(pid)


def tavelo_recorded(session, text):
    path = os.path.join(session.config, "tavelo", "defaults.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.dumps(text, ensure_ascii=False) in f.read()
    except OSError:
        return False


def tavelo_check(session, text):
    path = os.path.join(session.config, "tavelo", "defaults.json")
    return ["grep", "-qF", json.dumps(text, ensure_ascii=False), path]


def copyq_check(session, text):
    return ["sh", "-c", 'test "$(copyq read 0)" = "$1"', "check", text]


def tavelo_preload(session, entries):
    folder = os.path.join(session.config, "tavelo")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "defaults.json"), "w", encoding="utf-8") as f:
        json.dump({"clipHistory": entries}, f, ensure_ascii=False)


def copyq_recorded(session, text):
    return session.run(["copyq", "read", "0"], timeout=10) == text


def copyq_preload(session, entries):
    for entry in reversed(entries):
        session.run(["copyq", "write", "0", "text/plain", "-"], input_bytes=entry.encode())


PROGRAMS = [
    Program("floor", [os.path.join(BUILD, "bench", "floor")], "floor"),
    Program("tavelo", [TAVELO], "tavelo", recorded=tavelo_recorded,
            check=tavelo_check, show="hotkey", preload=tavelo_preload),
    Program("copyq", ["copyq"], "copyq", recorded=copyq_recorded, check=copyq_check,
            show=["copyq", "show"], hide=["copyq", "hide"], preload=copyq_preload),
    Program("parcellite", ["parcellite"], "parcellite"),
]


def available(program):
    return shutil.which(program.argv[0]) is not None or os.path.exists(program.argv[0])


def copy(session, text):
    """Another application copies `text`; returns its process (it serves until replaced)."""
    process = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                               env=session.env, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    session.adopt(process.pid)
    process.stdin.write(text.encode())
    process.stdin.close()
    return process


def wait_for(condition, limit=10.0, step=0.002):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(step)
    return False


results = {}  # figure -> program -> [values]


def add(figure, program, value):
    if value is not None:
        results.setdefault(figure, {}).setdefault(program, []).append(value)


def bench_start_and_memory(program):
    for run in range(runs(5, 2)):
        session = Session()
        try:
            launched, pid = program.start(session)
            add("start to launched (ms)", program.name, launched)
            if launched is None:
                continue
            if program.recorded:
                text = f"first record {run} {random.random()}"
                start = time.monotonic()
                copy(session, text)
                if wait_for(lambda: program.recorded(session, text), 5):
                    add("start to first record (ms)", program.name,
                        launched + (time.monotonic() - start) * 1000)
            time.sleep(2)
            rss, pss = memory_kb(program.processes(pid))
            add("RSS after start (MiB)", program.name, rss / 1024)
            add("PSS after start (MiB)", program.name, pss / 1024)
        finally:
            session.close()


def bench_full_start(program):
    """Start to launched with an empty store and with a history of 50 entries of 1 MiB, which
    is read before the tray icon shows."""
    entries = [f"entry {i} " + "z" * MB for i in range(50)]
    for label, history in (("empty store", None), ("50 x 1 MiB store", entries)):
        for _ in range(runs(5, 2)):
            session = Session()
            try:
                if history:
                    program.preload(session, history)
                launched, _ = program.start(session)
                add(f"start to launched, {label} (ms)", program.name, launched)
            finally:
                session.close()


def cat_megabytes_per_second(path):
    """The plain read of a file, as `cat FILE > /dev/null` does it: the floor of any reader."""
    timings = []
    for _ in range(20):
        start = time.perf_counter()
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
        timings.append(time.perf_counter() - start)
    return os.path.getsize(path) / statistics.median(timings) / 1e6


def history_file():
    folder = tempfile.mkdtemp(prefix="tavelo-cat-")
    path = os.path.join(folder, "defaults.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"clipHistory": [f"entry {i} " + "z" * MB for i in range(50)]}, f)
    return folder, path


def quiet_disk():
    """Writes earlier figures left to the disk are flushed first: a program that saves each copy
    durably would otherwise wait for them."""
    os.sync()


def bench_copies(program):
    session = Session()
    try:
        launched, pid = program.start(session)
        if launched is None:
            return
        time.sleep(1)
        quiet_disk()
        for i in range(30 if program.check else 0):
            text = f"latency {i} {random.random():.6f}"
            time.sleep(random.uniform(0, 0.5))  # land anywhere in the poll interval
            # Timed by the probe from the moment it owns the clipboard to the text recorded.
            out = session.run([PROBE, "copy", text, "--"] + program.check(session, text))
            if not out.startswith(("timeout", "not-")):
                add("copy to recorded (ms)", program.name, float(out))
        for label, size in (("50 short copies", 0), ("50 x 1 MB copies", MB)):
            for i in range(50):
                text = f"{label} {i} " + ("x" * size if size else str(random.random()))
                copy(session, text)
                if not (program.recorded and wait_for(lambda: program.recorded(session, text), 5)):
                    time.sleep(0.6)
            time.sleep(1)
            rss, pss = memory_kb(program.processes(pid))
            add(f"RSS after {label} (MiB)", program.name, rss / 1024)
            add(f"PSS after {label} (MiB)", program.name, pss / 1024)
    finally:
        session.close()


def idle_processes(count):
    """`count` sleeping processes in a session of their own, as a desktop's many programs."""
    if count == 0:
        return None
    return subprocess.Popen(["sh", "-c", f"for i in $(seq {count}); do sleep 3600 & done; wait"],
                            start_new_session=True, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def stop_group(process):
    if process is not None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


NEXT_ID = "/proc/sys/kernel/ns_last_pid"


def set_next_id(after):
    """Where the system hands out the next process id; False where this user may not say."""
    try:
        with open(NEXT_ID, "w", encoding="ascii") as file:
            file.write(str(after))
        return True
    except OSError:
        return False


def bench_busy():
    """Copy to recorded with more processes on the machine: a copy reads those started since
    the last one, not all of them. Once more with the ids gone round past the idle ones, as on a
    machine up long enough: they keep the highest ids while the new ones get the lowest."""
    program = next(p for p in PROGRAMS if p.name == "tavelo")
    with open("/proc/sys/kernel/pid_max", encoding="ascii") as file:
        max_id = int(file.read())
    for extra, went_round in ((0, False), (1000, False), (3000, False), (3000, True)):
        if went_round and not set_next_id(max_id - extra - 100):
            print(f"    (not with the ids gone round: {NEXT_ID} is not ours to write)",
                  file=sys.stderr)
            continue
        idle = idle_processes(extra)
        session = None
        figure = f"copy to recorded, +{extra} idle processes" + (
            ", the ids gone round past them" if went_round else "") + " (ms)"
        try:
            if idle is not None:
                wait_for(lambda: len(descendants(idle.pid)) >= extra, 60, 0.1)
            if went_round:
                set_next_id(1000)
            session = Session()
            launched, _ = program.start(session)
            if launched is None:
                continue
            time.sleep(1)
            for i in range(runs(15, 5)):
                text = f"busy {extra} {i} {random.random():.6f}"
                out = session.run([PROBE, "copy", text, "--"] + program.check(session, text))
                if not out.startswith(("timeout", "not-")):
                    add(figure, "tavelo", float(out))
        finally:
            if session is not None:
                session.close()
            stop_group(idle)


def bench_burst():
    """200 copies of 1 MiB as fast as xclip makes them, while the command line asks the running
    Tavelo for its history: how long each answer takes, against the same at rest, and how many of
    the copies Tavelo records, against a loop that only reads the clipboard. The history holds 50,
    so the copies recorded are those in any of the answers, which come every 10 copies."""
    program = next(p for p in PROGRAMS if p.name == "tavelo")
    session = Session()
    try:
        launched, _ = program.start(session)
        if launched is None:
            return
        time.sleep(1)

        recorded = set()

        def ask(label, command="--list"):
            started = time.monotonic()
            answer = subprocess.run([TAVELO, command], env=session.env, capture_output=True,
                                    timeout=30)
            add(label, "tavelo", (time.monotonic() - started) * 1000)
            recorded.update(re.findall(rb"burst \d{3} ", answer.stdout))
            return answer.returncode == 0

        def press_hot_key(label):
            shown = show_panel(program, session, "290x350")
            if shown is not None:
                add(label, "tavelo", shown)
            hide_panel(program, session)
            return shown is not None

        # The panel shown and hidden again: the event loop's own answer, whatever the history.
        for _ in range(10):
            ask("--toggle at rest (ms)", "--toggle")
            time.sleep(0.05)
        for _ in range(5):
            press_hot_key("hot key to panel shown at rest (ms)")
        for _ in range(20):
            ask("--list at rest (ms)")
            time.sleep(0.05)
        texts = [f"burst {i:03} " + "y" * MB for i in range(200)]
        reader_log = os.path.join(session.home, "reader")
        reader = subprocess.Popen(
            ["sh", "-c", 'while :; do timeout 2 xclip -o -selection clipboard 2>/dev/null | head -c 9; '
             'echo; done > "$1"', "reader", reader_log], env=session.env, start_new_session=True)
        failures = 0
        procs = []
        started = time.monotonic()
        for i, text in enumerate(texts):
            procs.append(copy(session, text))
            if i % 10 == 0 and not ask("--list during 200 x 1 MiB copies (ms)"):
                failures += 1
            if i % 10 == 5 and not ask("--toggle during 200 x 1 MiB copies (ms)", "--toggle"):
                failures += 1
            if i % 40 == 20 and not press_hot_key("hot key to panel shown during the copies (ms)"):
                failures += 1
        add("burst: seconds for 200 copies", "tavelo", time.monotonic() - started)
        time.sleep(2)
        stop_group(reader)
        recorded.update(re.findall(rb"burst \d{3} ", session.run([TAVELO, "--list"]).encode()))
        with open(reader_log, encoding="utf-8", errors="replace") as f:
            seen = {line.strip() for line in f if line.startswith("burst ")}
        add("burst: copies recorded of 200", "tavelo", len(recorded))
        add("burst: copies a plain reader loop saw of 200", "tavelo", len(seen))
        add("burst: --list, --toggle and hot key calls that failed", "tavelo", failures)
        # At rest again, with the history the burst left (50 texts of 1 MiB, each answered).
        for _ in range(10):
            ask("--list at rest after the burst (ms)")
            ask("--toggle at rest after the burst (ms)", "--toggle")
        for _ in range(5):
            press_hot_key("hot key to panel shown at rest after the burst (ms)")
        for process in procs:
            kill(process.pid)
    finally:
        session.close()


def bench_hostile():
    """Owners that misbehave, on X11 (tests/helpers/hostile_owner): one taking and letting go of
    the clipboard 2,000 times a second for 5 s, one trickling its text a byte every 300 ms, one
    whose transfer never ends, one offering 100,000 made-up types. For each: Tavelo's share of a
    core meanwhile, its memory after against before, the command line's answers meanwhile, and
    how long the next ordinary copy takes to be recorded."""
    program = next(p for p in PROGRAMS if p.name == "tavelo")
    session = Session()
    try:
        launched, pid = program.start(session)
        if launched is None:
            return
        time.sleep(1)

        def ask(label, command):
            started = time.monotonic()
            answer = subprocess.run([TAVELO, command], env=session.env, capture_output=True,
                                    timeout=30)
            if answer.returncode == 0:
                add(label, "tavelo", (time.monotonic() - started) * 1000)
            return answer.returncode == 0

        def next_copy(label):
            text = f"después {label} {random.random():.6f}"
            started = time.monotonic()
            copy(session, text)
            if wait_for(lambda: tavelo_recorded(session, text)):
                add(f"hostile: {label}, the next copy recorded (ms)", "tavelo",
                    (time.monotonic() - started) * 1000)

        def rss_mib():
            return memory_kb([pid])[0] / 1024

        for _ in range(5):
            ask("hostile: --toggle at rest (ms)", "--toggle")
            ask("hostile: --list at rest (ms)", "--list")
        add("hostile: RSS at rest (MiB)", "tavelo", rss_mib())
        next_copy("at rest")

        cases = [("flapping", ["flap", "2000", "5"]), ("trickle", ["trickle", "300"]),
                 ("endless transfer", ["endless"]), ("flood of types", ["flood", "100000"])]
        for label, arguments in cases:
            owner = session.spawn([HOSTILE_OWNER] + arguments)
            cpu_before, _ = cpu_and_switches([pid])
            started = time.monotonic()
            failures = 0
            while time.monotonic() - started < 5:
                failures += not ask(f"hostile: {label}, --toggle meanwhile (ms)", "--toggle")
                failures += not ask(f"hostile: {label}, --list meanwhile (ms)", "--list")
                time.sleep(0.2)
            cpu_after, _ = cpu_and_switches([pid])
            add(f"hostile: {label}, share of a core (%)", "tavelo",
                (cpu_after - cpu_before) / ((time.monotonic() - started) * 1000) * 100)
            add(f"hostile: {label}, commands unanswered", "tavelo", failures)
            if label == "flapping":
                owner.wait(10)
            next_copy(label)
            add(f"hostile: {label}, RSS after (MiB)", "tavelo", rss_mib())
            kill(owner.pid)
    finally:
        session.close()


def histories():
    """The histories the panel and the command line are timed with: 50 short entries, 50 of
    100 KiB, 50 of 1 MiB, and one of 1 MiB among 49 short, of a text with accents and capitals
    as a user copies, which the search folds letter by letter. A short entry is the long ones'
    first line: the same characters to fold and to draw, only less of them."""
    line = "Línea de UN texto con acentos, ÁÉÍÓÚ y eñes: ñandú.\n"

    def text(i, size):
        return f"entrada {i} " + (line * (size // len(line.encode()) + 1))[:size] if size else \
            f"entrada {i} " + line.strip()

    return [("50 short", [text(i, 0) for i in range(50)]),
            ("50 x 100 KiB", [text(i, 100 << 10) for i in range(50)]),
            ("50 x 1 MiB", [text(i, MB) for i in range(50)]),
            ("one 1 MiB among 49 short", [text(0, MB)] + [text(i, 0) for i in range(1, 50)])]


def read_through_pipe(command, env=None):
    """Milliseconds from starting `command` to the end of what it writes, read from a pipe."""
    started = time.monotonic()
    with subprocess.Popen(command, env=env, stdout=subprocess.PIPE) as reader:
        while reader.stdout.read(1 << 20):
            pass
    return (time.monotonic() - started) * 1000


def toggle_ms(session):
    started = time.monotonic()
    subprocess.run([TAVELO, "--toggle"], env=session.env, timeout=30)
    return (time.monotonic() - started) * 1000


def bench_history():
    """What a long history costs, for each of histories(): the hot key to the panel painted on
    the screen, the first letter typed right after it and later ones to the list repainted,
    Tavelo's memory beyond the text it holds, `--list` against reading the store file, and a
    `--toggle` while a `--list` is written. Each against the short history, as a ratio."""
    program = next(p for p in PROGRAMS if p.name == "tavelo")
    medians, beyond = {}, {}
    for label, entries in histories():
        session = Session()
        try:
            program.preload(session, entries)
            launched, pid = program.start(session)
            if launched is None:
                continue
            time.sleep(1)  # the history folded for searching, on its own thread
            for run in range(runs(15, 3)):
                out = session.run([PROBE, "hotkeypainted", "tavelo", "290x350"])
                if not out.startswith(("timeout", "no-")):
                    add(f"hot key to panel painted, {label} (ms)", "tavelo", float(out))
                # The first letter as soon as the panel shows, then a few more.
                out = session.run([PROBE, "keystroke", "e"])
                if not out.startswith(("timeout", "no-")):
                    add(f"first letter to list repainted, {label} (ms)", "tavelo", float(out))
                for key in ("n", "t", "BackSpace"):
                    out = session.run([PROBE, "keystroke", key])
                    if not out.startswith(("timeout", "no-")):
                        add(f"later letter to list repainted, {label} (ms)", "tavelo",
                            float(out))
                hide_panel(program, session)
            held_mib = sum(len(e.encode()) for e in entries) / MB
            beyond[label] = (memory_kb([pid])[0] / 1024 - held_mib, held_mib)
            add(f"RSS beyond the text held, {label} (MiB)", "tavelo", beyond[label][0])
            store = os.path.join(session.config, "tavelo", "defaults.json")
            for _ in range(runs(10, 3)):
                # Each read through a pipe to its end, as `… | grep` reads it.
                add(f"cat of the store, {label} (ms)", "tavelo", read_through_pipe(["cat", store]))
                add(f"--list, {label} (ms)", "tavelo",
                    read_through_pipe([TAVELO, "--list"], session.env))
                # Each --toggle that shows the panel, at rest and while a --list is written to
                # a reader that takes its time; each followed by one that hides it.
                add(f"--toggle at rest, {label} (ms)", "tavelo", toggle_ms(session))
                toggle_ms(session)
                lister = subprocess.Popen(["sh", "-c", 'tavelo --list | (sleep 0.3; cat) > /dev/null'],
                                          env=dict(session.env, PATH=os.path.dirname(TAVELO) + ":"
                                                   + session.env.get("PATH", "")))
                time.sleep(0.1)
                add(f"--toggle during a --list, {label} (ms)", "tavelo", toggle_ms(session))
                lister.wait(30)
                toggle_ms(session)
            for figure in ("hot key to panel painted", "first letter to list repainted",
                           "later letter to list repainted", "--list", "--toggle during a --list",
                           "cat of the store", "--toggle at rest"):
                values = results.get(f"{figure}, {label} (ms)", {}).get("tavelo")
                if values:
                    medians[(figure, label)] = statistics.median(values)
        finally:
            session.close()
    for (figure, label), median in medians.items():
        short = medians.get((figure, "50 short"))
        if label != "50 short" and short:
            add(f"{figure}, {label} ÷ 50 short", "tavelo", median / short)
    for label in ("50 short", "50 x 100 KiB", "50 x 1 MiB", "one 1 MiB among 49 short"):
        listed, cat = medians.get(("--list", label)), medians.get(("cat of the store", label))
        toggle, rest = (medians.get(("--toggle during a --list", label)),
                        medians.get(("--toggle at rest", label)))
        if listed and cat:
            add(f"--list ÷ cat of the store, {label}", "tavelo", listed / cat)
        if toggle and rest:
            add(f"--toggle during a --list ÷ at rest, {label}", "tavelo", toggle / rest)
        # What the search keeps beside the text (its folded copy) against the text held:
        # the memory beyond the text less the short history's, over the text.
        if label != "50 short" and label in beyond and "50 short" in beyond:
            extra, held = beyond[label][0] - beyond["50 short"][0], beyond[label][1]
            add(f"memory kept for the search ÷ text held, {label}", "tavelo", extra / held)


def bench_idle(programs):
    sessions, started = [], []
    try:
        for program in programs:
            session = Session()
            sessions.append(session)
            launched, pid = program.start(session)
            if launched is not None:
                started.append((program, pid))
        time.sleep(3)
        before = {p.name: cpu_and_switches(p.processes(pid)) for p, pid in started}
        time.sleep(runs(60, 10))
        for program, pid in started:
            cpu, switches = cpu_and_switches(program.processes(pid))
            add("idle CPU per 60 s (ms)", program.name,
                (cpu - before[program.name][0]) * 60 / runs(60, 10))
            add("idle wake-ups per second", program.name,
                (switches - before[program.name][1]) / runs(60, 10))
    finally:
        for session in sessions:
            session.close()


def show_panel(program, session, size):
    if program.show == "hotkey":
        out = session.run([PROBE, "hotkey", program.window_class, size])
    else:
        out = session.run([PROBE, "command", program.window_class, "0x0", "--"] + program.show)
    return None if out.startswith("timeout") else float(out)


def hide_panel(program, session):
    if program.hide:
        session.run(program.hide)
    else:
        session.run([PROBE, "keys", "Escape"])
    time.sleep(0.15)


def measure_keystrokes(program, session, figure):
    """Typing into the open panel and taking it back: each key until the panel has repainted."""
    for _ in range(runs(20, 5)):
        for key in ("a", "BackSpace"):
            out = session.run([PROBE, "keystroke", key])
            if not out.startswith(("timeout", "no-")):
                add(figure, program.name, float(out))
            time.sleep(0.05)


def bench_panel(program):
    if not program.show:
        return
    for label, size in (("50 short", 0), ("50 x 1 MB", MB)):
        session = Session()
        try:
            launched, pid = program.start(session)
            if launched is None:
                continue
            entries = [f"entry {i} " + ("y" * size if size else "short text") for i in range(50)]
            program.preload(session, entries)
            if program.name == "tavelo":  # its history is read at start: start again on it
                kill(pid)
                launched, pid = program.start(session)
            time.sleep(1)
            for shows in range(1, (20 if size == 0 else 1) + 1):
                shown = show_panel(program, session, "290x350")
                if size == 0:
                    add("hot key to panel focused (ms)", program.name, shown)
                hide_panel(program, session)
                if program.name == "tavelo" and size == 0:
                    # A desktop shortcut that runs the program again, and the least such a
                    # start can cost: the program run to print its version.
                    out = session.run([PROBE, "command", program.window_class, "290x350", "--",
                                       program.argv[0]])
                    if not out.startswith("timeout"):
                        add("second start to panel focused (ms)", program.name, float(out))
                    hide_panel(program, session)
                    out = session.run([PROBE, "exited", "--", program.argv[0], "--version"])
                    add("tavelo --version (ms)", program.name, float(out))
                if shows == 10:
                    rss, pss = memory_kb(program.processes(pid))
                    add("PSS after 10 shows, 50 entries (MiB)", program.name, pss / 1024)
            show_panel(program, session, "290x350")
            time.sleep(0.3)
            measure_keystrokes(program, session, f"keystroke to repaint, {label} (ms)")
            for i in range(runs(20, 5) if size == 0 else 0):
                time.sleep(random.uniform(0, 0.5))  # land anywhere in a poll interval
                out = session.run([PROBE, "copyshown", f"while open {i} {random.random():.6f}"])
                if not out.startswith(("timeout", "no-", "not-")):
                    add("copy to shown in the open panel (ms)", program.name, float(out))
            hide_panel(program, session)
        finally:
            session.close()


def switch_accessibility_on(session):
    """A session bus with the accessibility bus on it, switched on as a screen reader's start
    switches it on, and its registry running: programs started afterwards expose their widgets."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           env=session.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    session.adopt(bus.pid)
    session.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
    session.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    enable = ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
              "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
              "org.a11y.Status", "IsEnabled", "<true>"]
    wait_for(lambda: subprocess.run(enable, env=session.env, capture_output=True).returncode == 0,
             step=0.1)
    session.run(["/usr/bin/python3", ATSPI_PANEL, "desktop"])


def bench_panel_accessible(program):
    """The hot key with the toolkit's accessibility on, as under a screen reader, beside the
    same without it (the panel part)."""
    session = Session()
    try:
        switch_accessibility_on(session)
        launched, pid = program.start(session)
        if launched is None:
            return
        program.preload(session, [f"entry {i} short text" for i in range(50)])
        kill(pid)
        program.start(session)
        time.sleep(1)
        if "Tavelo" not in session.run(["/usr/bin/python3", ATSPI_PANEL, "desktop"]).split("\n"):
            print("notice: Tavelo is not on the accessibility bus; skipped", file=sys.stderr)
            return
        for _ in range(20):
            add("hot key to panel focused, accessibility on (ms)", program.name,
                show_panel(program, session, "290x350"))
            hide_panel(program, session)
        show_panel(program, session, "290x350")
        time.sleep(0.3)
        measure_keystrokes(program, session, "keystroke to repaint, accessibility on (ms)")
    finally:
        session.close()


def lines_of(path):
    try:
        with open(path) as f:
            return f.read().split("\n")[:-1]
    except OSError:
        return []


def press_hot_key(session, focus_log, figure):
    """Super+Ctrl+V through the key helper, which prints when the key went down; the text window
    in front logs when it lost the keyboard to the panel. Whether it did."""
    before = len(lines_of(focus_log))
    pressed = session.run([WAYLAND_KEYS, "super+ctrl+v"]).split()
    lost = lambda: [l for l in lines_of(focus_log)[before:] if l.startswith("out")]
    if not pressed or not wait_for(lambda: lost(), 5):
        return False
    add(figure, "tavelo", float(lost()[0].split()[1]) - float(pressed[-1]))
    return True


def bench_wayland_kwin():
    if not shutil.which("kwin_wayland"):
        print("notice: kwin_wayland is not installed; the Wayland figures are skipped",
              file=sys.stderr)
        return
    session = Session("kwin", key_senders=[TAVELO, WAYLAND_KEYS])
    try:
        # Each alone in the session: pages shared with the other would count half.
        floor = session.spawn(PROGRAMS[0].argv)  # on the session's Wayland, as Tavelo
        time.sleep(2)
        add("PSS after start, KWin (MiB)", "floor", memory_kb([floor.pid])[1] / 1024)
        kill(floor.pid)
        tavelo = session.spawn([TAVELO])
        socket = os.path.join(session.env["XDG_RUNTIME_DIR"], "tavelo.socket")
        if not wait_for(lambda: os.path.exists(socket)):
            return
        time.sleep(2)
        add("PSS after start, KWin (MiB)", "tavelo", memory_kb([tavelo.pid])[1] / 1024)
        quiet_disk()
        for i in range(runs(20, 5)):
            text = f"wayland {i} {random.random():.6f}"
            time.sleep(random.uniform(0, 0.5))  # land anywhere in the poll interval
            owner = subprocess.Popen([WAYLAND_OWNER, text], env=session.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            session.adopt(owner.pid)
            owner.stdout.readline()  # "ready": the compositor has made it the clipboard
            copied = time.monotonic()
            if wait_for(lambda: tavelo_recorded(session, text), 5):
                add("copy to recorded, KWin (ms)", "tavelo", (time.monotonic() - copied) * 1000)
        # The panel takes the keyboard from a text window, which logs the moment it loses it.
        focus_log = os.path.join(session.home, "focus.log")
        session.spawn([TEXT_WINDOW, os.path.join(session.home, "typed.txt"), focus_log])
        wait_for(lambda: "in" in [line.split()[0] for line in lines_of(focus_log)])
        for _ in range(runs(10, 3)):
            press_hot_key(session, focus_log, "hot key to panel focused, KWin (ms)")
            before = len(lines_of(focus_log))
            session.run([WAYLAND_KEYS, "Escape"])
            wait_for(lambda: any(l.startswith("in") for l in lines_of(focus_log)[before:]), 5)
            time.sleep(0.2)
    finally:
        session.close()


def connected_to_x_server(pid):
    """Whether `pid` holds a socket whose other end is Xwayland's, as ss tells."""
    peers, x_ends = set(), set()
    for line in subprocess.run(["ss", "-xpn"], capture_output=True, text=True).stdout.splitlines():
        fields = line.split()
        if len(fields) < 9:
            continue
        if f"pid={pid}," in fields[8]:
            peers.add(fields[7])
        if '(("Xwayland"' in fields[8]:
            x_ends.add(fields[5])
    return bool(peers & x_ends)


def bench_gnome(with_extension):
    if not shutil.which("gnome-shell") or not os.path.isdir(TEST_SHELL_EXTENSION):
        print("notice: GNOME Shell is not installed; the GNOME figures are skipped",
              file=sys.stderr)
        return
    route = "GNOME, extension" if with_extension else "GNOME, no extension"
    session = Session("gnome" if with_extension else "gnome-without-extension")
    try:
        session.spawn(["/usr/libexec/gsd-media-keys"])
        focus_log = os.path.join(session.home, "focus.log")
        typed_file = os.path.join(session.home, "typed.txt")
        session.spawn(["/usr/bin/python3", GTK_TEXT_WINDOW, typed_file, focus_log])
        wait_for(lambda: "in" in [line.split()[0] for line in lines_of(focus_log)], 20)
        tavelo = session.spawn([TAVELO])
        socket = os.path.join(session.env["XDG_RUNTIME_DIR"], "tavelo.socket")
        if not wait_for(lambda: os.path.exists(socket), 20):
            return
        time.sleep(2)
        add(f"PSS after start, {route} (MiB)", "tavelo", memory_kb([tavelo.pid])[1] / 1024)
        # Xwayland counts where Tavelo is its client: a desktop started by systemd starts it for
        # the first X client, this headless one at once.
        xwayland = session.descendant("Xwayland")
        needs_x = xwayland is not None and connected_to_x_server(tavelo.pid)
        add(f"PSS of an X server started for Tavelo, {route} (MiB)", "tavelo",
            memory_kb([xwayland])[1] / 1024 if needs_x else 0.0)
        quiet_disk()
        for i in range(runs(20, 5)):
            text = f"gnome {i} {random.random():.6f}"
            time.sleep(random.uniform(0, 0.5))
            copied = time.monotonic()
            session.spawn(["wl-copy", "--foreground", text])
            if wait_for(lambda: tavelo_recorded(session, text), 5):
                add(f"copy to recorded, {route} (ms)", "tavelo",
                    (time.monotonic() - copied) * 1000)
        for i in range(runs(10, 3)):
            before = len(lines_of(focus_log))
            if with_extension:
                opened = press_hot_key(session, focus_log,
                                       f"hot key to panel focused, {route} (ms)")
            else:
                # What the custom shortcut runs; the settings daemon adds its own start.
                started = time.monotonic() * 1000
                session.run([TAVELO, "--toggle"])
                lost = lambda: [l for l in lines_of(focus_log)[before:] if l.startswith("out")]
                opened = wait_for(lambda: lost(), 5)
                if opened:
                    add(f"tavelo --toggle to panel focused, {route} (ms)", "tavelo",
                        float(lost()[0].split()[1]) - started)
            if not opened:
                continue
            before_text = open(typed_file).read() if os.path.exists(typed_file) else ""
            returned = session.run([WAYLAND_KEYS, "Return"]).split()
            # The first entry, the newest copy, arrives after what was there.
            arrived = lambda: os.path.exists(typed_file) and len(open(typed_file).read()) > len(
                before_text)
            if returned and wait_for(arrived, 5):
                add(f"pick to text arrived, {route} (ms)", "tavelo",
                    time.monotonic() * 1000 - float(returned[-1]))
            wait_for(lambda: any(l.startswith("in") for l in lines_of(focus_log)[before:]), 5)
            time.sleep(0.3)
    finally:
        session.close()


def shell_memory_mib(session):
    """GNOME Shell's PSS and its private memory (what no other process shares: a second shell on
    the machine moves its PSS, not this), in MiB."""
    shell = session.descendant("gnome-shell")
    if shell is None:
        return None
    private = 0
    with open(f"/proc/{shell}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                private += int(line.split()[1])
    return memory_kb([shell])[1] / 1024, private / 1024


def bench_shell_memory():
    """GNOME Shell's memory over 1,500 copies (every 30th of 1 MiB), with Tavelo and its extension
    and without either, and how long the shell takes to answer its main loop's calls in the
    0.4 s after each 1 MiB copy. The copies come from X programs (xclip through Xwayland), at one
    pace for both."""
    if not shutil.which("gnome-shell") or not os.path.isdir(TEST_SHELL_EXTENSION):
        print("notice: GNOME Shell is not installed; the shell's memory is skipped",
              file=sys.stderr)
        return
    copies = runs(1500, 300)
    for with_tavelo in (False, True):
        label = "with Tavelo" if with_tavelo else "without Tavelo"
        session = Session("gnome" if with_tavelo else "gnome-without-extension")
        try:
            if with_tavelo:
                session.spawn([TAVELO])
                socket = os.path.join(session.env["XDG_RUNTIME_DIR"], "tavelo.socket")
                if not wait_for(lambda: os.path.exists(socket), 20):
                    return
            time.sleep(3)
            before = shell_memory_mib(session)
            sampler = subprocess.Popen(["/usr/bin/python3", SHELL_ANSWER], env=session.env,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL)
            session.adopt(sampler.pid)
            large_copies = []  # when each 1 MiB copy was made, ms
            for i in range(copies):
                large = i % 30 == 29
                text = f"shell {i:04} " + ("z" * MB if large else f"{random.random():.6f}")
                if large:
                    large_copies.append(time.monotonic() * 1000)
                copy(session, text)
                time.sleep(0.4 if large else 0.04)
            time.sleep(2)
            answers, _ = sampler.communicate(b"", timeout=30)
            after = shell_memory_mib(session)
            if before is not None and after is not None:
                add(f"shell PSS growth over {copies} copies, {label} (MiB)", "tavelo",
                    after[0] - before[0])
                add(f"shell private memory growth over {copies} copies, {label} (MiB)", "tavelo",
                    after[1] - before[1])
            # What of it is garbage the shell's JavaScript has not collected yet.
            session.run(["gdbus", "call", "--session", "--dest", "org.tavelo.TestShell",
                         "--object-path", "/org/tavelo/TestShell", "--method",
                         "org.tavelo.TestShell.CollectGarbage"])
            time.sleep(2)
            collected = shell_memory_mib(session)
            if before is not None and collected is not None:
                add(f"shell PSS growth, then a JavaScript collection, {label} (MiB)", "tavelo",
                    collected[0] - before[0])
            during = sorted(float(latency) for asked, latency in
                            (line.split() for line in answers.decode().splitlines())
                            if any(0 <= float(asked) - t < 400 for t in large_copies))
            if during:
                add(f"shell answer during 1 MiB copies, p50, {label} (ms)", "tavelo",
                    during[len(during) // 2])
                add(f"shell answer during 1 MiB copies, p99, {label} (ms)", "tavelo",
                    during[min(len(during) - 1, len(during) * 99 // 100)])
        finally:
            session.close()


def bench_paste(program):
    session = Session()
    try:
        launched, pid = program.start(session)
        if launched is None:
            return
        output = os.path.join(session.home, "typed.txt")
        session.spawn([TEXT_WINDOW, output])
        time.sleep(1)
        typed = ""
        for i in range(runs(20, 5)):
            text = f"paste {i};"
            copy(session, text)
            wait_for(lambda: program.recorded(session, text), 3)
            if show_panel(program, session, "290x350") is None:
                continue
            typed += text
            out = session.run([PROBE, "paste", output, typed])
            if out.startswith("timeout"):
                break
            add("pick to paste delivered (ms)", program.name, float(out))
            time.sleep(0.2)
    finally:
        session.close()


def dd_megabytes_per_second():
    folder = tempfile.mkdtemp(prefix="tavelo-dd-")
    try:
        out = subprocess.run(["dd", "if=/dev/zero", f"of={folder}/file", "bs=1M", "count=50",
                              "conv=fsync"], capture_output=True, text=True).stderr
        return float(out.strip().splitlines()[-1].split(",")[-1].split()[0])
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def micro():
    out = subprocess.run([os.path.join(BUILD, "bench", "tavelo_micro"),
                          "--benchmark_format=json"], capture_output=True, text=True).stdout
    return json.loads(out)["benchmarks"]


def triple(values):
    if not values:
        return "n/a"
    digits = 2 if max(abs(v) for v in values) < 10 else 1
    return " / ".join(f"{v:.{digits}f}" for v in (min(values), statistics.median(values), max(values)))


def print_table(names):
    header = ["figure (min / median / max)"] + names + ["tavelo ÷ " + n for n in names if n != "tavelo"]
    rows = []
    for figure, by_program in results.items():
        row = [figure] + [triple(by_program.get(n, [])) for n in names]
        tavelo = by_program.get("tavelo")
        for n in names:
            if n == "tavelo":
                continue
            other = by_program.get(n)
            ratio = "n/a"
            if tavelo and other and statistics.median(other) >= 0.05:
                ratio = f"{statistics.median(tavelo) / statistics.median(other):.2f}"
            row.append(ratio)
        rows.append(row)
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def main():
    programs = []
    for program in PROGRAMS:
        if available(program):
            programs.append(program)
        else:
            print(f"notice: {program.name} is not installed; skipped", file=sys.stderr)
    started = time.monotonic()
    for program in programs if wanted("start") else []:
        print(f"... {program.name}: start and memory", file=sys.stderr)
        bench_start_and_memory(program)
        if program.name == "tavelo":
            print("... tavelo: start with a full store", file=sys.stderr)
            bench_full_start(program)
    if wanted("idle"):
        print("... idle, all side by side", file=sys.stderr)
        bench_idle(programs)
    for program in programs:
        if wanted("copies"):
            print(f"... {program.name}: copies", file=sys.stderr)
            bench_copies(program)
        if wanted("panel"):
            print(f"... {program.name}: panel", file=sys.stderr)
            bench_panel(program)
        if program.name == "tavelo" and wanted("a11y"):
            print("... tavelo: panel with accessibility on", file=sys.stderr)
            bench_panel_accessible(program)
    if any(p.name == "tavelo" for p in programs) and wanted("busy"):
        print("... tavelo: copies with 1,000 and 3,000 more processes, and the ids gone round",
              file=sys.stderr)
        bench_busy()
    if any(p.name == "tavelo" for p in programs) and wanted("burst"):
        print("... tavelo: a burst of 1 MiB copies", file=sys.stderr)
        bench_burst()
    if any(p.name == "tavelo" for p in programs) and wanted("history"):
        print("... tavelo: long histories, in the panel and on the command line",
              file=sys.stderr)
        bench_history()
    if any(p.name == "tavelo" for p in programs) and wanted("hostile"):
        print("... tavelo: owners that misbehave", file=sys.stderr)
        bench_hostile()
    for program in programs:
        if program.name == "tavelo" and wanted("paste"):
            print("... tavelo: pick and paste", file=sys.stderr)
            bench_paste(program)
        if program.name == "tavelo" and wanted("kwin"):
            print("... tavelo on a headless KWin", file=sys.stderr)
            bench_wayland_kwin()
        if program.name == "tavelo" and wanted("gnome"):
            for with_extension in (True, False):
                print(f"... tavelo on a headless GNOME, {'with' if with_extension else 'without'}"
                      " its extension", file=sys.stderr)
                bench_gnome(with_extension)
        if program.name == "tavelo" and wanted("shell"):
            print("... GNOME Shell's memory over 1,500 copies, with Tavelo and without",
                  file=sys.stderr)
            bench_shell_memory()
    print_table([p.name for p in programs])
    if not wanted("micro"):
        return
    print()
    full = results.get("start to launched, 50 x 1 MiB store (ms)", {}).get("tavelo")
    empty = results.get("start to launched, empty store (ms)", {}).get("tavelo")
    if full and empty:
        print(f"start with a 50 x 1 MiB store ÷ start with an empty one: "
              f"{statistics.median(full) / statistics.median(empty):.2f}")
    folder, path = history_file()
    try:
        cat = cat_megabytes_per_second(path)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"plain read of a 50 x 1 MiB store (cat to /dev/null): {cat:.0f} MB/s")
    print()
    dd = dd_megabytes_per_second()
    print("| micro-benchmark | time | note |")
    print("|---|---|---|")
    for b in micro():
        note = ""
        if "bytes_per_second" in b:
            mbs = b["bytes_per_second"] / 1e6
            if b["name"].startswith("LoadHistory"):
                note = f"{mbs:.0f} MB/s; plain read (cat) here: {cat:.0f} MB/s ({cat / mbs:.1f}× its time)"
            else:
                note = f"{mbs:.0f} MB/s; dd of 50 MB with fsync here: {dd:.0f} MB/s ({mbs / dd:.2f}×)"
        print(f"| {b['name']} | {b['real_time']:.3g} {b['time_unit']} | {note} |")
    print(f"\nsuite time: {time.monotonic() - started:.0f} s", file=sys.stderr)


if __name__ == "__main__":
    main()
