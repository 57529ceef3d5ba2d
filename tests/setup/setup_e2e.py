#!/usr/bin/env python3
"""Drives the real installer on a real X server, as a new user would.

The installation medium is made from this build by the script of `make medium`;
Setup is started from it on its own Xvfb (once with openbox, once without a
window manager) with HOME and the XDG folders in a temporary folder, and read
slowly (a preloaded library delays each read of the medium) so that its
unpack dialog stays up. Real input (xdotool) answers its windows. Judged: the
main window's EAN-13 picture, read by zbarimg from a screenshot; the unpack
dialog's text and its red bar growing, from screenshots taken while it works;
the installed files; and the installed Quillo, which must start and show its
window.

Then two installations side by side (setup_sidebyside.py): A and B with the
same default names, each one's member card printed from its own table by the
program its own menu item starts; A removed from its menu, after which B's
menu items, launcher, file type, help and tables still work from `gio open`
and `xdg-open`; B reinstalled under other names and removed, after which the
home folder holds nothing more than before but what the suite keeps.

Usage: setup_e2e.py CMAKE MEDIUM_SCRIPT SOURCE SETUP QUILLO REMOVA PAK MEDIUMFILES SLOWREAD_LIBRARY
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from quillo_e2e import Failure, XServer, check, wait_until  # noqa: E402
import setup_sidebyside  # noqa: E402

OPTIONS_OK = (152 + 44, 256 + 14)  # the options dialog's 确 定, client coordinates
UNPACK_SIZE = (498, 105)
LABEL_AREA = (36, 36, 300, 70)  # x0, y0, x1, y1 of the "preparing" text
BAR_ROW = 42 + 10  # a row through the bar's panel
BAR_X = (36, 36 + 425)


def make_medium(args, folder):
    cmake, script, source, setup, quillo, remova, pak, mediumfiles = args[:8]
    subprocess.run([cmake, "-DOUT=" + folder, "-DSETUP=" + setup, "-DQUILLO=" + quillo, "-DREMOVA=" + remova,
                    "-DPAK=" + pak, "-DMEDIUMFILES=" + mediumfiles, "-DSOURCE=" + source, "-P", script],
                   check=True, stdout=subprocess.DEVNULL)


def sandbox_env(x, home):
    env = x.env()
    env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_DATA_HOME": os.path.join(home, ".local/share"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                "XDG_DESKTOP_DIR": os.path.join(home, "Desktop"), "LANG": "C.UTF-8"})
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("SESSION_MANAGER", None)
    return env


def windows_of(x, pid):
    out = x.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", ".*", check=False)
    return out.split()


def window_of_size(x, pid, size):
    for w in windows_of(x, pid):
        try:
            if x.geometry(w)[2:] == size:
                return w
        except Failure:
            pass  # gone meanwhile
    return None


def pixel(shot, px, py):
    w, _, rgb = shot
    i = (py * w + px) * 3
    return rgb[i], rgb[i + 1], rgb[i + 2]


def read_barcode(x, window, folder):
    """The EAN-13 picture at the main window's top left (176 x 113), enlarged
    four times with a white margin and read by zbarimg."""
    w, _, rgb = x.screenshot(window)
    scale, margin, pw, ph = 4, 40, 176, 113
    out_w, out_h = pw * scale + 2 * margin, ph * scale + 2 * margin
    rows = []
    white_row = b"\xff" * (out_w * 3)
    for _ in range(margin):
        rows.append(white_row)
    for py in range(ph):
        line = bytearray(b"\xff" * (margin * 3))
        for px in range(pw):
            i = (py * w + px) * 3
            line += rgb[i:i + 3] * scale
        line += b"\xff" * (margin * 3)
        rows.extend([bytes(line)] * scale)
    for _ in range(margin):
        rows.append(white_row)
    ppm = os.path.join(folder, "picture.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (out_w, out_h) + b"".join(rows))
    out = subprocess.run(["zbarimg", "--quiet", "--raw", ppm], capture_output=True, text=True).stdout
    return out.split()


def install(x, args, root, window_manager):
    work = tempfile.mkdtemp(dir=root)
    medium = os.path.join(work, "medium")
    make_medium(args, medium)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "Desktop"))
    env = sandbox_env(x, home)
    env["LD_PRELOAD"] = args[8]
    env["SLOW_READ_US_PER_KB"] = "1500"  # about 4 s to check the medium, 4 s to unpack it
    log = open(os.path.join(work, "setup.log"), "wb")
    setup = subprocess.Popen([os.path.join(medium, "Setup")], cwd=home, env=env, stdout=log, stderr=log)
    quillo = None
    try:
        main = x.wait_window("^通用条码标签打印软件安装$")
        options = x.wait_window("^输入选项$")
        # The main window's barcode, whole and readable.
        codes = read_barcode(x, main, work)
        check("1234567890128" in codes, "the main window's EAN-13 does not decode: %s" % codes)

        # With the keyboard on the dialog a window manager has made it the
        # active one: its first click is the dialog's.
        x.focus(options)
        x.click(options, *OPTIONS_OK)
        x.wait_gone(options)
        dialog = wait_until("the unpack dialog", lambda: window_of_size(x, setup.pid, UNPACK_SIZE))
        text_seen, widths = False, []
        while True:
            try:
                shot = x.screenshot(dialog)
            except subprocess.SubprocessError:
                break  # closed
            if shot[0] != UNPACK_SIZE[0]:
                break
            red = sum(1 for px in range(*BAR_X) if pixel(shot, px, BAR_ROW)[0] > 200 and
                      pixel(shot, px, BAR_ROW)[1] < 60)
            if red:
                widths.append(red)
            else:
                x0, y0, x1, y1 = LABEL_AREA
                dark = sum(1 for py in range(y0, y1, 2) for px in range(x0, x1, 2) if sum(pixel(shot, px, py)) < 200)
                text_seen = text_seen or dark > 40
            if setup.poll() is not None or window_of_size(x, setup.pid, UNPACK_SIZE) is None:
                break
        check(text_seen, "the unpack dialog never showed its text")
        check(len(set(widths)) >= 2 and max(widths) > min(widths),
              "the unpack dialog's bar did not move: widths %s" % sorted(set(widths)))
        welcome = x.wait_window("^zurura$")
        x.focus(welcome)
        x.key("Return")
        wait_until("Setup to end", lambda: setup.poll() is not None, timeout=30)
        check(setup.returncode == 0, "Setup ended with %s" % setup.returncode)

        inst = os.path.join(home, "Quillo")
        for name in ("Quillo", "Remova", "Remova.ini", "Remova.sha256", "会员证.tag"):
            check(os.path.exists(os.path.join(inst, name)), "not installed: " + name)
        check(os.path.exists(os.path.join(home, "Desktop", "Quillo.desktop")), "no desktop launcher")

        # The installed Quillo starts on a label and shows its window.
        qenv = sandbox_env(x, home)
        quillo = subprocess.Popen([os.path.join(inst, "Quillo"), "会员证.tag"], cwd=inst, env=qenv,
                                  stdout=log, stderr=log)
        x.wait_window(r"^Quillo\[会员证\.tag\]$", timeout=60)
        check(quillo.poll() is None, "the installed Quillo ended")
    finally:
        for p in (quillo, setup):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        log.close()
    return work


def run_on(wm, args, root):
    """The installation on a server of its own; its failure message, or None."""
    x = XServer(root, wm)  # OSError: no server can start
    try:
        install(x, args, root, wm)
        setup_sidebyside.run(x, args, root)
        return None
    except (Failure, subprocess.SubprocessError) as e:
        return str(e)
    finally:
        x.close()


def main():
    args = [os.path.abspath(a) if os.path.exists(a) else a for a in sys.argv[1:]]
    if len(args) != 9:
        print(__doc__)
        return 2
    tools = ("Xvfb", "xauth", "xdotool", "xwininfo", "xprop", "import", "zbarimg", "openbox")
    absent = [t for t in tools if not shutil.which(t)]
    if "Xvfb" in absent:
        print("SKIP: no X server can start here (Xvfb is not installed)")
        return 77
    if absent:
        print("FAIL: not installed (make deps): " + " ".join(absent))
        return 1
    root = tempfile.mkdtemp(prefix="quillo-setup-e2e-")
    results = {}
    try:
        for wm, name in ((True, "openbox"), (False, "no window manager")):
            began = time.monotonic()  # for the report only: no verdict reads it
            try:
                results[name] = run_on(wm, args, root)
            except OSError as e:
                print("SKIP: no X server can start here (%s)" % e)
                return 77
            verdict = "ok  " if results[name] is None else "FAIL"
            print("%s install from a slow medium, then two side by side, %s (%.1f s)%s" % (
                verdict, name, time.monotonic() - began, "" if results[name] is None else ": " + results[name]),
                flush=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    failed = sum(1 for r in results.values() if r is not None)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
