"""The soak run's eyes and hands on the virtual display: screen grabs (ImageMagick's import),
picture change inside a rectangle, the live grid found from where pictures move, the program's
visible top-level windows, and mouse and keys (xdotool)."""
import ctypes
import subprocess
import time


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_x11 = None
_display = None
# A window that goes away between the listing and the grab raises an X error; the call then
# fails and the caller sees None, instead of Xlib ending the process.
_ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)


def _open():
    global _x11, _display
    if _display is None:
        _x11 = ctypes.CDLL("libX11.so.6")
        _x11.XOpenDisplay.restype = ctypes.c_void_p
        _x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _x11.XDefaultRootWindow.restype = ctypes.c_ulong
        _x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        _x11.XGetImage.restype = ctypes.POINTER(_XImage)
        _x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                   ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        _x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        _x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        _x11.XSetErrorHandler(_ignore_errors)
        _display = _x11.XOpenDisplay(None)
    return _display


class Frame:
    """One grab: width, height and 32-bit pixels (blue, green, red, unused), row by row."""

    def __init__(self, width, height, data, stride):
        self.width, self.height, self.data, self.stride = width, height, data, stride

    def at(self, x, y):
        return y * self.stride + 4 * x


def grab(window=None, rect=None):
    """The screen, a rectangle (x, y, w, h) of it, or one window (its X id) as a Frame; None when
    the grab failed (the window went away, for one). Xlib straight through ctypes: no picture
    files, no conversions."""
    display = _open()
    if not display:
        return None
    target = _x11.XDefaultRootWindow(display) if window is None else int(window)
    attrs = _Attributes()
    if not _x11.XGetWindowAttributes(display, target, ctypes.byref(attrs)):
        return None
    x, y, width, height = 0, 0, attrs.width, attrs.height
    if rect:
        x, y, width, height = rect
    image = _x11.XGetImage(display, target, x, y, width, height, ctypes.c_ulong(-1).value, 2)  # ZPixmap
    if not image:
        return None
    try:
        img = image.contents
        if img.bits_per_pixel != 32:
            return None
        data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        return Frame(img.width, img.height, data, img.bytes_per_line)
    finally:
        _x11.XDestroyImage(image)


def changed(a, b, rect, step=3, threshold=40):
    """The share of sampled pixels inside rect (x, y, w, h) that differ between two grabs."""
    if not a or not b or a.width != b.width or a.height != b.height:
        return 0.0
    x0, y0, w, h = rect
    total = moved = 0
    da, db = a.data, b.data
    for y in range(max(0, y0), min(a.height, y0 + h), step):
        for x in range(max(0, x0), min(a.width, x0 + w), step):
            at = a.at(x, y)
            total += 1
            if abs(da[at] - db[at]) + abs(da[at + 1] - db[at + 1]) + abs(da[at + 2] - db[at + 2]) > threshold:
                moved += 1
    return moved / total if total else 0.0


def picture_box(frame, area, step=4):
    """The bounding box (x, y, w, h) of the simulated cameras' pictures inside area: the columns
    and rows in which at least a fifth of the samples of the busiest column (row) are the test
    picture's green, longest run each (the title bars and frames between windows, up to 40 pixels, do not end a run)."""
    x0, y0, w, h = area
    cols = [0] * w
    rows = [0] * h
    d = frame.data
    for y in range(y0, min(frame.height, y0 + h), step):
        for x in range(x0, min(frame.width, x0 + w), step):
            at = frame.at(x, y)
            blue, green, red = d[at], d[at + 1], d[at + 2]
            if green > red + 40 and green > blue + 40:
                cols[x - x0] += 1
                rows[y - y0] += 1

    def longest(counts):
        peak = max(counts) if counts else 0
        if peak == 0:
            return None
        best, start, last = None, None, None
        for i in range(0, len(counts), step):
            if counts[i] * 5 < peak:
                continue
            if start is None or i - last > 40:
                start = i
            last = i
            if best is None or i - start > best[1] - best[0]:
                best = (start, i)
        return best

    cx, cy = longest(cols), longest(rows)
    if not cx or not cy:
        return None
    return (x0 + cx[0], y0 + cy[0], cx[1] - cx[0] + step, cy[1] - cy[0] + step)


def cells(box, side):
    """The side x side cells of a grid box, row by row, each without its title bar (top fifth)
    and frame, so that only the picture counts."""
    x, y, w, h = box
    out = []
    cw, ch = w / side, h / side
    for r in range(side):
        for c in range(side):
            out.append((int(x + c * cw + cw * 0.05), int(y + r * ch + ch * 0.2), int(cw * 0.9), int(ch * 0.75)))
    return out


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


def xdotool(*args, timeout=15):
    try:
        return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=timeout).stdout
    except subprocess.TimeoutExpired:
        return ""


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("rest", ctypes.c_char * 64)]


def top_windows():
    """The visible top-level windows of the display (every one is the program's: the display has
    no window manager and devsim draws none): (id, name, x, y, width, height)."""
    display = _open()
    root = _x11.XDefaultRootWindow(display)
    root_ret, parent_ret = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    _x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                ctypes.c_void_p]
    _x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
    _x11.XFree.argtypes = [ctypes.c_void_p]
    if not _x11.XQueryTree(display, root, ctypes.byref(root_ret), ctypes.byref(parent_ret), ctypes.byref(children),
                           ctypes.byref(count)):
        return []
    ids = [children[i] for i in range(count.value)]
    if children:
        _x11.XFree(children)
    out = []
    for wid in ids:
        attrs = _Attributes()
        if not _x11.XGetWindowAttributes(display, wid, ctypes.byref(attrs)) or attrs.map_state != 2:
            continue
        name = ctypes.c_char_p()
        text = ""
        if _x11.XFetchName(display, wid, ctypes.byref(name)) and name.value is not None:
            text = name.value.decode("utf-8", "replace")
            _x11.XFree(name)
        out.append((wid, text, attrs.x, attrs.y, attrs.width, attrs.height))
    return out


def click(x, y, button=1):
    xdotool("mousemove", x, y, "click", button)


def keys(*names):
    xdotool("key", "--delay", 150, *names)


def wait_for(predicate, seconds, interval=1.0):
    until = time.time() + seconds
    while True:
        value = predicate()
        if value or time.time() >= until:
            return value
        time.sleep(interval)
