"""Soak run of the real program on a virtual display (started by bench/soak/soak, which puts it
under xvfb-run). See that script for what it does and reports."""
import argparse
import glob
import os
import queue
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import threading
import time
from datetime import datetime

import screen
import soaktree

MOTION = 1          # alarm type of motion in the log database
DROP_EVERY = 30     # seconds between two drops
KILL_DOWN = 5       # a killed device is started again after this many seconds
SILENT_FOR = 20     # a silent device (stopped) answers again after this many seconds
TURN = 16           # seconds between two alarm starts of one device (more than the 10 s hold)
# Bounds the report judges by.
ONLINE_BOUND = 15   # connection back, seconds after the device is up again
PICTURE_BOUND = 25  # picture moving again in its live window, seconds after the device is up
QUIET = 20          # seconds without alarms before the figures: linked pop-up windows have closed
FD_SLACK, THREAD_SLACK = 8, 4
RSS_BOUND_KB = 128 * 1024


def log(*parts):
    print("soak:", *parts, flush=True)


class Device:
    """One devsim process and what was pushed to it."""

    def __init__(self, index, tree):
        self.index = index
        self.conf = os.path.join(tree, "run", "dev%d.conf" % index)
        self.logfile = open(os.path.join(tree, "run", "dev%d.log" % index), "a", buffering=1)
        self.exe = os.path.join(tree, "bin", "devsim")
        self.proc = None
        self.answers = queue.Queue()
        self.up = False  # running and answering

    def start(self):
        self.answers = queue.Queue()
        self.proc = subprocess.Popen([self.exe, self.conf], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, bufsize=1)
        threading.Thread(target=self._read, args=(self.proc, self.answers), daemon=True).start()
        self.up = True

    def _read(self, proc, answers):
        for line in proc.stdout:
            self.logfile.write("%.3f %s" % (time.time(), line))
            m = re.match(r"devsim: alarm sent to (\d+) connection", line)
            if m:
                answers.put(int(m.group(1)))

    def push(self, channel, state):
        """Raises a motion alarm (on) or ends it (off); the number of connections it reached,
        -1 when the device did not answer."""
        try:
            self.proc.stdin.write("alarm 0 %d motion %s\n" % (channel, state))
            self.proc.stdin.flush()
            return self.answers.get(timeout=5)
        except (OSError, queue.Empty):
            return -1

    def kill(self):
        self.up = False
        self.proc.kill()
        self.proc.wait()

    def stop(self):
        self.up = False
        self.proc.send_signal(signal.SIGSTOP)

    def resume(self):
        self.proc.send_signal(signal.SIGCONT)
        self.up = True

    def end(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGCONT)
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def established(port):
    out = subprocess.run(["ss", "-Htn", "state", "established", "( dport = :%d )" % port], capture_output=True,
                         text=True).stdout
    return bool(out.strip())


def thread_names(pid):
    """How many threads of each name the process has."""
    names = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            name = open("/proc/%d/task/%s/comm" % (pid, task)).read().strip()
        except OSError:
            continue
        names[name] = names.get(name, 0) + 1
    return names


def figures(pid):
    fds = len(os.listdir("/proc/%d/fd" % pid))
    status = open("/proc/%d/status" % pid).read()
    threads = int(re.search(r"^Threads:\s+(\d+)", status, re.M).group(1))
    rss = int(re.search(r"^VmRSS:\s+(\d+)", status, re.M).group(1))
    return fds, threads, rss


class Live:
    """The live grid on the screen: found once where the test pictures are, then asked per
    window whether its picture moves (changes between two grabs)."""

    def __init__(self, main_window, side):
        self.main = main_window
        self.side = side
        self.cells = []
        self.box = None
        self.last = None

    def locate(self):
        frame = screen.grab()
        if not frame:
            return False
        _, _, x, y, w, h = self.main
        box = screen.picture_box(frame, (x, y, min(w, frame.width - x), min(h, frame.height - y)))
        # The grid fills most of the main window's right side.
        if not box or box[2] < w // 2 or box[3] < h // 2:
            return False
        self.box = box
        self.cells = [(cx - box[0], cy - box[1], cw, ch) for cx, cy, cw, ch in screen.cells(box, self.side)]
        self.last = screen.grab(rect=box)
        self.when = time.time()
        return True

    def moving(self):
        """Per window: whether its picture changed since the last grab, at least a second ago."""
        time.sleep(max(0.0, self.when + 1.0 - time.time()))
        now = screen.grab(rect=self.box)
        before, self.last, self.when = self.last, now, time.time()
        return [screen.changed(before, now, c) > 0.02 for c in self.cells]

    def seen_moving(self, seconds):
        """Per window: whether its picture moved at least once within the given time (a loaded
        machine may skip a window's repaint now and then); ends early once all have."""
        seen = [False] * len(self.cells)
        until = time.time() + seconds
        while time.time() < until and not all(seen):
            seen = [s or m for s, m in zip(seen, self.moving())]
        return seen


def alarm_rows(tree):
    """(devID, channel, type, time) of every row of the alarm log tables."""
    rows = []
    for path in glob.glob(os.path.join(tree, "**", "ProcessInfo.db"), recursive=True):
        db = sqlite3.connect(path)
        for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type='table'"):
            cols = [c[1] for c in db.execute('PRAGMA table_info("%s")' % name.replace('"', '""'))]
            if "alarmType" not in cols:
                continue
            for dev, ch, kind, when in db.execute(
                    'SELECT devID, channelNo, alarmType, receiveTime FROM "%s"' % name.replace('"', '""')):
                rows.append((dev, ch, kind, when))
        db.close()
    return rows


def epoch(text):
    for fmt in ("%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S"):
        try:
            return time.mktime(datetime.strptime(str(text)[:19], fmt).timetuple())
        except ValueError:
            pass
    return None


def decode(path):
    """Frames decoded from a recording and ffmpeg's error lines."""
    r = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=nb_read_frames,codec_name,width,height", "-of", "default=nw=1", path],
                       capture_output=True, text=True, timeout=300)
    m = re.search(r"nb_read_frames=(\d+)", r.stdout)
    return (int(m.group(1)) if m else 0), r.stderr.strip().splitlines()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--devices", type=int, default=16)
    ap.add_argument("--minutes", type=float, default=3)
    ap.add_argument("--dist", required=True)
    ap.add_argument("--tree", required=True)
    ap.add_argument("--port", type=int, default=26100)
    ap.add_argument("--seed", type=int, default=51)
    a = ap.parse_args()
    random.seed(a.seed)
    devices = a.devices
    side = 4 if devices > 9 else 3 if devices > 4 else 2
    windows = side * side
    recorded = sorted({(side + 1) * k % windows for k in range(side)})[:4] if windows >= 4 else [0]
    linked = list(range(min(4, devices)))
    emap = linked[:2]

    tree = a.tree
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    for part in ("bin", "Resources", "Language", "User"):
        shutil.copytree(os.path.join(a.dist, part), os.path.join(tree, part), symlinks=True)
    soaktree.write_tree(tree, devices, windows, a.port, linked, emap)
    run = os.path.join(tree, "run")
    record_dir = os.path.join(tree, "User", "admin", "ManualRecord")

    sims = [Device(i, tree) for i in range(devices)]
    for d in sims:
        d.start()
    time.sleep(2)
    for d in sims:
        if "cannot listen" in open(os.path.join(run, "dev%d.log" % d.index)).read():
            for x in sims:
                x.end()
            raise SystemExit("device %d cannot listen on port %d (in use; choose another SOAK_BASE_PORT)"
                             % (d.index, a.port + d.index))
    program_log = open(os.path.join(run, "program.log"), "w")
    app = subprocess.Popen([os.path.join(tree, "bin", "Corvane3")], stdout=program_log, stderr=subprocess.STDOUT)
    failures = []

    def fail(text):
        failures.append(text)
        log("FAIL:", text)

    try:
        # The login dialog: "admin" with the empty password, Return logs in.
        if not screen.wait_for(lambda: screen.top_windows(), 60):
            raise SystemExit("the login dialog did not show")
        screen.keys("Return")
        main_window = screen.wait_for(
            lambda: next((w for w in screen.top_windows() if w[4] >= 900 and w[5] >= 600), None), 60)
        if not main_window:
            raise SystemExit("the main window did not show")
        log("main window", main_window[1:], "grid %dx%d" % (side, side))
        t0 = time.time()
        screen.wait_for(lambda: all(established(a.port + i) for i in range(devices)), 90)
        online0 = sum(established(a.port + i) for i in range(devices))
        live = Live(main_window, side)
        if not screen.wait_for(live.locate, 90, 2):
            raise SystemExit("no test pictures found in the live view")
        playing0 = sum(live.seen_moving(90))
        log("start: %d/%d devices connected, %d/%d live windows showing pictures (%.0f s after login), grid at %s"
            % (online0, devices, playing0, windows, time.time() - t0, live.box))

        # Recording on some windows, as the user starts it: right button on the window, third
        # item of the menu ("Start Recording").
        def toggle_record(w):
            x, y = screen.centre(live.cells[w])
            x, y = x + live.box[0], y + live.box[1]
            screen.click(x, y, 1)
            time.sleep(0.5)
            screen.click(x, y, 3)
            time.sleep(0.8)
            screen.keys("Down", "Down", "Down", "Return")

        for w in recorded:
            before = set(os.listdir(record_dir)) if os.path.isdir(record_dir) else set()
            toggle_record(w)
            if not screen.wait_for(lambda: os.path.isdir(record_dir) and set(os.listdir(record_dir)) - before, 10):
                fail("recording did not start in window %d" % (w + 1))
        log("recording in windows", [w + 1 for w in recorded], "files:",
            sorted(os.listdir(record_dir)) if os.path.isdir(record_dir) else [])

        pushes = []        # (time, device, channel, state, connections reached)
        drops = []         # dicts: device, kind, down, up, online, picture
        popup_checks = []  # (time, device, channel, seen) for linked starts
        emap_seen = None
        popup_seen = None
        shown = set()      # top-level windows seen so far
        rerecord = []      # recorded windows whose device came back
        before_drop = {}   # recordings present when each device was last dropped
        restarted = []     # windows whose recording the script started again

        def beside(w):
            """Where a window goes: the e-map left of the main window, the pop-up right of it."""
            _, _, mx, _, mw, _ = main_window
            if "map" in w[1].lower():
                return mx - w[4] - 8 if mx - w[4] - 8 >= 0 else None
            return mx + mw + 8

        def files_of(device):
            """Recordings of the device's channel 1 begun since the device was last dropped."""
            prefix = "00_%s_" % soaktree.device_name(device)
            return [f for f in os.listdir(record_dir) if f.startswith(prefix) and f not in before_drop.get(device, ())]

        series = []        # (minutes, descriptors, threads, RSS) at every drop
        victim = 0
        pending = []       # drops waiting for their device to come back
        slot = 0
        slots = max(1, TURN // 4)

        def watch(seconds):
            """Waits, meanwhile watching the windows of devices that came back and the pop-up."""
            nonlocal emap_seen, popup_seen
            until = time.time() + seconds
            while time.time() < until:
                now = time.time()
                moving = live.moving()
                for p in pending:
                    if p["up"] is None:
                        continue
                    # A stopped process's port still takes connections (the kernel accepts them),
                    # so only a killed device's connection tells when the client is back.
                    if p["online"] is None and p["kind"] == "kill" and established(a.port + p["device"]):
                        p["online"] = now - p["up"]
                    cells = [w for w in range(windows) if w % devices == p["device"]]
                    if p["picture"] is None and cells and all(moving[w] for w in cells):
                        p["picture"] = now - p["up"]
                        for w in cells:
                            if w in recorded:
                                rerecord.append({"due": now + 3, "window": w, "device": p["device"], "asked": None})
                for r in rerecord:
                    # The client ends a recording when its device is lost and leaves it ended;
                    # the user starts it again once the picture is back.
                    if r["asked"] is None and now >= r["due"]:
                        if not files_of(r["device"]):
                            toggle_record(r["window"])
                            restarted.append(r["window"])
                        r["asked"] = now
                    elif r["asked"] is not None and files_of(r["device"]):
                        r["done"] = True
                    elif r["asked"] is not None and now - r["asked"] > 15:
                        fail("recording did not start again in window %d" % (r["window"] + 1))
                        r["done"] = True
                rerecord[:] = [r for r in rerecord if not r.get("done")]
                pending[:] = [p for p in pending if p["picture"] is None or (p["online"] is None and p["kind"] == "kill")]
                tops = screen.top_windows()
                others = [w for w in tops if w[0] != main_window[0]]
                for w in others:
                    if w[0] not in shown:
                        shown.add(w[0])
                        log("window shown at %.0f s: %r %dx%d" % (now - t0, w[1], w[4], w[5]))
                    # The pop-up and the e-map open over the live view; they are moved beside
                    # the main window (the screen is wide enough), as onto a second monitor, so
                    # that the live windows stay in sight.
                    if w[4] >= 400 and w[5] >= 300:
                        x = beside(w)
                        if x is not None and x != w[2]:
                            screen.xdotool("windowmove", w[0], x, main_window[3])
                if emap_seen is None and any("map" in w[1].lower() for w in others):
                    emap_seen = now - t0
                for check in popup_checks:
                    if check[3] is None:
                        popup = [w for w in others if "map" not in w[1].lower() and w[4] >= 400 and w[5] >= 300]
                        if popup:
                            if popup_seen is None:
                                popup_seen = now - t0
                            f1 = screen.grab(popup[0][0])
                            time.sleep(1.0)
                            f2 = screen.grab(popup[0][0])
                            if f1 and f2 and screen.changed(f1, f2, (0, 30, f1.width, f1.height - 30)) > 0.01:
                                check[3] = now - check[0]
                time.sleep(max(0.0, 1.0 - (time.time() - now)))

        # Warm-up: one linked alarm opens the pop-up and the e-map once; when its pop-up window
        # has closed again (10 s stay), the client's figures are taken as the start, so that the
        # end (also after a quiet spell) compares like with like.
        fd_a, th_a, rss_a = figures(app.pid)
        d0 = sims[linked[0]] if linked else sims[0]
        for state in ("on", "off"):
            sent = d0.push(0, state)
            pushes.append((time.time(), d0.index, 0, state, sent))
            if state == "on" and sent > 0 and d0.index in linked:
                popup_checks.append([time.time(), d0.index, 0, None])
            watch(2)
        until = time.time() + 30
        while time.time() < until and (popup_seen is None or (emap and emap_seen is None)):
            watch(1)
        watch(QUIET)
        fd0, th0, rss0 = figures(app.pid)
        names0 = thread_names(app.pid)
        log("start figures: %d descriptors, %d threads, RSS %d kB (before the first alarm: %d, %d, %d kB)" % (
            fd0, th0, rss0, fd_a, th_a, rss_a))
        end = time.time() + a.minutes * 60
        next_drop = time.time() + DROP_EVERY

        while time.time() < end:
            # A motion alarm on one channel of every slots-th device: on, 2 s, off, 2 s. Each
            # device's turn comes every TURN seconds, after its last alarm has ended (10 s hold).
            slot = (slot + 1) % slots
            chosen = {}
            for state in ("on", "off"):
                for d in sims:
                    # A device that came back is left alone until the client has it again (its
                    # picture is back): a silent device's old connection, which the client has
                    # already given up, still takes a push in the moment after it wakes.
                    if d.index % slots != slot or not d.up or any(p["device"] == d.index for p in pending):
                        continue
                    ch = chosen.setdefault(d.index, random.randrange(soaktree.channels_of(d.index)))
                    sent = d.push(ch, state)
                    pushes.append((time.time(), d.index, ch, state, sent))
                    if state == "on" and sent > 0 and d.index in linked:
                        popup_checks.append([time.time(), d.index, ch, None])
                watch(2)
            if time.time() >= next_drop:
                d = sims[victim]
                series.append(((time.time() - t0) / 60,) + figures(app.pid))
                # Kinds alternate, shifted at every round of the devices so that each device meets both.
                kind = ("kill", "silent")[(len(drops) + len(drops) // devices) % 2]
                log("dropping device %d (%s)" % (victim, kind))
                drop = {"device": victim, "kind": kind, "down": time.time(), "up": None, "online": None,
                        "picture": None}
                drops.append(drop)
                before_drop[victim] = set(os.listdir(record_dir))
                pending.append(drop)
                if kind == "kill":
                    d.kill()
                    watch(KILL_DOWN)
                    d.start()
                else:
                    d.stop()
                    watch(SILENT_FOR)
                    d.resume()
                drop["up"] = time.time()
                victim = (victim + 1) % devices
                next_drop = time.time() + DROP_EVERY

        # Every device back, every window playing; the last alarms end (10 s hold) and reach the log.
        watch(5)
        until = time.time() + 90
        while pending and time.time() < until:
            watch(2)
        until = time.time() + 30
        while rerecord and time.time() < until:
            watch(1)
        online1 = sum(established(a.port + i) for i in range(devices))
        playing1 = sum(live.seen_moving(30))
        watch(QUIET)
        fd1, th1, rss1 = figures(app.pid)
        names1 = thread_names(app.pid)

        subprocess.run(["import", "-window", "root", os.path.join(run, "end.png")], timeout=60)
        # Recording stopped as it was started (the menu's third item is now "Stop Record").
        for w in recorded:
            prefix = "00_%s_" % soaktree.device_name(w % devices)
            growing = [f for f in os.listdir(record_dir) if f.startswith(prefix)
                       and time.time() - os.path.getmtime(os.path.join(record_dir, f)) < 30]  # written in 256 kB
            if growing:
                toggle_record(w)
            else:
                fail("window %d does not record at the end" % (w + 1))
        time.sleep(4)

        # ---- report ----
        log("=" * 70)
        log("%.0f min, %d devices (%d recorders, %d cameras), %d live windows, %d drops (%s)" % (
            a.minutes, devices, (devices + 1) // 2, devices // 2, windows, len(drops),
            ", ".join("%d %s" % (sum(d["kind"] == k for d in drops), k) for k in ("kill", "silent"))))

        # Alarms: every start that reached a connection against the motion rows, per device and
        # channel, each row matched to a start within 3 s.
        rows = alarm_rows(tree)
        motion = [(dev - 1, ch, epoch(when)) for dev, ch, kind, when in rows if kind == MOTION]
        other = {}
        for dev, ch, kind, when in rows:
            if kind != MOTION:
                other[kind] = other.get(kind, 0) + 1
        starts = [(t, i, ch) for t, i, ch, state, sent in pushes if state == "on" and sent > 0]
        unanswered = sum(1 for p in pushes if p[4] < 0)
        not_connected = sum(1 for p in pushes if p[3] == "on" and p[4] == 0)
        keys = sorted({(i, ch) for _, i, ch in starts} | {(i, ch) for i, ch, _ in motion})
        lost, extra = [], []
        for k in keys:
            s = sorted(t for t, i, ch in starts if (i, ch) == k)
            r = sorted(t for i, ch, t in motion if (i, ch) == k)
            free = list(r)
            for t in s:
                match = next((x for x in free if x is not None and abs(x - t) <= 3), None)
                if match is None:
                    lost.append((k, datetime.fromtimestamp(t).strftime("%H:%M:%S")))
                else:
                    free.remove(match)
            extra += [(k, datetime.fromtimestamp(x).strftime("%H:%M:%S") if x else "?") for x in free]
        log("alarms: %d motion starts pushed and taken by a connection (%d more pushed while no connection "
            "had the device, %d unanswered); %d motion rows in the log database" % (
                len(starts), not_connected, unanswered, len(motion)))
        log("alarms: lost %d, duplicated or unmatched rows %d (rows of other types: %s)" % (
            len(lost), len(extra), ", ".join("type %d: %d" % kv for kv in sorted(other.items())) or "none"))
        for k, t in lost[:20]:
            log("  lost: device %d channel %d at %s" % (k[0], k[1] + 1, t))
        for k, t in extra[:20]:
            log("  extra row: device %d channel %d at %s" % (k[0], k[1] + 1, t))
        if lost or extra:
            fail("alarm rows do not match the pushed starts one to one")

        # Devices and windows back after each drop.
        for kind in ("kill", "silent"):
            ds = [d for d in drops if d["kind"] == kind]
            if not ds:
                continue
            on = [d["online"] for d in ds if d["online"] is not None]
            pic = [d["picture"] for d in ds if d["picture"] is not None]
            log("%s drops: %d; %spicture moving again in its window in %d (max %.1f s after the device was up "
                "again)" % (kind, len(ds), "connection back in %d (max %.1f s), " % (len(on), max(on, default=0))
                            if kind == "kill" else "", len(pic), max(pic, default=0)))
        late = [d for d in drops if (d["kind"] == "kill" and (d["online"] is None or d["online"] > ONLINE_BOUND))
                or d["picture"] is None or d["picture"] > PICTURE_BOUND]
        for d in late:
            log("  late or never: device %d (%s) online %s picture %s" % (d["device"], d["kind"], d["online"],
                                                                          d["picture"]))
        if late:
            fail("%d drops not recovered within %d s (connection) / %d s (picture)" % (len(late), ONLINE_BOUND,
                                                                                        PICTURE_BOUND))
        log("end: %d/%d devices connected, %d/%d live windows showing pictures" % (online1, devices, playing1,
                                                                                  windows))
        if online1 < devices or playing1 < windows:
            fail("not every device or window is back at the end")

        # Linkage: pop-up and e-map.
        seen = [c for c in popup_checks if c[3] is not None]
        log("linked motion starts: %d; alarm pop-up showing moving video after %d of them (max %.1f s); pop-up "
            "first shown at %s s, e-map window first shown at %s s after login" % (
                len(popup_checks), len(seen), max((c[3] for c in seen), default=0),
                "%.0f" % popup_seen if popup_seen is not None else "never",
                "%.0f" % emap_seen if emap_seen is not None else "never"))
        if popup_checks and popup_seen is None:
            fail("the alarm pop-up never showed")
        if popup_checks and emap_seen is None:
            fail("the e-map window never showed")

        # Resources.
        if series:
            log("at the drops: descriptors %d..%d, threads %d..%d, RSS %d..%d kB; RSS by minute: %s" % (
                min(x[1] for x in series), max(x[1] for x in series), min(x[2] for x in series),
                max(x[2] for x in series), min(x[3] for x in series), max(x[3] for x in series),
                " ".join("%.0f:%d" % (x[0], x[3] // 1024) for x in series[::max(1, len(series) // 12)])))
        log("descriptors %d -> %d, threads %d -> %d, RSS %d -> %d kB (%+d kB)" % (fd0, fd1, th0, th1, rss0, rss1,
                                                                               rss1 - rss0))
        delta = {n: names1.get(n, 0) - names0.get(n, 0) for n in set(names0) | set(names1)}
        log("threads by name, end against start: %s" % (
            ", ".join("%s %+d" % kv for kv in sorted(delta.items()) if kv[1]) or "the same"))
        # A leak shows as growth; fewer descriptors or threads at the end (helpers of the start
        # that have ended) are reported above but are no failure.
        if fd1 - fd0 > FD_SLACK or th1 - th0 > THREAD_SLACK or rss1 - rss0 > RSS_BOUND_KB:
            fail("resources beyond their bounds (descriptors +%d, threads +%d, RSS growth %d kB)" % (
                FD_SLACK, THREAD_SLACK, RSS_BOUND_KB))

        # Recordings.
        files = sorted(glob.glob(os.path.join(record_dir, "*")))
        good = 0
        for f in files:
            frames, errors = decode(f)
            ok = frames >= 15
            good += ok
            log("  recording %s: %d frames decoded%s" % (os.path.basename(f), frames,
                                                        "" if ok else " (%s)" % "; ".join(errors[:2])))
        log("recordings: %d files, %d play back (at least one second of pictures decoded); recording ended by the "
            "client at %d drops of a recorded window's device and started again through the menu" % (
                len(files), good, len(restarted)))
        if not files or good < len(files):
            fail("not every recording plays back")
    finally:
        if app.poll() is None:
            app.terminate()
            try:
                app.wait(20)
            except subprocess.TimeoutExpired:
                app.kill()
        for d in sims:
            d.end()
    log("result:", "PASS" if not failures else "FAIL (%s)" % "; ".join(failures))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
