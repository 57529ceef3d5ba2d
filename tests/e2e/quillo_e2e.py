#!/usr/bin/env python3
"""Drives the real Quillo binary on a real X server, as a user would.

The test starts its own Xvfb on a free display (with its own cookie), once with the openbox window
manager and once without any, sends real input through XTest (xdotool), finds
windows by their titles and judges by what the program writes: saved label
files, PDF pages rasterised with pdftoppm and read with zbarimg, and the
screen where nothing is written (the window's size, the label shown at start).

Every scenario starts the program afresh on a private copy of the samples,
with HOME, the XDG folders and the program folder in a temporary folder, and
no CUPS server (so printing writes a PDF file).

Usage: quillo_e2e.py QUILLO_BINARY SAMPLES_FOLDER
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# Seconds before a wait for a window, a file or a screen change gives up: a
# guard against a hang only (every wait ends at its sign), so generous enough
# for a machine under any load.
TIMEOUT = 120.0
SCREEN = (1280, 1024)

# Places in the main window's client area (the tool bars are laid out from the
# top-left corner, so these hold with and without a window manager).
TEXT_TOOL = (68, 117)
BARCODE_TOOL = (100, 117)
FONT_SIZE_BOX = (226, 78)
# Places in the fixed-size dialogs' client areas.
PAGE_HEIGHT_EDIT = (139, 90)  # page set-up: the label height
PAGE_CANCEL = (469, 354)      # page set-up: 取 消 (Escape does not close it)
PRINT_OK = (182, 362)         # print dialog: 确 定
DPI_CANCEL = (365, 76)        # resolution dialog: 取 消

# The business card sample: its own EAN-8 symbol (paper pixels) and code.
SAMPLE_BARCODE_AT = (50, 170)
SAMPLE_BARCODE_CODE = "69012341"
CARD_TITLE = r"^Quillo\[businesscard\.tag\]$"
SAVE_AS = r"^另存为$"  # Qt's own title of a save dialog, in Chinese (its translations loaded)
ABOUT = r"^关于"
SAMPLE_PICTURE_AT = (40, 40)  # the business card's logo
EMPTY_PAPER_AT = (250, 190)   # a place of the business card where no object lies
HLINE_TOOL = (175, 117)       # horizontal line


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, probe, timeout=TIMEOUT, step=0.05):
    """Polls probe until it returns a true value; fails naming what was awaited."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


# ---------------------------------------------------------------- the X server

class XServer:
    def __init__(self, folder, window_manager):
        self.folder = folder
        self.auth = os.path.join(folder, "Xauthority")
        open(self.auth, "wb").close()
        self.xvfb, self.display = self.start_server()
        # The socket comes before the server takes clients: ready once one is served.
        wait_until("the X server", lambda: subprocess.run(["xprop", "-root"], env=self.env(),
                                                          capture_output=True).returncode == 0)
        self.root = re.search(r"Window id: (0x[0-9a-f]+)", self.run("xwininfo", "-root")).group(1)
        self.wm = None
        if window_manager:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until("the window manager", lambda: self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                               check=False).find("window id") >= 0)

    def start_server(self):
        """Xvfb on the first free display of a range far from the usual ones
        (other programs on this machine may start their own servers)."""
        first = 300 + os.getpid() % 500
        for n in range(first, first + 40):
            if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                continue
            # The server and its clients share a fresh cookie.
            subprocess.run(["xauth", "-f", self.auth, "add", ":%d" % n, ".", os.urandom(16).hex()], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # -noreset: without a window manager every program closes its last
            # connection, and a resetting server refuses the next one.
            p = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp",
                                  "-noreset", "-auth", self.auth], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            end = time.monotonic() + TIMEOUT  # a guard: a server that ends gives up at once
            while p.poll() is None and time.monotonic() < end:
                if os.path.exists("/tmp/.X11-unix/X%d" % n):
                    return p, ":%d" % n
                time.sleep(0.05)
            if p.poll() is None:
                p.kill()
            p.wait()
        raise OSError("Xvfb did not start on any display")

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["XAUTHORITY"] = self.auth
        return env

    def run(self, *args, check=True):
        p = subprocess.run(list(args), env=self.env(), capture_output=True, timeout=TIMEOUT)
        if check and p.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(args), p.stderr.decode(errors="replace")))
        return p.stdout.decode(errors="replace")

    def close(self):
        for p in (self.wm, self.xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()

    # ---- windows and input
    def windows(self, title_regex):
        out = self.run("xdotool", "search", "--onlyvisible", "--name", title_regex, check=False)
        return [w for w in out.split()]

    def wait_window(self, title_regex, timeout=TIMEOUT):
        return wait_until("a window titled /%s/" % title_regex, lambda: (self.windows(title_regex) or [None])[-1],
                          timeout)

    def menus(self):
        """The program's context menus on the screen: its windows titled with its bare name
        (a search by name does not find them)."""
        out = self.run("xdotool", "search", "--onlyvisible", "--class", "Quillo", check=False)
        return [w for w in out.split() if self.run("xdotool", "getwindowname", w, check=False).strip() == "Quillo"]

    def wait_menu(self):
        return wait_until("a context menu", lambda: (self.menus() or [None])[-1])

    def wait_menu_gone(self, menu):
        wait_until("the context menu to close", lambda: menu not in self.menus())

    def wait_gone(self, window):
        try:
            wait_until("window %s to close" % window,
                       lambda: window not in self.run("xdotool", "search", "--onlyvisible", "--name", ".",
                                                      check=False).split())
        except Failure:
            # A window that stays is named by its title too.
            title = self.run("xdotool", "getwindowname", window, check=False).strip()
            raise Failure("timed out waiting for window %s (%s) to close" % (window, title)) from None

    def title(self, window):
        return self.run("xdotool", "getwindowname", window).strip()

    def geometry(self, window):
        out = self.run("xwininfo", "-id", window)
        w = int(re.search(r"Width: (\d+)", out).group(1))
        h = int(re.search(r"Height: (\d+)", out).group(1))
        x = int(re.search(r"Absolute upper-left X: +(-?\d+)", out).group(1))
        y = int(re.search(r"Absolute upper-left Y: +(-?\d+)", out).group(1))
        return x, y, w, h

    def focus(self, window):
        """Gives the window the keyboard and waits until the server says it has it
        (without a window manager nobody else does; with one, it may still be
        mapping the window). Without a window manager the keyboard goes to the
        root first: after the print's progress window closed, the server's focus
        was on the main window while the program held no window active (keys
        reached the surface, shortcuts none); setting the focus where it already
        is sends no focus event, moving it away and back does."""
        def focused():
            if not self.wm:
                self.run("xdotool", "windowfocus", self.root, check=False)
            self.run("xdotool", "windowfocus", window, check=False)
            return self.run("xdotool", "getwindowfocus", check=False).strip() == window
        wait_until("the keyboard on window %s" % window, focused, step=0.1)

    def move(self, window, x, y):
        """Moves the pointer to a place of the window and waits until it is there (a synced
        move to where the pointer already is would wait for a motion that never comes)."""
        wx, wy, _, _ = self.geometry(window)
        at = dict(v.split("=") for v in self.run("xdotool", "getmouselocation", "--shell").split())
        if (int(at["X"]), int(at["Y"])) != (wx + x, wy + y):
            self.run("xdotool", "mousemove", "--window", window, "--sync", str(x), str(y))

    def click(self, window, x, y, repeat=1, modifier=None, button=1):
        self.move(window, x, y)
        if modifier:
            self.run("xdotool", "keydown", modifier)
        self.run("xdotool", "click", "--repeat", str(repeat), "--delay", "60", str(button))
        if modifier:
            self.run("xdotool", "keyup", modifier)

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "40", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "30", text)

    def screenshot(self, window):
        """The window's pixels as (width, height, rgb bytes)."""
        ppm = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=self.env(), capture_output=True,
                             timeout=TIMEOUT, check=True).stdout
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        return int(m.group(1)), int(m.group(2)), ppm[m.end():]


# ---------------------------------------------------------------- label files

def read_label(path):
    """The records of a label file: the page block, then one dict per object."""
    text = open(path, "rb").read().decode("gbk", errors="replace")  # pictures are raw bytes
    records = [{}]
    for line in text.split("\r\n"):
        if "=" not in line:
            continue
        name, value = line.split("=", 1)
        if name == "UnitName":
            records.append({"UnitName": value})
        elif name != "UnitEnd":
            records[-1][name] = value
    return records[0], records[1:]


def objects_of(path, kind):
    return [r for r in read_label(path)[1] if r["UnitName"] == kind]


def pdf_whole(pdf):
    """The PDF file is there and written to its end (its last line is the end-of-file mark)."""
    try:
        with open(pdf, "rb") as f:
            f.seek(max(0, os.path.getsize(pdf) - 64))
            return f.read().rstrip().endswith(b"%%EOF")
    except OSError:
        return False


def decode_pdf(pdf, folder):
    """Every barcode zbarimg reads on the PDF's pages at 300 dpi."""
    prefix = os.path.join(folder, "page")
    subprocess.run(["pdftoppm", "-r", "300", "-png", pdf, prefix], check=True, timeout=120)
    pages = sorted(f for f in os.listdir(folder) if f.startswith("page") and f.endswith(".png"))
    check(pages, "the PDF has no pages")
    codes = []
    for page in pages:
        p = subprocess.run(["zbarimg", "--quiet", "--raw", os.path.join(folder, page)], capture_output=True,
                           timeout=120)
        codes += p.stdout.decode().split()
    return codes


def decode_labels(pdf, folder, page):
    """The barcodes zbarimg reads in each label of the PDF's first sheet at 300 dpi, label by
    label (a whole page of equal symbols reads as one), row by row; page: the label file's page block."""
    dpi = 300
    prefix = os.path.join(folder, "sheet")
    subprocess.run(["pdftoppm", "-r", str(dpi), "-f", "1", "-l", "1", "-png", pdf, prefix], check=True, timeout=120)
    sheet = [os.path.join(folder, f) for f in os.listdir(folder) if f.startswith("sheet") and f.endswith(".png")][0]

    def mm(v):
        return int(round(v * dpi / 25.4))

    w, h = float(page["TagWidth"]), float(page["TagHeight"])
    codes = []
    for r in range(int(page["TagRows"])):
        for c in range(int(page["TagCols"])):
            left = float(page["TagLeft"]) + c * (w + float(page["TagColWidth"]))
            top = float(page["TagTop"]) + r * (h + float(page["TagRowHeight"]))
            crop = os.path.join(folder, "label.png")
            subprocess.run(["convert", sheet, "-crop", "%dx%d+%d+%d" % (mm(w), mm(h), mm(left), mm(top)), "+repage",
                            crop], check=True, timeout=120)
            p = subprocess.run(["zbarimg", "--quiet", "--raw", crop], capture_output=True, timeout=120)
            codes.append(p.stdout.decode().split())
    return codes


# ---------------------------------------------------------------- the program

class Quillo:
    def __init__(self, x, work, args, title=r"^Quillo\[", focus=True, cups_server=None):
        self.x = x
        self.prog = os.path.join(work, "prog")
        home = os.path.join(work, "home")
        for d in (self.prog, home):
            os.makedirs(d, exist_ok=True)
        env = x.env()
        env.update({
            "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "run"), "QT_QPA_PLATFORM": "xcb",
            # No print server unless one is given: the printer object writes PDF files.
            "CUPS_SERVER": cups_server or os.path.join(home, "no-cups.sock"), "LANG": "C.UTF-8",
        })
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.log = open(os.path.join(work, "quillo.log"), "wb")
        self.proc = subprocess.Popen([QUILLO] + args, cwd=self.prog, env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        self.window = x.wait_window(title)
        if focus:  # not while a message box of the start holds the keyboard
            x.focus(self.window)
        self.paper = None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()

    def path(self, name):
        return os.path.join(self.prog, name)

    def title(self):
        return self.x.title(self.window)

    def click(self, at, **kw):
        self.x.click(self.window, at[0], at[1], **kw)

    def paper_origin(self):
        """The paper's top-left pixel in the window: just inside the surface's black frame,
        read once the window has the screen's width and the paper stands still (a window
        still narrow lays its tool bars out in more rows, the paper lower)."""
        if not self.paper:
            wait_until("the window at the screen's width", lambda: self.x.geometry(self.window)[2] == SCREEN[0])
            last = [None]

            def settled():
                found = self.find_paper()
                same = found is not None and found == last[0]
                last[0] = found
                return found if same else None

            self.paper = wait_until("the paper on the screen", settled)
        return self.paper

    def find_paper(self):
        w, h, rgb = self.x.screenshot(self.window)

        def black(px, py):
            i = (py * w + px) * 3
            return rgb[i] < 40 and rgb[i + 1] < 40 and rgb[i + 2] < 40

        for py in range(100, min(h - 30, 400)):
            for px in range(100, min(w - 30, 500)):
                if black(px, py) and all(black(px + k, py) for k in range(30)) and \
                        all(black(px, py + k) for k in range(30)):
                    return px + 1, py + 1
        return None

    def highlights(self, box=None):
        """The places of the window in the grid's highlight colour (the current cell,
        selected text), in box (left, top, right, bottom; None: the data panel's side)."""
        w, h, rgb = self.x.screenshot(self.window)
        left, top, right, bottom = (a if a is not None else d for a, d in
                                    zip(box or (None,) * 4, (w // 2, 100, w - 1, h - 1)))
        for py in range(max(0, top), min(h, bottom + 1)):
            for px in range(max(0, left), min(w, right + 1)):
                i = (py * w + px) * 3
                r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
                if b > 150 and r < 100 and 100 <= g <= 180:
                    yield px, py

    def highlighted_in(self, box):
        return sum(1 for _ in self.highlights(box))

    def current_cell(self, bottom=None):
        """The grid's current cell (highlighted) as left, top, right, bottom in the window
        (looked for above bottom, when given)."""
        box = None
        for px, py in self.highlights((None, None, None, bottom)):
            box = (px, py, px, py) if box is None else (min(box[0], px), min(box[1], py),
                                                        max(box[2], px), max(box[3], py))
        return box

    def find_grid_cell(self):
        """The second record's first cell in the data panel: one row (20 pixels) below the
        current cell, which the grid shows highlighted on the first record."""
        box = self.current_cell(bottom=399)
        if box is None:
            return None
        return box[0] + 15, box[1] + 20 + 9

    def on_paper(self, px, py):
        ox, oy = self.paper_origin()
        return ox + px, oy + py

    def press_paper(self, px, py, **kw):
        self.click(self.on_paper(px, py), **kw)

    def shown_after(self, what, act, window=None):
        """Does act, then waits until the pixels of the window (the main one unless given)
        change: the program has handled the input (a selection's handles, a moved object)
        before the next comes."""
        window = window or self.window
        before = self.x.screenshot(window)[2]
        act()
        wait_until(what, lambda: self.x.screenshot(window)[2] != before)

    def select(self, px, py):
        """A click on an object of the paper, done once its handles show."""
        at = self.on_paper(px, py)
        self.x.move(self.window, *at)  # the pointer there before the picture that is compared
        self.shown_after("the object at (%d, %d) to show as selected" % (px, py), lambda: self.click(at))

    def dialog(self, title_regex, keys=()):
        window = self.x.wait_window(title_regex)
        self.x.focus(window)
        if keys:
            self.x.key(*keys)
        return window

    def answer(self, title_regex, *keys):
        """Waits for a dialog, answers it with keys and waits until it has gone."""
        window = self.dialog(title_regex, keys)
        self.x.wait_gone(window)
        self.x.focus(self.window)  # without a window manager the keyboard stays nowhere

    def taller_label(self, mm):
        """Page set-up (F5): a taller label, for room below the sample's objects."""
        self.x.key("F5")
        window = self.dialog("^页面设置$")
        self.x.click(window, *PAGE_HEIGHT_EDIT, repeat=3)
        self.x.key("ctrl+a")
        self.x.type(str(mm))
        self.x.key("Return")  # Enter in a millimetre field confirms the dialog
        self.x.wait_gone(window)
        self.paper = None

    def place(self, tool, px, py):
        self.click(tool)
        self.press_paper(px, py)

    def add_text(self, px, py, caption):
        self.place(TEXT_TOOL, px, py)
        self.set_caption(caption)

    def set_caption(self, text):
        self.x.key("F9")  # into the caption edit
        self.x.key("ctrl+a")
        self.x.type(text)
        self.x.key("Return")

    def save_and_read(self, name):
        path = self.path(name)
        before = os.stat(path).st_mtime_ns if os.path.exists(path) else None
        self.x.key("F4")
        wait_until(name + " to be written",
                   lambda: os.path.exists(path) and os.stat(path).st_mtime_ns != before)
        return path

    def print_to_pdf(self, name):
        """Prints one sheet through the print dialog into a PDF file of the program folder."""
        pdf = self.path(name)
        self.x.key("F6")
        self.x.click(self.dialog("^打印设置$"), *PRINT_OK)
        self.dialog(r"^打印到文件 \(PDF\)$")
        self.x.key("ctrl+a")
        self.x.type(pdf)
        self.x.key("Return")
        self.answer("^提示$", "Return")  # told where the output went
        wait_until("the PDF", lambda: pdf_whole(pdf))
        return pdf

    def edit_elsewhere(self):
        """An edit that touches none of the sample's objects: a text placed low on a taller label."""
        self.add_text(20, 300, "OTHER")

    def no_window(self, title_regex):
        """No such window came of the input sent so far (for something that must not happen):
        looked for once the program has answered later keys, its About box, which it handles
        after all that came before (a message box it showed would take those keys)."""
        self.x.key("alt+h")
        self.x.key("a")
        wait_until("the About box (or /%s/)" % title_regex,
                   lambda: self.x.windows(ABOUT) or self.x.windows(title_regex))
        check(not self.x.windows(title_regex), "an unexpected window /%s/" % title_regex)
        about = self.x.windows(ABOUT)[-1]
        self.x.focus(about)
        self.x.key("Escape")
        self.x.wait_gone(about)
        self.x.focus(self.window)


# ---------------------------------------------------------------- scenarios

def card(x, work, taller=False, cups_server=None):
    """The program on the business card sample; taller: with room below its objects."""
    q = Quillo(x, work, ["businesscard.tag"], CARD_TITLE, cups_server=cups_server)
    if taller:
        try:
            q.taller_label(110)
        except BaseException:
            q.close()
            raise
    return q


def main_road(x, work):
    """Open a sample, place a text and an EAN-13, save, reopen, print to a PDF whose barcodes decode."""
    q = card(x, work)
    try:
        check(q.title() == "Quillo[businesscard.tag]", "title " + q.title())
        q.taller_label(110)
        q.add_text(20, 230, "E2E TEXT")
        q.place(BARCODE_TOOL, 20, 280)
        q.set_caption("4006381333931")
        path = q.save_and_read("businesscard.tag")
    finally:
        q.close()
    page, _ = read_label(path)
    check(page["TagHeight"] == "110", "TagHeight " + page["TagHeight"])
    check(any(t.get("Caption") == "E2E TEXT" for t in objects_of(path, "标签")), "the new text is not saved")
    check(any(b.get("CodeString") == "4006381333931" for b in objects_of(path, "条码")), "the EAN-13 is not saved")

    # Reopened and printed: no printer, so the program asks for the PDF file;
    # an existing file is replaced only when confirmed.
    q = card(x, work)
    try:
        old = q.path("old.pdf")
        open(old, "wb").write(b"keep me")
        pdf = q.path("printed.pdf")
        q.x.key("F6")
        q.x.click(q.dialog("^打印设置$"), *PRINT_OK)
        # Five rows of 110 mm labels do not fit the page: told first, printed anyway (是).
        q.dialog("^提示$", ("y",))
        chooser = q.dialog(r"^打印到文件 \(PDF\)$")
        q.x.key("ctrl+a")
        q.x.type(old)
        q.x.key("Return")
        wait_until("the question before replacing", lambda: len(x.windows(r"^打印到文件 \(PDF\)$")) >= 2)
        q.x.key("Escape")  # not replaced
        wait_until("the question to close", lambda: len(x.windows(r"^打印到文件 \(PDF\)$")) == 1)
        q.x.focus(chooser)
        q.x.key("ctrl+a")
        q.x.type(pdf)
        q.x.key("Return")
        q.answer("^提示$", "Return")  # told where the output went
        wait_until("the PDF", lambda: os.path.exists(pdf) and os.path.getsize(pdf) > 0)
    finally:
        q.close()
    check(open(old, "rb").read() == b"keep me", "an existing PDF was overwritten unasked")
    check(not os.path.exists(os.path.join(work, "home", "Quillo.pdf")), "a PDF was written into the home folder")
    codes = decode_pdf(pdf, work)
    check("4006381333931" in codes, "the new EAN-13 does not decode: %s" % codes)
    check(SAMPLE_BARCODE_CODE in codes, "the sample's barcode does not decode: %s" % codes)


def opens_full_size_with_the_label(x, work):
    """The window takes the screen and shows the command-line label before any click."""
    q = card(x, work)
    try:
        _, _, w, h = x.geometry(q.window)
        check(w == SCREEN[0], "window width %d" % w)
        check(h >= SCREEN[1] - 60, "window height %d" % h)  # a title bar at most
        # The label drawn on the paper: the sample's teal company name.
        ox, oy = q.paper_origin()
        sw, sh, rgb = x.screenshot(q.window)
        teal = 0
        for py in range(oy + 10, oy + 60):
            for px in range(ox + 70, ox + 260):
                i = (py * sw + px) * 3
                r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
                teal += g > r + 40 and b > r + 40
        check(teal > 100, "the label is not shown")
    finally:
        q.close()


def shift_click_adds(x, work):
    """A click with Shift held adds to the selection; Delete then removes both."""
    q = card(x, work, taller=True)
    try:
        q.add_text(20, 230, "FIRST")
        q.add_text(200, 230, "SECOND")
        q.press_paper(30, 240)
        q.press_paper(210, 240, modifier="shift")
        q.x.key("Delete")
        path = q.save_and_read("businesscard.tag")
    finally:
        q.close()
    captions = [t.get("Caption") for t in objects_of(path, "标签")]
    check("FIRST" not in captions and "SECOND" not in captions, "not both deleted: %s" % captions)
    check(len(objects_of(path, "条码")) == 1, "the sample's barcode went too")


def window_shortcuts_pass_the_surface(x, work):
    """After a click on the surface Ctrl+Alt+C asks the resolution, Ctrl+Alt+X asks to close."""
    q = card(x, work)
    try:
        q.press_paper(*SAMPLE_BARCODE_AT)
        q.x.key("ctrl+alt+c")
        dpi = q.dialog("^位图解析度设置$")
        q.x.click(dpi, *DPI_CANCEL)
        x.wait_gone(dpi)
        q.x.focus(q.window)
        q.x.key("Right")  # an edit, so that closing asks
        q.x.key("ctrl+alt+x")
        q.answer("^提示$", "Escape")  # cancelled: the program stays
        check(q.proc.poll() is None, "the program ended")
        path = q.save_and_read("businesscard.tag")
    finally:
        q.close()
    check(len(objects_of(path, "条码")) == 1, "the barcode was cut")


def font_size_typed(x, work):
    """A size typed digit by digit applies as the whole number."""
    q = card(x, work, taller=True)
    try:
        q.add_text(20, 230, "SIZED")
        q.click(FONT_SIZE_BOX, repeat=3)
        q.x.key("ctrl+a")
        q.x.type("18")
        q.x.key("Return")
        path = q.save_and_read("businesscard.tag")
    finally:
        q.close()
    sized = [t for t in objects_of(path, "标签") if t.get("Caption") == "SIZED"]
    check(len(sized) == 1 and sized[0].get("FontSize") == "18", "font size %s" % sized)


def rejected_barcode_text(x, work):
    """Each rejected code is told once in a box captioned 提示."""
    q = card(x, work, taller=True)
    try:
        q.place(BARCODE_TOOL, 20, 280)
        for text in ("ABC123", "12345", "4006381333932"):
            q.set_caption(text)
            q.answer("^提示$", "Return")
        q.press_paper(300, 380)  # leaving the edit with the same text: no second message
        q.no_window("^提示$")
    finally:
        q.close()


def failed_save_as(x, work):
    """A Save As that fails keeps the file name; the next Save writes the old file."""
    q = card(x, work)
    try:
        if os.geteuid() != 0:
            locked = q.path("locked")
            os.makedirs(locked)
            os.chmod(locked, 0o555)
            target = os.path.join(locked, "copy.tag")
        else:  # permissions do not stop root: a folder that is not there
            target = q.path("missing/copy.tag")
        q.taller_label(110)
        q.add_text(20, 230, "KEPT")
        q.x.key("alt+f")
        q.x.key("Down", "Down", "Down", "Return")  # 另存为...
        q.dialog(SAVE_AS)
        q.x.key("ctrl+a")
        q.x.type(target)
        q.x.key("Return")
        q.answer("^提示$", "Return")
        check(q.title() == "Quillo[businesscard.tag]", "title became " + q.title())
        path = q.save_and_read("businesscard.tag")
    finally:
        q.close()
    check(not os.path.exists(target), "written at the failed target")
    check(any(t.get("Caption") == "KEPT" for t in objects_of(path, "标签")), "the next Save wrote elsewhere")


def not_a_label_file(x, work):
    """Random bytes are refused with a message; the label and its name stay."""
    os.makedirs(os.path.join(work, "prog"), exist_ok=True)
    noise = os.path.join(work, "prog", "noise.tag")
    data = bytes((i * 73 + 41) % 256 for i in range(3000))
    open(noise, "wb").write(data)
    q = Quillo(x, work, ["noise.tag"], r"^Quillo\[未命名\]$", focus=False)
    try:
        q.answer("^提示$", "Return")
        check(q.title() == "Quillo[未命名]", "title became " + q.title())
        q.place(TEXT_TOOL, 20, 20)
        q.x.key("F4")  # no file name: Save asks for one
        q.answer(SAVE_AS, "Escape")
    finally:
        q.close()
    check(open(noise, "rb").read() == data, "the refused file was changed")


def sample_box(kind, code=None):
    """The box of a sample object of the business card, as its file has it."""
    for r in read_label(os.path.join(SAMPLES, "businesscard.tag"))[1]:
        if r["UnitName"] == kind and (code is None or r.get("CodeString") == code):
            return tuple(r[k] for k in ("Left", "Top", "Right", "Bottom"))
    raise Failure("no %s in the sample" % kind)


def box_of(record):
    return tuple(record[k] for k in ("Left", "Top", "Right", "Bottom"))


def stays_as_in_the_sample(path, kind, fault):
    """The saved file holds the sample's one object of the kind, in the sample's box."""
    found = [box_of(r) for r in objects_of(path, kind)]
    check(found == [sample_box(kind)], "%s: %s, the sample's %s" % (fault, found, sample_box(kind)))


def refused_code_keeps_the_old(x, work):
    """A refused barcode text is only told; the EAN-8 keeps its code in the file and on paper."""
    q = card(x, work)
    try:
        q.press_paper(*SAMPLE_BARCODE_AT)
        q.set_caption("ABC123")
        q.answer("^提示$", "Return")
        q.press_paper(SAMPLE_BARCODE_AT[0] + 2, SAMPLE_BARCODE_AT[1])  # (xdotool waits long for a move to where the pointer is)
        q.x.key("Right")  # any other edit, so that Save writes
        path = q.save_and_read("businesscard.tag")
        pdf = q.print_to_pdf("refused.pdf")
    finally:
        q.close()
    codes = [b.get("CodeString") for b in objects_of(path, "条码")]
    check(codes == [SAMPLE_BARCODE_CODE], "barcodes saved: %s" % codes)
    decoded = decode_labels(pdf, work, read_label(path)[0])
    check(decoded == [[SAMPLE_BARCODE_CODE]] * 10, "the old code does not decode in every label: %s" % decoded)


def first_delete_is_undone(x, work):
    """Delete as the first change after opening, then Ctrl+Z: the object is back."""
    q = card(x, work)
    try:
        q.select(*SAMPLE_BARCODE_AT)
        q.shown_after("the barcode to go", lambda: q.x.key("Delete"))
        q.shown_after("the barcode to come back", lambda: q.x.key("ctrl+z"))
        path = q.save_and_read("businesscard.tag")
    finally:
        q.close()
    stays_as_in_the_sample(path, "条码", "the barcode is not back")


def context_menu_ends_the_drag(x, work):
    """A right click on the selection, Escape, a click elsewhere moves nothing;
    a right click on an unselected object offers 剪切 for it."""
    q = card(x, work, taller=True)
    try:
        q.press_paper(*SAMPLE_BARCODE_AT)  # selected
        # Held as a hand holds it: the menu opens on the press and takes the release.
        bx, by = q.on_paper(SAMPLE_BARCODE_AT[0] + 2, SAMPLE_BARCODE_AT[1])
        x.move(q.window, bx, by)
        x.run("xdotool", "mousedown", "3")
        menu = x.wait_menu()  # open on the press; the release goes to it
        x.run("xdotool", "mouseup", "3")
        q.x.key("Escape")
        x.wait_menu_gone(menu)
        for k in range(5):  # the pointer on its way over the paper
            ox, oy = q.on_paper(EMPTY_PAPER_AT[0] - 30 + 6 * k, EMPTY_PAPER_AT[1] - 20 + 4 * k)
            x.move(q.window, ox, oy)
        q.press_paper(*EMPTY_PAPER_AT)
        q.edit_elsewhere()
        stays_as_in_the_sample(q.save_and_read("businesscard.tag"), "条码", "the barcode moved")
        q.press_paper(*SAMPLE_PICTURE_AT, button=3)  # not selected before: the menu is for it
        menu = x.wait_menu()
        q.x.key("Down", "Return")
        x.wait_menu_gone(menu)  # 撤消 and 重做 are grey after the save: the first item reached is 剪切
        path = q.save_and_read("businesscard.tag")
    finally:
        q.close()
    check(not objects_of(path, "位图"), "the picture was not cut from its menu")


def dialog_ends_the_drag(x, work):
    """A double click on the picture opens 打开; cancelled or not, a click elsewhere moves nothing."""
    q = card(x, work, taller=True)
    try:
        q.press_paper(*SAMPLE_PICTURE_AT)
        q.press_paper(SAMPLE_PICTURE_AT[0] + 2, SAMPLE_PICTURE_AT[1], repeat=2)
        q.answer("^打开$", "Escape")
        q.press_paper(*EMPTY_PAPER_AT)
        q.edit_elsewhere()
        path = q.save_and_read("businesscard.tag")
    finally:
        q.close()
    stays_as_in_the_sample(path, "位图", "the picture moved")


def label_clipped_to_its_own(x, work):
    """A line just below label 1 (hidden on the surface) prints nothing into label 2."""
    q = card(x, work)
    try:
        q.place(HLINE_TOOL, 200, 182)  # its box 182..232, the line at 207: past the 204 pixel label
        path = q.save_and_read("businesscard.tag")
        pdf = q.print_to_pdf("clipped.pdf")
    finally:
        q.close()
    lines = [r for r in objects_of(path, "形状") if r.get("Top") == "182"]
    check(len(lines) == 1, "the line is not saved")
    page, _ = read_label(path)
    dpi = 300
    subprocess.run(["pdftoppm", "-r", str(dpi), "-f", "1", "-l", "1", "-png", pdf, os.path.join(work, "clip")],
                   check=True, timeout=120)
    png = [f for f in os.listdir(work) if f.startswith("clip") and f.endswith(".png")][0]
    ppm = subprocess.run(["convert", os.path.join(work, png), "-depth", "8", "ppm:-"], capture_output=True,
                         check=True, timeout=120).stdout
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    w, rgb = int(m.group(1)), ppm[m.end():]

    def mm(v):
        return int(float(v) * dpi / 25.4)

    def px(v):  # screen pixels of the label to page pixels
        return int(v * dpi / 96)

    # The top strip of label 2 (row 2, first column), under the line's extent:
    # the sample has nothing there, so any dark pixel came from label 1.
    left = mm(page["TagLeft"])
    top2 = mm(float(page["TagTop"]) + float(page["TagHeight"]))
    dark = 0
    for py in range(top2 + 2, top2 + px(12)):
        for qx in range(left + px(195), left + px(255)):
            i = (py * w + qx) * 3
            dark += rgb[i] < 128 and rgb[i + 1] < 128 and rgb[i + 2] < 128
    check(dark == 0, "%d dark pixels of label 1 inside label 2" % dark)
    decoded = decode_labels(pdf, work, page)
    check(decoded == [[SAMPLE_BARCODE_CODE]] * 10, "the sheet is not the sample's: %s" % decoded)


def sheet_past_the_page_is_told(x, work):
    """The work card across A4: the page set-up shows the warning, printing asks first."""
    path = os.path.join(work, "prog", "workcard.tag")
    data = open(path, "rb").read()
    check(b"PrintOrient=0" in data, "the sample is not upright")
    open(os.path.join(work, "prog", "across.tag"), "wb").write(data.replace(b"PrintOrient=0", b"PrintOrient=1"))
    for name, across in (("workcard.tag", False), ("across.tag", True)):
        q = Quillo(x, work, [name], r"^Quillo\[%s\]$" % re.escape(name))
        try:
            q.x.key("F5")
            dialog = q.dialog("^页面设置$")
            # Painted once a key it handles shows: Tab moves the focus (the warning stays).
            q.shown_after("the page set-up to take Tab", lambda: q.x.key("Tab"), dialog)
            dw, dh, rgb = x.screenshot(dialog)
            red = 0
            for i in range(0, len(rgb) - 2, 3):
                red += rgb[i] > 150 and rgb[i + 1] < 60 and rgb[i + 2] < 60
            q.x.click(dialog, PAGE_CANCEL[0] - 2 * across, PAGE_CANCEL[1])  # never where the pointer is
            x.wait_gone(dialog)
            q.x.focus(q.window)
            check((red > 20) == across, "%s: %d red pixels of a warning in the page set-up" % (name, red))
            if across:
                q.x.key("F6")
                q.x.click(q.dialog("^打印设置$"), *PRINT_OK)
                q.dialog("^提示$", ("n",))  # 否: back to the page set-up
                dialog = q.dialog("^页面设置$")
                q.x.click(dialog, PAGE_CANCEL[0] + 2, PAGE_CANCEL[1])
                x.wait_gone(dialog)
                check(not x.windows(r"^打印到文件 \(PDF\)$"), "printing went on after the warning")
                check(not any(f.endswith(".pdf") for f in os.listdir(q.prog)), "a PDF was written")
        finally:
            q.close()


def grid_edit_is_asked_on_close(x, work):
    """An edit confirmed with Enter in the data panel is asked about on Ctrl+Alt+X and posted."""
    shutil.copytree(os.path.join(SAMPLES, "data"), os.path.join(work, "prog", "data"))
    table = os.path.join(work, "prog", "data", "members.dbf")
    q = Quillo(x, work, ["membercard.tag"], r"^Quillo\[membercard\.tag\]$")
    try:
        cell = wait_until("the data panel", q.find_grid_cell)
        current = q.current_cell(bottom=399)  # the first record's NAME, as find_grid_cell saw it
        below = (current[0], current[1] + 20, current[2], current[3] + 20)
        q.x.click(q.window, cell[0], cell[1], repeat=2)  # the second record's NAME: 王芳
        # The cell's editor shows its text selected: less of the cell is highlighted
        # than when it was the current cell only (all of it), but some.
        area = (below[2] - below[0] + 1) * (below[3] - below[1] + 1)
        wait_until("the cell's editor", lambda: 0 < q.highlighted_in(below) < 0.7 * area)
        q.x.key("ctrl+a")
        q.x.type("FANGX")
        q.x.key("Return")
        q.x.key("ctrl+alt+x")
        q.dialog("^提示$", ("y",))  # keep the edit
        wait_until("the program to end", lambda: q.proc.poll() is not None)
    finally:
        q.close()
    check(b"FANGX" in open(table, "rb").read(), "the edit is not in members.dbf")


def key_table_with_extra_modifiers(x, work):
    """Ctrl+arrow and Alt+arrow move the selection, Ctrl+Shift+C/V copy and paste."""
    q = card(x, work)
    try:
        q.select(*SAMPLE_BARCODE_AT)
        q.shown_after("the barcode to move", lambda: q.x.key("ctrl+Right", "ctrl+Right", "alt+Down"))
        q.x.key("ctrl+shift+c", "ctrl+shift+v")
        path = q.save_and_read("businesscard.tag")
    finally:
        q.close()
    bars = objects_of(path, "条码")
    l, t, r, b = (int(v) for v in sample_box("条码"))
    check(len(bars) == 2, "no copy pasted: %d barcodes" % len(bars))
    check(box_of(bars[0]) == tuple(str(v) for v in (l + 2, t + 1, r + 2, b + 1)), "moved to %s" % (box_of(bars[0]),))


SCENARIOS = [
    ("main road", main_road),
    ("opens full size with the label (8)", opens_full_size_with_the_label),
    ("shift+click adds to the selection (1)", shift_click_adds),
    ("window shortcuts pass the surface (2)", window_shortcuts_pass_the_surface),
    ("font size typed in full (3)", font_size_typed),
    ("rejected barcode text told once (4)", rejected_barcode_text),
    ("failed save as keeps the name (5)", failed_save_as),
    ("a file that is no label is refused (11)", not_a_label_file),
    ("a refused barcode text keeps the old code (16.1)", refused_code_keeps_the_old),
    ("the first Delete is undone (16.2)", first_delete_is_undone),
    ("a context menu ends the drag (16.3)", context_menu_ends_the_drag),
    ("a dialog from a press ends the drag (16.4)", dialog_ends_the_drag),
    ("each label clipped to its own (16.5)", label_clipped_to_its_own),
    ("a sheet past the page is told (16.6)", sheet_past_the_page_is_told),
    ("a grid edit is asked about on close (16.7)", grid_edit_is_asked_on_close),
    ("the key table with extra modifiers (16.8)", key_table_with_extra_modifiers),
]


def main():
    global QUILLO, SAMPLES
    QUILLO, samples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    SAMPLES = samples
    if not shutil.which("Xvfb"):
        print("SKIP: no X server can start here (Xvfb is not installed)")
        return 77
    missing = [t for t in ("xauth", "xdotool", "xwininfo", "xprop", "import", "pdftoppm", "zbarimg", "openbox")
               if not shutil.which(t)]
    if missing:
        print("FAIL: not installed (make deps): " + " ".join(missing))
        return 1
    failures = 0
    root = tempfile.mkdtemp(prefix="quillo-e2e-")
    try:
        for wm in (True, False):
            try:
                x = XServer(root, wm)
            except OSError as e:
                print("SKIP: no X server can start here (%s)" % e)
                return 77
            try:
                for name, scenario in SCENARIOS:
                    label = "%s, %s" % (name, "openbox" if wm else "no window manager")
                    work = tempfile.mkdtemp(dir=root)
                    os.makedirs(os.path.join(work, "prog"), exist_ok=True)
                    for f in os.listdir(samples):
                        if f.endswith(".tag"):
                            shutil.copy(os.path.join(samples, f), os.path.join(work, "prog", f))
                    start = time.monotonic()  # for the report only: no verdict reads it
                    try:
                        scenario(x, work)
                        print("ok   %s (%.1f s)" % (label, time.monotonic() - start), flush=True)
                    except (Failure, subprocess.SubprocessError) as e:
                        failures += 1
                        print("FAIL %s: %s" % (label, e), flush=True)
                        log = os.path.join(work, "quillo.log")
                        if os.path.exists(log):
                            sys.stdout.write(open(log, errors="replace").read()[-2000:])
            finally:
                x.close()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
