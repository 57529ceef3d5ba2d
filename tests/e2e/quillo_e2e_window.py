#!/usr/bin/env python3
"""The main window at work on the real Quillo binary, with the harness of
quillo_e2e.py (its own Xvfb, with openbox and without a window manager, real
input through XTest): the wait cursor over a long print, read from the X
server through the XFixes extension; pictures stored for two records through
the data grid's "..." button, read back from the table's files; Escape in
each dialog; typed values in the zoom box and the rows field.

Usage: quillo_e2e_window.py QUILLO_BINARY SAMPLES_FOLDER
"""

import ctypes
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillo_e2e as e2e  # noqa: E402
from quillo_e2e import PRINT_OK, Quillo, card, check, read_label, wait_until  # noqa: E402

PAGE_OK = (370, 354)        # page set-up: 确 定
PAGE_ROWS = (136, 178)      # page set-up: the rows spin edit
PRINT_PAGES = (110, 25)     # print dialog: the page count spin edit
PRINT_MODE = (20, 83)       # print dialog: 分色打印
PRINT_DPI = (180, 135)      # print dialog: the resolution combo box (in separation mode)
ZOOM_BOX = (60, 15)         # preview: the zoom box
PANEL_ASIDE = (300, 15)     # preview: a place of its panel with no control
WORKSPACE = (171, 171, 171)  # preview: the grey around the page
PICTURE_LOAD = (357, 29)    # picture editor: 读图形文件
PICTURE_OK = (357, 253)     # picture editor: 确 定
XC_WATCH = 150              # the wait glyph of the X cursor font


# ---------------------------------------------------------------- the pointer's cursor (XFixes)

class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class WindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


CW_OVERRIDE_REDIRECT, CW_CURSOR = 1 << 9, 1 << 14


class Cursors:
    """Reads the cursor the X server shows at the pointer."""

    def __init__(self, x):
        os.environ["XAUTHORITY"] = x.auth
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xfixes = ctypes.CDLL("libXfixes.so.3")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XCreateFontCursor.restype = ctypes.c_ulong
        self.xlib.XCreateFontCursor.argtypes = [ctypes.c_void_p, ctypes.c_uint]
        self.xlib.XCreateWindow.restype = ctypes.c_ulong
        self.xlib.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong,
                                            ctypes.POINTER(WindowAttributes)]
        self.xlib.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xlib.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
        self.xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xlib.XFree.argtypes = [ctypes.c_void_p]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                   ctypes.POINTER(ctypes.c_int)]
        self.xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
        self.xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        self.dpy = self.xlib.XOpenDisplay(x.display.encode())
        check(self.dpy, "cannot open the display for XFixes")
        major, minor = ctypes.c_int(4), ctypes.c_int(0)
        check(self.xfixes.XFixesQueryVersion(self.dpy, ctypes.byref(major), ctypes.byref(minor)),
              "the X server has no XFixes extension")
        self.watch = self.reference(XC_WATCH)

    def current(self, serial=False):
        """(name, width, height, xhot, yhot, pixels) of the cursor at the pointer; its
        serial number (new with each cursor shown) last, when asked for."""
        p = self.xfixes.XFixesGetCursorImage(self.dpy)
        check(bool(p), "XFixesGetCursorImage failed")
        c = p.contents
        image = ((c.name or b"").decode(errors="replace"), c.width, c.height, c.xhot, c.yhot,
                 tuple(c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height)))
        if serial:
            image += (c.cursor_serial,)
        self.xlib.XFree(p)
        return image

    def reference(self, glyph):
        """The image of a cursor-font glyph, shown under the pointer by a window of our own
        above all others (a window manager may cover the root window)."""
        root = self.xlib.XDefaultRootWindow(self.dpy)
        before = self.current(serial=True)[-1]
        attrs = WindowAttributes(override_redirect=1, cursor=self.xlib.XCreateFontCursor(self.dpy, glyph))
        win = self.xlib.XCreateWindow(self.dpy, root, 0, 0, 64, 64, 0, 0, 1, None,
                                      CW_OVERRIDE_REDIRECT | CW_CURSOR, ctypes.byref(attrs))
        self.xlib.XMapRaised(self.dpy, win)
        self.xlib.XSync(self.dpy, 0)
        self.xlib.XWarpPointer(self.dpy, 0, win, 0, 0, 0, 0, 20, 20)
        self.xlib.XSync(self.dpy, 0)

        def ours():  # a new cursor shows once the server has the pointer in our window
            c = self.current(serial=True)
            return c[:-1] if c[-1] != before else None
        image = wait_until("the cursor of our window", ours)
        self.xlib.XDestroyWindow(self.dpy, win)
        self.xlib.XSync(self.dpy, 0)
        return image

    def is_wait(self, image):
        return image[0] in ("watch", "wait") or image[1:] == self.watch[1:]

    def close(self):
        self.xlib.XCloseDisplay(self.dpy)


# ---------------------------------------------------------------- a dBASE IV table with a picture column

def write_people(folder, names):
    """people.dbf (NAME C10, PHOTO B10) with empty photos, and its empty memo file people.dbt."""
    fields = [(b"NAME", b"C", 10), (b"PHOTO", b"B", 10)]
    record = 1 + sum(w for _, _, w in fields)
    head = 32 + 32 * len(fields) + 1
    out = struct.pack("<BBBBIHH20x", 0x8B, 126, 1, 1, len(names), head, record)
    for name, kind, width in fields:
        out += name.ljust(11, b"\0") + kind + b"\0" * 4 + bytes([width, 0]) + b"\0" * 14
    out += b"\r"
    for n in names:
        out += b" " + n.encode().ljust(10) + b" " * 10
    out += b"\x1a"
    open(os.path.join(folder, "people.dbf"), "wb").write(out)
    memo = bytearray(512)
    memo[0:4] = struct.pack("<I", 1)
    memo[16:20] = b"\x00\x00\x02\x01"
    memo[20:22] = struct.pack("<H", 512)
    open(os.path.join(folder, "people.dbt"), "wb").write(bytes(memo))


def read_photos(folder):
    """NAME -> the PHOTO bytes of each record, read from people.dbf and people.dbt."""
    dbf = open(os.path.join(folder, "people.dbf"), "rb").read()
    dbt = open(os.path.join(folder, "people.dbt"), "rb").read()
    count, head, record = struct.unpack_from("<IHH", dbf, 4)
    fields, at, offset = [], 32, 1
    while dbf[at] != 0x0D:
        name = dbf[at:at + 11].split(b"\0")[0].decode()
        width = dbf[at + 16]
        fields.append((name, offset, width))
        offset += width
        at += 32
    block_size = struct.unpack_from("<H", dbt, 20)[0] or 512
    photos = {}
    for r in range(count):
        rec = dbf[head + r * record:head + (r + 1) * record]
        values = {n: rec[o:o + w] for n, o, w in fields}
        block = values["PHOTO"].strip()
        data = b""
        if block and int(block) > 0:
            start = int(block) * block_size
            check(dbt[start:start + 4] == b"\xff\xff\x08\x00", "record %d: no memo block at %d" % (r + 1, start))
            length = struct.unpack_from("<I", dbt, start + 4)[0]
            data = dbt[start + 8:start + length]
        photos[values["NAME"].decode().strip()] = data
    return photos


def colour_of(bmp_bytes, folder):
    """The colour of a picture's middle pixel as ImageMagick reads it ("srgb(r,g,b)")."""
    path = os.path.join(folder, "read.bmp")
    open(path, "wb").write(bmp_bytes)
    p = subprocess.run(["convert", path, "-format", "%[fx:int(255*p{2,2}.r)],%[fx:int(255*p{2,2}.g)],"
                        "%[fx:int(255*p{2,2}.b)]", "info:"], capture_output=True, timeout=60, check=True)
    return tuple(int(v) for v in p.stdout.decode().split(","))


def shows(x, window, colour, count):
    """True when at least count of the window's pixels have the colour."""
    _, _, rgb = x.screenshot(window)
    want = bytes(colour)
    return sum(1 for i in range(0, len(rgb) - 2, 3) if rgb[i:i + 3] == want) >= count


# ---------------------------------------------------------------- scenarios

def page_box(shot):
    """The box (left, top, right, bottom) of what the preview shows below its panel other
    than the workspace's grey: the page, its shadow, scroll bars."""
    w, h, rgb = shot
    grey = bytes(WORKSPACE) * w
    box = None
    for py in range(40, h):
        row = rgb[py * w * 3:(py + 1) * w * 3]
        if row == grey:
            continue
        left = next(px for px in range(w) if row[px * 3:px * 3 + 3] != grey[:3])
        right = next(px for px in range(w - 1, -1, -1) if row[px * 3:px * 3 + 3] != grey[:3])
        box = (left, py, right, py) if box is None else (min(box[0], left), box[1], max(box[2], right), py)
    return box


def type_into(q, window, at, text):
    """Replaces the text of the field at a place of the window by text, typed."""
    q.x.click(window, *at, repeat=3)
    q.x.key("ctrl+a")
    q.x.type(text)


def wait_cursor_over_a_long_print(x, work):
    """The wait cursor shows at the pointer over the window while 20,000 cards print
    (2000 sheets of the business card's ten), and goes when the print is done."""
    cursors = Cursors(x)
    q = card(x, work)
    try:
        # A window manager may show its busy cursor a while after a program starts.
        q.x.move(q.window, 30, 400)
        wait_until("the arrow before the print", lambda: not cursors.is_wait(cursors.current()))
        pdf = q.path("cards.pdf")
        q.x.key("F6")
        dialog = q.dialog("^打印设置$")
        type_into(q, dialog, PRINT_PAGES, "2000")
        q.x.click(dialog, *PRINT_OK)
        files = q.dialog(r"^打印到文件 \(PDF\)$")
        q.x.key("ctrl+a")
        q.x.type(pdf)
        q.x.move(q.window, 30, 400)
        q.x.key("Return")
        seen = []
        end = time.monotonic() + e2e.TIMEOUT  # a guard: the readings end with the print
        while time.monotonic() < end and not x.windows("^提示$"):
            seen.append(cursors.is_wait(cursors.current()))
            time.sleep(0.02)
        check(any(seen), "no wait cursor in %d readings during the print" % len(seen))
        x.wait_gone(files)
        q.answer("^提示$", "Return")  # told where the output went
        check(os.path.getsize(pdf) > 0, "no PDF written")
        q.x.move(q.window, 30, 420)
        wait_until("the wait cursor to go", lambda: not cursors.is_wait(cursors.current()), timeout=10)
    finally:
        q.close()
        cursors.close()


def pictures_for_two_records(x, work):
    """A picture stored through the grid's "..." button for one record, then another for the
    next record: each record holds its own picture in the table's files."""
    data = os.path.join(work, "prog", "data")
    os.makedirs(data)
    write_people(data, ["ALPHA", "BETA", "GAMMA"])
    label = os.path.join(work, "prog", "people.tag")
    open(label, "wb").write(open(os.path.join(work, "prog", "businesscard.tag"), "rb").read()
                            .replace(b"TagRows=5", b"DatabaseName=data\r\nTableName=people.dbf\r\nTagRows=5"))
    colours = {"ALPHA": (255, 0, 0), "BETA": (0, 0, 255)}
    for name, (r, g, b) in colours.items():
        subprocess.run(["convert", "-size", "8x6", "xc:rgb(%d,%d,%d)" % (r, g, b), "BMP3:" +
                        os.path.join(work, name + ".bmp")], check=True, timeout=60)
    q = Quillo(x, work, ["people.tag"], r"^Quillo\[people\.tag\]$")
    try:
        photo = None  # the previous record's PHOTO cell
        for row, name in enumerate(colours):
            first = wait_until("the data panel", q.find_grid_cell)
            if row == 0:
                q.x.click(q.window, first[0], first[1] - 20)  # the first record's NAME
            else:
                q.x.key("Down")
            q.x.key("Home", "Right")  # its PHOTO

            def at_photo():
                # Right of the first record's NAME, or the cell below the previous PHOTO.
                c = q.current_cell()
                moved = c and (c[0] > first[0] if photo is None else c[0] == photo[0] and c[1] > photo[1])
                return c if moved else None

            cell = wait_until("the photo cell", at_photo)
            photo = cell
            # A double click opens the cell's editor: the "..." button at its right,
            # shown where the highlight was.
            button = (cell[2] - 6, (cell[1] + cell[3]) // 2)
            q.x.click(q.window, cell[0] + 10, button[1], repeat=2)
            wait_until("the ... button", lambda: not q.highlighted_in(button * 2))
            q.x.click(q.window, *button)
            editor = q.dialog("^图像编辑$")
            q.x.click(editor, *PICTURE_LOAD)
            chooser = q.dialog("^打开$")
            q.x.key("ctrl+a")
            q.x.type(os.path.join(work, name + ".bmp"))
            q.x.key("Return")
            x.wait_gone(chooser)
            # The editor shows the picture it read, so it has taken the chooser's
            # answer before its 确 定 is clicked (once, on a busy machine, a click
            # sent at once left the editor open).
            wait_until(name + "'s picture in the editor", lambda: shows(x, editor, colours[name], 8 * 6))
            q.x.focus(editor)
            q.x.click(editor, *PICTURE_OK)
            x.wait_gone(editor)
            q.x.focus(q.window)
            wait_until(name + "'s picture in the table", lambda: read_photos(data).get(name))
    finally:
        q.close()
    photos = read_photos(data)
    for name, colour in colours.items():
        check(photos[name][:2] == b"BM", "%s: not a bitmap in the table" % name)
        got = colour_of(photos[name], work)
        check(got == colour, "%s: the stored picture is %s, not %s" % (name, got, colour))
    check(photos["GAMMA"] == b"", "GAMMA got a picture")


def escape_closes_each_dialog(x, work):
    """Escape closes About, page set-up, print and the database dialog, with the focus in
    one of their fields after typing into it; nothing is printed and the label is not
    modified (the program closes without asking to save)."""
    q = card(x, work)
    try:

        def escape(title, *act):
            window = q.dialog(title)
            for a in act:
                a(window)
            q.x.key("Escape")
            x.wait_gone(window)
            q.x.focus(q.window)

        def click(at):
            return lambda w: q.x.click(w, *at)

        def typed(text):
            return lambda w: (q.x.key("ctrl+a"), q.x.type(text))

        q.x.key("alt+h")
        q.x.key("a")
        escape("^关于")
        q.x.key("F5")
        escape("^页面设置$", click(PAGE_ROWS), typed("7"))
        q.x.key("F5")
        escape("^页面设置$", click(e2e.PAGE_HEIGHT_EDIT), typed("99"))
        q.x.key("F6")
        escape("^打印设置$", click(PRINT_PAGES), typed("9"))
        q.x.key("F6")
        escape("^打印设置$", click(PRINT_MODE), click(PRINT_DPI), typed("600dpi"))
        q.x.key("alt+f")
        q.x.key("Down", "Down", "Down", "Down", "Return")  # 配置数据库 (存盘 is grey: not modified)
        escape("^配置数据库$", lambda w: q.x.key("Tab", "Down"))
        q.no_window(r"^打印到文件 \(PDF\)$")
        q.x.key("ctrl+alt+x")
        wait_until("the program to end", lambda: q.proc.poll() is not None or x.windows("^提示$"))
        check(q.proc.poll() is not None, "asked to save on closing: the label was modified")
    finally:
        q.close()
    check(not any(f.endswith(".pdf") for f in os.listdir(os.path.join(work, "prog"))), "a PDF was written")


def typed_values(x, work):
    """5 and Enter in the preview's zoom box shows the page at 10 % (as 10 does, not as 50);
    1200 typed into the page set-up's rows gives 1000 rows."""
    q = card(x, work)
    try:
        q.x.key("ctrl+F6")
        preview = q.dialog("^预览$")

        def zoom_shown(unlike=None, like=None):
            """The size the page takes in the preview once it differs from unlike (and is
            like, when given) and two readings in a row agree (a page drawn whole, a window
            that has its size). The size tells the zoom: the page's pixels and its place
            at one zoom depend on the zoom shown before."""
            last = [None]

            def settled():
                box = page_box(x.screenshot(preview))
                now = box and (box[2] - box[0], box[3] - box[1])
                same = now == last[0] and now != unlike and (like is None or now == like)
                last[0] = now
                return now if same else None
            return settled

        # Painted once a key it handles shows: Tab moves the focus off the zoom box.
        q.shown_after("the preview to take Tab", lambda: q.x.key("Tab"), preview)
        shown = {"100": wait_until("the preview at 100 %", zoom_shown())}
        # Each zoom differs from the one shown before it, so that the page shown is the
        # zoom's: 5 is then told from 50 by its being shown as 10 is.
        for i, (zoom, before) in enumerate((("10", "100"), ("50", "10"), ("5", "50"))):
            # A new place each time: a synced move to where the pointer is waits in vain.
            type_into(q, preview, (ZOOM_BOX[0] + 2 * i, ZOOM_BOX[1]), zoom)
            q.x.key("Return")
            q.x.move(preview, PANEL_ASIDE[0] + 2 * i, PANEL_ASIDE[1])  # no tool tip of the zoom box over the page
            if zoom == "5":
                what = "5 in the zoom box to show as 10 % (not as 50 %)"
                shown[zoom] = wait_until(what, zoom_shown(unlike=shown[before], like=shown["10"]))
            else:
                shown[zoom] = wait_until("the preview at %s %%" % zoom, zoom_shown(unlike=shown[before]))
        q.x.key("Escape")
        x.wait_gone(preview)
        q.x.focus(q.window)

        q.x.key("F5")
        page = q.dialog("^页面设置$")
        type_into(q, page, PAGE_ROWS, "1200")
        q.x.click(page, *PAGE_OK)
        x.wait_gone(page)
        q.x.focus(q.window)
        path = q.save_and_read("businesscard.tag")
    finally:
        q.close()
    rows = read_label(path)[0].get("TagRows")
    check(rows == "1000", "1200 rows typed, %s saved" % rows)


SCENARIOS = [
    ("the wait cursor over a long print", wait_cursor_over_a_long_print),
    ("pictures for two records through the ... button", pictures_for_two_records),
    ("Escape closes each dialog and changes nothing", escape_closes_each_dialog),
    ("typed values in the zoom box and the rows field", typed_values),
]


if __name__ == "__main__":
    # Qt's cursors come from the X cursor font, as the reference image does
    # (no cursor theme is looked up).
    no_cursors = tempfile.mkdtemp(prefix="quillo-no-cursors-")
    os.environ["XCURSOR_PATH"] = no_cursors
    e2e.SCENARIOS = SCENARIOS
    try:
        code = e2e.main()
    finally:
        os.rmdir(no_cursors)
    sys.exit(code)
