"""The desktop benchmark's driver (started by bench/desktop/desktop under xvfb-run): see that
script for what it measures and reports."""
import argparse
import ctypes
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "soak"))
import screen  # noqa: E402  (the soak run's screen grabs and window list)

DEMO_PORTS = (34567, 34571, 34572)   # recorder, gate camera, yard camera (tools/devsim/demo.conf)
WINDOW_COLOUR = (16, 18, 22)         # what a live window without a picture shows
NOTICE_SECONDS = 120                 # a notice rolls in the ticker for two minutes
# Bounds the report judges by.
IDLE_BOUND = 1.0          # % of a core, no video, nothing in the ticker
NOTICE_BOUND = 2.0        # % of a core, no video, one notice scrolling
LOGIN_BOUND = 1.0         # seconds, the renderer chosen before
PICTURE_BOUND = 0.150     # seconds, the recorder's channel
TICK = os.sysconf("SC_CLK_TCK")


def log(*parts):
    print("desktop:", *parts, flush=True)


class Input:
    """Keys and mouse through XTest: the event's time is known to the millisecond."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)

    def key(self, keysym):
        code = self.x11.XKeysymToKeycode(self.display, keysym)
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
        return time.monotonic()

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XSync(self.display, 0)

    def click(self, x, y, times=1):
        self.move(x, y)
        time.sleep(0.05)
        for i in range(times):
            self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
            self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
            self.x11.XSync(self.display, 0)
            if i + 1 < times:
                time.sleep(0.04)
        return time.monotonic()


def cpu_ticks(pid, task=None):
    path = "/proc/%d/stat" % pid if task is None else "/proc/%d/task/%d/stat" % (pid, task)
    fields = open(path).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def measure_cpu(pid, seconds):
    """% of a core used by the whole process and by its GUI thread (the main thread) over the
    span, and the busiest other threads by name."""
    def per_thread():
        out = {}
        for task in os.listdir("/proc/%d/task" % pid):
            try:
                name = open("/proc/%d/task/%s/comm" % (pid, task)).read().strip()
                out[int(task)] = (name, cpu_ticks(pid, int(task)))
            except OSError:
                pass
        return out
    before, t0, p0 = per_thread(), time.monotonic(), cpu_ticks(pid)
    time.sleep(seconds)
    after, t1, p1 = per_thread(), time.monotonic(), cpu_ticks(pid)
    span = (t1 - t0) * TICK
    gui = (after.get(pid, ("", 0))[1] - before.get(pid, ("", 0))[1]) / span * 100
    names = {}
    for task, (name, ticks) in after.items():
        if task != pid and task in before:
            names[name] = names.get(name, 0) + ticks - before[task][1]
    top = sorted(((v / span * 100, k) for k, v in names.items() if v > 0), reverse=True)[:4]
    return (p1 - p0) / span * 100, gui, top


def established(port):
    out = subprocess.run(["ss", "-Htn", "state", "established", "( dport = :%d )" % port], capture_output=True,
                         text=True).stdout
    return bool(out.strip())


def painted(window, share=0.6):
    """Whether the window's pixels are drawn (a mapped window the program has not painted yet
    shows the X server's black): the share of sampled pixels that are not black."""
    frame = screen.grab(window=window[0])
    if not frame:
        return False
    d, total, lit = frame.data, 0, 0
    for y in range(0, frame.height, 16):
        for x in range(0, frame.width, 16):
            at = frame.at(x, y)
            total += 1
            if d[at] + d[at + 1] + d[at + 2] > 0:
                lit += 1
    return total > 0 and lit / total >= share


def main_window():
    return next((w for w in screen.top_windows() if w[4] >= 900 and w[5] >= 600), None)


class Program:
    """One start of Corvane3 in the run's tree, in a process group of its own (with the backup
    program it starts)."""

    def __init__(self, tree, logfile):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.pop("CORVANE_RENDERER", None)
        self.proc = subprocess.Popen([os.path.join(tree, "bin", "Corvane3")], stdout=logfile,
                                     stderr=subprocess.STDOUT, env=env, start_new_session=True)

    def end(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()
        # The next start must not find this one's windows.
        screen.wait_for(lambda: not screen.top_windows(), 10, 0.1)


def login(input_, program):
    """Seconds from Return on the login dialog to the main window painted."""
    dialog = screen.wait_for(lambda: [w for w in screen.top_windows() if w[4] < 900], 60, 0.1)
    if not dialog:
        raise SystemExit("the login dialog did not show")
    screen.wait_for(lambda: painted(dialog[0]), 10, 0.05)
    time.sleep(0.5)  # the dialog has the focus and its event loop is idle
    t0 = input_.key(0xFF0D)  # Return
    until = t0 + 30
    while time.monotonic() < until:
        w = main_window()
        if w and painted(w):
            return time.monotonic() - t0, w
        time.sleep(0.005)
    raise SystemExit("the main window did not show")


def classify(frame, rect):
    """A grab of a window's picture area: 'window' (its own colour), 'flash' (one other colour
    nearly everywhere: a white buffer, a black view) or 'picture'."""
    x0, y0, w, h = rect
    counts = {}
    total = 0
    d = frame.data
    for y in range(y0, y0 + h, 4):
        for x in range(x0, x0 + w, 4):
            at = frame.at(x, y)
            key = (d[at + 2] >> 2, d[at + 1] >> 2, d[at] >> 2)
            counts[key] = counts.get(key, 0) + 1
            total += 1
    colour, n = max(counts.items(), key=lambda kv: kv[1])
    own = tuple(c >> 2 for c in WINDOW_COLOUR)
    if colour == own and n >= 0.9 * total:
        return "window", None
    if n >= 0.9 * total:
        return "flash", tuple(c << 2 for c in colour)
    return "picture", None


def window_area(frame, cell):
    """The picture area of a live window in the grid cell (x, y, w, h): below the cell's title
    bar (18 pixels) inside its frame, with a margin; None unless it shows the window colour
    alone (an empty window)."""
    x0, y0, w, h = cell
    area = (x0 + 12, y0 + 32, w - 24, h - 56)
    kind, _ = classify(frame, area)
    return area if kind == "window" else None


def first_picture(input_, at, area, limit=5.0):
    """Double-click at `at`; seconds to the first grab of `area` classified as a picture, and
    what showed before it (kinds of grab, flashes with their colours)."""
    frames = []
    t0 = input_.click(at[0], at[1], times=2)
    until = t0 + limit
    while time.monotonic() < until:
        frame = screen.grab(rect=area)
        now = time.monotonic()
        if not frame:
            continue
        kind, colour = classify(frame, (0, 0, area[2], area[3]))
        frames.append((now - t0, kind, colour))
        if kind == "picture":
            return now - t0, frames
    return None, frames


# The 16-window figure: the demo's devices with the recorder given 14 channels and the yard
# camera no decode password, so that each of the 16 windows shows a channel of its own (the
# demo's six channels in turn would open each once and leave ten windows empty).
SIXTEEN_RECORDER_CHANNELS = 14
SIXTEEN = 16


def sixteen_channels():
    return [(1, c) for c in range(SIXTEEN_RECORDER_CHANNELS)] + [(2, 0), (3, 0)]


def sixteen_conf(source, path):
    """The demo's devices for the 16-window figure (see SIXTEEN_RECORDER_CHANNELS)."""
    text = open(os.path.join(source, "tools", "devsim", "demo.conf")).read()
    text, n = re.subn(r"^channels = 4$", "channels = %d" % SIXTEEN_RECORDER_CHANNELS, text, count=1, flags=re.M)
    text, m = re.subn(r"^decode_password = .*\n", "", text, flags=re.M)
    if n != 1 or m != 1:
        raise SystemExit("tools/devsim/demo.conf changed: the 16-window devices cannot be made from it")
    with open(path, "w") as f:
        f.write(text)
    return path


def write_tree(tree, dist, source, windows=0):
    """The program's tree, fresh: the built programs, skin and language, the first-run users with
    the demo's devices in admin's device file; with windows > 0, a live view of that many
    windows restored at login, each on a channel of its own (the 16-window devices, see
    sixteen_conf)."""
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree)
    for part in ("bin", "Resources", "Language", "User"):
        shutil.copytree(os.path.join(dist, part), os.path.join(tree, part), symlinks=True)
    user = os.path.join(tree, "User", "admin")
    data = open(os.path.join(source, "tools", "devsim", "demo-data.xml")).read()
    if windows:
        data = data.replace('DevName="Demo Recorder" Adress="127.0.0.1" Port="34567" UserName="admin" PassWord="" '
                            'TotalChannel="4"', 'DevName="Demo Recorder" Adress="127.0.0.1" Port="34567" '
                            'UserName="admin" PassWord="" TotalChannel="%d"' % SIXTEEN_RECORDER_CHANNELS)
    with open(os.path.join(user, "data.xml"), "w") as f:
        f.write(data)
    os.chmod(os.path.join(user, "data.xml"), 0o600)
    os.makedirs(os.path.join(tree, "run"), exist_ok=True)
    if windows:
        channels = sixteen_channels()
        if windows > len(channels) or 'TotalChannel="%d"' % SIXTEEN_RECORDER_CHANNELS not in data:
            raise SystemExit("no channel of its own for each of %d windows" % windows)
        rows = ['<?xml version="1.0" encoding="UTF-8" ?>', "<preview>",
                '    <monitor ScreenNumber="%d" bProj="0" ProjName="">' % windows]
        for w in range(windows):
            dev, ch = channels[w % len(channels)]
            rows.append('        <Wnd WndNo="%d" RealPlayType="0" DevID="%d" ChannelNo="%d" PlayStatus="1" '
                        'ShowType="0" supportSVAC="0" ROI="0" DECPW="" />' % (w, dev, ch))
        rows += ["    </monitor>", "</preview>"]
        with open(os.path.join(user, "preview.xml"), "w") as f:
            f.write("\n".join(rows) + "\n")
        with open(os.path.join(user, "Config.ini"), "a") as f:
            f.write("\n[Basic]\nRecoverPreview=true\n")


def grid_cells(n):
    """The cells of the live view's n x n grid, relative to the main window (the 2 x 2 grid's
    cells, CELLS, give its extent and the gap between cells)."""
    x0, y0, w, h = CELLS[0]
    gap = CELLS[1][0] - x0 - w
    width, height = 2 * w + gap, 2 * h + gap
    cw, ch = (width - (n - 1) * gap) / n, (height - (n - 1) * gap) / n
    return [(int(x0 + c * (cw + gap)), int(y0 + r * (ch + gap)), int(cw), int(ch))
            for r in range(n) for c in range(n)]


def playing_windows(window, cells):
    """How many of the cells show a picture (neither the window's own colour nor one flat
    colour), on one grab of the main window."""
    frame = screen.grab(window=window[0])
    if not frame:
        return 0
    count = 0
    for x, y, w, h in cells:
        kind, _ = classify(frame, (x + 8, y + 24, w - 16, h - 32))
        count += kind == "picture"
    return count


def renderer_line(tree):
    try:
        text = open(os.path.join(tree, "User", "Config.ini")).read()
    except OSError:
        return ""
    m = re.search(r"^Kind=(\w+)", text, re.M)
    return m.group(1) if m else ""


def online(seconds):
    return screen.wait_for(lambda: all(established(p) for p in DEMO_PORTS), seconds, 0.2)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def ms(v):
    return "-" if v is None else "%.0f ms" % (v * 1000)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--dist", required=True)
    ap.add_argument("--tree", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--notice-spans", type=int, default=0)
    a = ap.parse_args()
    tree = a.tree
    write_tree(tree, a.dist, a.source)
    run = os.path.join(tree, "run")
    sim_log = open(os.path.join(run, "devsim.log"), "w")
    sim = subprocess.Popen([os.path.join(tree, "bin", "devsim"), os.path.join(a.source, "tools", "devsim", "demo.conf")],
                           stdin=subprocess.PIPE, stdout=sim_log, stderr=subprocess.STDOUT, start_new_session=True)
    input_ = Input()
    failures = []
    load0 = os.getloadavg()

    def fail(text):
        failures.append(text)
        log("FAIL:", text)

    if a.notice_spans:
        try:
            time.sleep(1.5)
            return notice_only(a, tree, run, input_, load0)
        finally:
            os.killpg(sim.pid, signal.SIGKILL)
            sim.wait()

    try:
        time.sleep(1.5)
        # Logins and first pictures, a fresh program each time; the first start of the
        # installation chooses the renderer.
        logins, recorder, camera, flashes = [], [], [], []
        first_login = None
        for i in range(a.runs + 1):
            program = Program(tree, open(os.path.join(run, "program%d.log" % i), "w"))
            try:
                seconds, w = login(input_, program)
                if i == 0:
                    first_login = seconds
                    log("first login (renderer chosen: %s): %s" % (renderer_line(tree) or "?", ms(seconds)))
                else:
                    logins.append(seconds)
                if not online(30):
                    fail("run %d: the demo's devices did not come online" % i)
                    continue
                time.sleep(2.0)  # the device tree shows them online
                if i == 0:
                    continue
                wx, wy = w[2], w[3]
                grid = screen.grab(window=w[0])
                # The recorder's channel goes to the active window (the first), the camera then
                # to the next one.
                for name, item, cell, out in (("recorder channel 1", RECORDER_ITEM, CELLS[0], recorder),
                                              ("gate camera", CAMERA_ITEM, CELLS[1], camera)):
                    area = window_area(grid, cell)
                    if not area:
                        fail("run %d: no empty live window for the %s" % (i, name))
                        continue
                    area_abs = (wx + area[0], wy + area[1], area[2], area[3])
                    time.sleep(1.5)  # apart from the last click: never taken for a double-click
                    seconds, frames = first_picture(input_, (wx + item[0], wy + item[1]), area_abs)
                    bad = [f for f in frames if f[1] == "flash"]
                    kinds = {}
                    for f in frames:
                        kinds[f[1]] = kinds.get(f[1], 0) + 1
                    log("run %d: login %s, %s first picture %s (%d grabs before: %s)%s"
                        % (i, ms(logins[-1]), name, ms(seconds), len(frames) - (1 if seconds else 0),
                           ", ".join("%s %d" % kv for kv in sorted(kinds.items())),
                           "; FLASH " + ", ".join("%s at %.0f ms" % (f[2], f[0] * 1000) for f in bad) if bad else ""))
                    out.append(seconds)
                    flashes += bad
            finally:
                program.end()

        # Idle: devices online, no video; first with the login notice scrolling, then after it
        # has expired.
        program = Program(tree, open(os.path.join(run, "program-idle.log"), "w"))
        try:
            _, w = login(input_, program)
            t_login = time.monotonic()
            online(30)
            time.sleep(5)
            notice = measure_cpu(program.proc.pid, a.seconds)
            # The notice expires after two minutes; the ticker rests at the end of the pass after.
            rest = NOTICE_SECONDS + 25 - (time.monotonic() - t_login)
            if rest > 0:
                time.sleep(rest)
            idle = measure_cpu(program.proc.pid, a.seconds)
        finally:
            program.end()

        # 16 live windows restored at login, each on a channel of its own; measured only once
        # every window shows pictures (counted on grabs of the grid).
        os.killpg(sim.pid, signal.SIGKILL)
        sim.wait()
        write_tree(tree, a.dist, a.source, windows=SIXTEEN)
        sim_log = open(os.path.join(run, "devsim-16.log"), "w")
        sim = subprocess.Popen([os.path.join(tree, "bin", "devsim"), sixteen_conf(a.source, os.path.join(run, "devsim-16.conf"))],
                               stdin=subprocess.PIPE, stdout=sim_log, stderr=subprocess.STDOUT,
                               start_new_session=True)
        time.sleep(1.5)
        program = Program(tree, open(os.path.join(run, "program-16.log"), "w"))
        try:
            _, w = login(input_, program)
            online(30)
            cells = grid_cells(4)
            playing = 0
            until = time.monotonic() + 30
            while time.monotonic() < until and playing < SIXTEEN:
                time.sleep(1.0)
                playing = playing_windows(w, cells)
            log("16 live windows: %d show pictures" % playing)
            time.sleep(5)
            sixteen = measure_cpu(program.proc.pid, a.seconds)
            playing_after = playing_windows(w, cells)
            if min(playing, playing_after) < SIXTEEN:
                fail("%d of %d live windows show pictures (%d after the measurement)"
                     % (playing, SIXTEEN, playing_after))
        finally:
            program.end()
    finally:
        try:
            os.killpg(sim.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        sim.wait()
    load1 = os.getloadavg()

    def cpu(figure):
        total, gui, top = figure
        return "%.2f %% of a core (GUI thread %.2f %%; %s)" % (
            total, gui, ", ".join("%s %.2f" % (n, v) for v, n in top) or "no other thread")

    log("machine load (1/5/15 min) at the start %.1f/%.1f/%.1f, at the end %.1f/%.1f/%.1f" % (load0 + load1))
    log("login, first of the installation (measures the renderer): %s" % ms(first_login))
    log("login, renderer chosen before: median %s of %s" % (ms(median(logins)), ", ".join(ms(v) for v in logins)))
    log("double-click to first picture, recorder channel 1: median %s of %s"
        % (ms(median(recorder)), ", ".join(ms(v) for v in recorder)))
    log("double-click to first picture, gate camera: median %s of %s"
        % (ms(median(camera)), ", ".join(ms(v) for v in camera)))
    log("frames of another colour than the window's before the picture: %d" % len(flashes))
    log("idle over %.0f s, one notice scrolling: %s" % (a.seconds, cpu(notice)))
    log("idle over %.0f s, nothing in the ticker: %s" % (a.seconds, cpu(idle)))
    log("16 live windows (%d channels of 3 devices, each window its own) over %.0f s: %s"
        % (SIXTEEN, a.seconds, cpu(sixteen)))
    if median(logins) is None or median(logins) > LOGIN_BOUND:
        fail("login above %.1f s" % LOGIN_BOUND)
    if median(recorder) is None or median(recorder) > PICTURE_BOUND:
        fail("first picture above %.0f ms" % (PICTURE_BOUND * 1000))
    if flashes:
        fail("%d frames of another colour before the picture" % len(flashes))
    if notice[0] > NOTICE_BOUND:
        fail("idle with a notice above %.1f %%" % NOTICE_BOUND)
    if idle[0] > IDLE_BOUND:
        fail("idle above %.1f %%" % IDLE_BOUND)
    log("PASS" if not failures else "FAIL (%d)" % len(failures))
    return 1 if failures else 0


def notice_only(a, tree, run, input_, load0):
    """The notice-scrolling figure alone: RUNS fresh programs, each measured over SPANS spans of
    SECONDS while the login notice scrolls (the spans that end within its two minutes)."""
    figures = []
    for i in range(max(1, a.runs)):
        program = Program(tree, open(os.path.join(run, "program-notice%d.log" % i), "w"))
        try:
            login(input_, program)
            t_login = time.monotonic()
            online(30)
            time.sleep(5)
            for k in range(a.notice_spans):
                if time.monotonic() - t_login + a.seconds > NOTICE_SECONDS - 2:
                    break
                load = os.getloadavg()[0]
                total, gui, _ = measure_cpu(program.proc.pid, a.seconds)
                figures.append((total, gui))
                log("run %d span %d: %.2f %% of a core (GUI thread %.2f %%), load %.1f" % (i, k, total, gui, load))
        finally:
            program.end()
    load1 = os.getloadavg()
    log("machine load (1/5/15 min) at the start %.1f/%.1f/%.1f, at the end %.1f/%.1f/%.1f" % (load0 + load1))
    log("idle over %.0f s, one notice scrolling: median %.2f %% of a core (GUI thread %.2f %%) of %d spans"
        % (a.seconds, median([f[0] for f in figures]), median([f[1] for f in figures]), len(figures)))
    if median([f[0] for f in figures]) > NOTICE_BOUND:
        log("FAIL: idle with a notice above %.1f %%" % NOTICE_BOUND)
        return 1
    log("PASS")
    return 0


# Where the recorder's first channel and the gate camera sit in the main window's device tree
# (the tree shows the group and the recorder expanded at login), and the first two cells of the
# live view's 4-window grid, relative to the main window's top-left corner (1010 x 700).
RECORDER_ITEM = (135, 166)
CAMERA_ITEM = (120, 239)
CELLS = ((272, 73, 360, 281), (637, 73, 360, 281))

if __name__ == "__main__":
    sys.exit(main())
