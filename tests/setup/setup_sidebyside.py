"""Two installations of one user side by side, driven as a user would on the
X server setup_e2e.py started: Setup answered through real input, the
programs started the way the desktop starts them (`gio launch` of the menu
items, `gio open` and `xdg-open` of a label file), judged by the files each
program holds open and writes, the PDF it prints (read by zbarimg), the
desktop's own tools (xdg-mime, desktop-file-validate) and full listings of the
home folder before and after.
"""

import ctypes
import ctypes.util
import os
import re
import struct
import subprocess
import tempfile

from quillo_e2e import PRINT_OK, Failure, check, decode_pdf, pdf_whole, wait_until

OPTIONS_OK = (152 + 44, 256 + 14)  # the options dialog's 确 定
FIELDS = {"dir": (20, 42, 226), "group": (20, 112, 318), "item": (20, 182, 318)}  # the edits' left, top, width
EDITS = {"dir": (20 + 100, 42 + 10), "group": (20 + 150, 112 + 10), "item": (20 + 150, 182 + 10)}
REMOVA_OK = (296 + 44, 180 + 14)
REMOVA_CLOSE = (400 + 44, 180 + 14)
HELP_CLOSE = (121 + 20, 1 + 20)  # the help window's 关闭
MEMBERS = 6  # records of the sample member table, one card each

# What the suite keeps after every installation is removed: the registry store
# (the engine configuration and the file type's keys), the file type's MIME
# package and database, and the engine's configuration file.
KEPT = (".config/quillo/registry-", ".config/quillo/registry.lock", ".local/share/mime/",
        ".local/share/quillo/BDE/IDAPI.CFG",
        # Not the installation's: Qt's file dialog remembers its folder when the user prints to a file.
        ".config/QtProject.conf")


def listing(home):
    """Every path below the home folder (folders end in "/")."""
    out = set()
    for folder, dirs, files in os.walk(home):
        rel = os.path.relpath(folder, home)
        for d in dirs:
            out.add(os.path.normpath(os.path.join(rel, d)) + "/")
        for f in files:
            out.add(os.path.normpath(os.path.join(rel, f)))
    return out


def kept(path):
    if any(path.startswith(k) for k in KEPT):
        return True
    # A folder is kept when it holds something kept.
    return path.endswith("/") and any(k.startswith(path) for k in KEPT)


def desktop_entry(path):
    entry = {}
    for line in open(path, encoding="utf-8"):
        if "=" in line and not line.startswith("["):
            k, v = line.rstrip("\n").split("=", 1)
            entry.setdefault(k, v)
    return entry


class OpenWatch:
    """Notes which of some files are opened from now on (inotify's IN_OPEN)."""
    IN_OPEN, IN_NONBLOCK = 0x20, 0o4000

    def __init__(self, paths):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        check(self.fd >= 0, "inotify_init1: errno %d" % ctypes.get_errno())
        self.paths, self.opened = {}, set()
        for p in paths:
            if os.path.exists(p):
                self.paths[self.libc.inotify_add_watch(self.fd, os.fsencode(p), self.IN_OPEN)] = p

    def poll(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.opened
            at = 0
            while at + 16 <= len(data):
                wd, _mask, _cookie, length = struct.unpack_from("iIII", data, at)
                at += 16 + length
                if wd in self.paths:
                    self.opened.add(self.paths[wd])

    def close(self):
        os.close(self.fd)

class Sandbox:
    def __init__(self, x, args, root):
        self.x, self.args = x, args
        self.work = tempfile.mkdtemp(dir=root, prefix="sidebyside-")
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.medium = os.path.join(self.work, "medium")
        cmake, script, source, setup, quillo, remova, pak, mediumfiles = args[:8]
        subprocess.run([cmake, "-DOUT=" + self.medium, "-DSETUP=" + setup, "-DQUILLO=" + quillo,
                        "-DREMOVA=" + remova, "-DPAK=" + pak, "-DMEDIUMFILES=" + mediumfiles, "-DSOURCE=" + source,
                        "-P", script], check=True, stdout=subprocess.DEVNULL)
        env = x.env()
        h = self.home
        env.update({"HOME": h, "XDG_CONFIG_HOME": h + "/.config", "XDG_DATA_HOME": h + "/.local/share",
                    "XDG_DESKTOP_DIR": h + "/Desktop", "LANG": "C.UTF-8",
                    # The desktop tools' caches and sockets are not the suite's: kept out of the home folder.
                    "XDG_CACHE_HOME": self.work + "/cache", "XDG_RUNTIME_DIR": self.work + "/run",
                    # No print server: printing writes a PDF file.
                    "CUPS_SERVER": self.work + "/no-cups.sock"})
        for k in ("QT_QPA_PLATFORM", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                  "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "LD_PRELOAD"):
            env.pop(k, None)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        self.env = env
        self.log = open(os.path.join(self.work, "log"), "ab")
        self.procs = []

    def path(self, rel):
        return os.path.join(self.home, rel)

    def tool(self, *argv, check_rc=True):
        p = subprocess.run(list(argv), env=self.env, capture_output=True, timeout=60, cwd=self.home)
        if check_rc:
            check(p.returncode == 0, "%s failed (%d): %s" % (" ".join(argv), p.returncode,
                                                             p.stderr.decode(errors="replace")))
        return p.stdout.decode(errors="replace")

    def close(self):
        for p in self.procs:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        self.log.close()

    # ---- Setup
    def fill(self, dialog, field, text):
        self.x.click(dialog, *EDITS[field])
        self.x.key("ctrl+a", "Delete")
        # The field shows empty once the keys are handled, the modifier's release
        # among them: none holds for the first letter.
        wait_until("the %s field to empty" % field, lambda: self.blank(dialog, field))
        self.x.type(text)

    def blank(self, dialog, field):
        """No text in an edit of the options dialog (its caret, at the left, aside)."""
        left, top, width = FIELDS[field]
        w, _, rgb = self.x.screenshot(dialog)
        for py in range(top + 4, top + 18):
            for px in range(left + 8, left + width - 4):
                i = (py * w + px) * 3
                if rgb[i] + rgb[i + 1] + rgb[i + 2] < 450:
                    return False
        return True

    def setup(self, folder=None, group=None, item=None):
        p = subprocess.Popen([os.path.join(self.medium, "Setup")], cwd=self.home, env=self.env,
                             stdout=self.log, stderr=self.log)
        self.procs.append(p)
        options = self.x.wait_window("^输入选项$")
        self.x.focus(options)
        for field, text in (("dir", folder), ("group", group), ("item", item)):
            if text is not None:
                self.fill(options, field, text)
        self.x.focus(options)  # the keyboard on it: a window manager has made it the active one
        self.x.click(options, *OPTIONS_OK)
        self.x.wait_gone(options)
        welcome = self.x.wait_window("^zurura$", timeout=60)
        self.x.focus(welcome)
        self.x.key("Return")
        wait_until("Setup to end", lambda: p.poll() is not None, timeout=30)
        check(p.returncode == 0, "Setup ended with %s" % p.returncode)

    # ---- the installation's shell files
    def group_items(self):
        """The menu items of every group: {item file: its entry}."""
        apps = self.path(".local/share/applications")
        items = {}
        for d in sorted(os.listdir(apps)) if os.path.isdir(apps) else []:
            if d.startswith("quillo-") and os.path.isdir(os.path.join(apps, d)):
                for f in sorted(os.listdir(os.path.join(apps, d))):
                    items[os.path.join(apps, d, f)] = desktop_entry(os.path.join(apps, d, f))
        return items

    def item_of(self, folder, program, group=None):
        """The one menu item starting the installation's program (in the group named, if one is)."""
        exe = os.path.join(folder, program)
        found = [f for f, e in self.group_items().items() if exe in e.get("Exec", "") and
                 (group is None or os.path.basename(os.path.dirname(f)) == group)]
        check(len(found) == 1, "menu items starting %s: %s" % (exe, found))
        return found[0]

    # ---- the programs
    def held_open(self, pid):
        fds = "/proc/%d/fd" % pid
        out = set()
        for fd in os.listdir(fds) if os.path.isdir(fds) else []:
            try:
                out.add(os.readlink(os.path.join(fds, fd)))
            except OSError:
                pass
        return out

    def quillo_pids(self):
        out = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "Quillo"], capture_output=True, text=True)
        mine = []
        for pid in out.stdout.split():
            try:
                exe = os.readlink("/proc/%s/exe" % pid)
            except OSError:
                continue
            if exe.startswith(self.home + "/"):
                mine.append(int(pid))
        return mine

    def start(self, argv, title):
        """Starts a program as the desktop does and waits for its window and process."""
        before = set(self.quillo_pids())
        launcher = subprocess.Popen(argv, cwd=self.home, env=self.env, stdout=self.log, stderr=self.log)
        self.procs.append(launcher)
        try:
            window = self.x.wait_window(title, timeout=60)
        except Failure as e:
            self.log.flush()
            tail = open(os.path.join(self.work, "log"), "rb").read()[-600:].decode(errors="replace")
            raise Failure("%s: %s (%s)" % (" ".join(argv), e, tail))
        pid = wait_until("the program's process", lambda: (sorted(set(self.quillo_pids()) - before) or [None])[0])
        return window, pid

    def stop(self, window, pid):
        """Closes the program with its close command (it writes its settings as it ends)."""
        self.x.focus(window)
        self.x.key("ctrl+alt+x")
        wait_until("Quillo %d to end" % pid, lambda: not os.path.exists("/proc/%d" % pid), timeout=20)

    def check_installation_at_work(self, window, pid, folder, other, pdf=None, in_folder=True):
        """The program uses its installation's folder: its member table and,
        on F1, its help; printed, the member card shows every member.
        in_folder: the opener honours the launcher's working folder (Path=)."""
        table, help_file = os.path.join(folder, "员工登记表.mdb"), os.path.join(folder, "help.hlp")
        wait_until("%s's table to be open" % folder, lambda: table in self.held_open(pid))
        check(os.path.join(other, "员工登记表.mdb") not in self.held_open(pid), "the other installation's table is open")
        if in_folder:
            check(os.readlink("/proc/%d/cwd" % pid) == folder, "started in %s" % os.readlink("/proc/%d/cwd" % pid))
        # The help file is read whole and closed again, so its opening is
        # watched for rather than looked for among the open files.
        helps = OpenWatch([help_file, os.path.join(other, "help.hlp")])
        try:
            self.x.focus(window)
            self.x.key("F1")
            helpw = self.x.wait_window("^Ostran帮助$")
            wait_until("the installed help to be read", lambda: help_file in helps.poll())
            check(os.path.join(other, "help.hlp") not in helps.poll(), "the other installation's help was read")
        finally:
            helps.close()
        self.x.focus(helpw)
        self.x.click(helpw, *HELP_CLOSE)
        self.x.wait_gone(helpw)
        if pdf:
            self.x.focus(window)
            self.x.key("F6")
            self.x.click(self.x.wait_window("^打印设置$"), *PRINT_OK)
            self.x.focus(self.x.wait_window(r"^打印到文件 \(PDF\)$"))
            self.x.key("ctrl+a")
            self.x.type(pdf)
            self.x.key("Return")
            told = self.x.wait_window("^提示$")
            self.x.focus(told)
            self.x.key("Return")
            wait_until("the PDF", lambda: pdf_whole(pdf))
            pages = tempfile.mkdtemp(dir=self.work)
            codes = decode_pdf(pdf, pages)
            check(len(set(codes)) == MEMBERS, "the member card printed %d cards: %s" % (len(set(codes)), codes))
            return sorted(set(codes))
        return None

    def remove(self, folder, group=None):
        """Uninstalls from the installation's own menu item, as a user would."""
        item = self.item_of(folder, "Remova", group)
        remova = subprocess.Popen(["gio", "launch", item], cwd=self.home, env=self.env, stdout=self.log,
                                  stderr=self.log)
        self.procs.append(remova)
        window = self.x.wait_window("^Ostran软件卸载工具$", timeout=60)
        self.x.focus(window)
        self.x.click(window, *REMOVA_OK)
        try:
            wait_until("the uninstall list to go", lambda: not os.path.exists(os.path.join(folder, "Remova.ini")))
        except Exception:
            shown = [self.x.title(w) for w in self.x.windows(".")]
            raise Failure("Remova did not remove %s (windows: %s; left: %s)" % (folder, shown, sorted(os.listdir(folder))))
        self.x.click(window, *REMOVA_CLOSE)
        wait_until("%s to go" % folder, lambda: not os.path.exists(folder), timeout=30)


def autorepeat_off(x):
    """Typed answers must not repeat a key whose release a loaded machine
    delays: the server's auto-repeat goes off (what `xset r off` does)."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for f in (xlib.XAutoRepeatOff, xlib.XSync, xlib.XCloseDisplay):
        f.argtypes = [ctypes.c_void_p] + ([ctypes.c_int] if f is xlib.XSync else [])
    saved = os.environ.get("XAUTHORITY")
    os.environ["XAUTHORITY"] = x.env()["XAUTHORITY"]
    try:
        d = xlib.XOpenDisplay(x.display.encode())
        check(d, "cannot open the display " + x.display)
        xlib.XAutoRepeatOff(d)
        xlib.XSync(d, 0)
        xlib.XCloseDisplay(d)
    finally:
        if saved is None:
            os.environ.pop("XAUTHORITY")
        else:
            os.environ["XAUTHORITY"] = saved


def run(x, args, root):
    s = Sandbox(x, args, root)
    try:
        scenario(s)
    finally:
        s.close()


def scenario(s):
    autorepeat_off(s.x)
    before = listing(s.home)
    qa, qb = s.path("QA"), s.path("QB")

    # A and B with the same default names, side by side.
    s.setup(folder=qa)
    s.setup(folder=qb)
    for folder in (qa, qb):
        for program in ("Quillo", "Remova"):
            s.item_of(folder, program)  # each installation's own items, both there
    launcher = s.path("Desktop/Quillo.desktop")
    check(qb + "/Quillo" in desktop_entry(launcher)["Exec"], "the desktop launcher is not B's")
    for f in list(s.group_items()) + [launcher]:
        s.tool("desktop-file-validate", f)

    # Each installation's program, started from its own menu item, keeps to
    # its own folder: table, help, settings; its member card prints every member.
    cards = {}
    def stamp(path):
        return os.stat(path).st_mtime_ns if os.path.exists(path) else None

    for folder, other in ((qa, qb), (qb, qa)):
        others = stamp(os.path.join(other, "Quillo.ini"))
        item = s.item_of(folder, "Quillo")
        window, pid = s.start(["gio", "launch", item, os.path.join(folder, "会员证.tag")], r"^Quillo\[.*会员证\.tag\]$")
        cards[folder] = s.check_installation_at_work(window, pid, folder, other,
                                                     pdf=os.path.join(s.work, os.path.basename(folder) + ".pdf"))
        s.stop(window, pid)
        check(os.path.exists(os.path.join(folder, "Quillo.ini")), "no settings written in " + folder)
        check(stamp(os.path.join(other, "Quillo.ini")) == others, "settings written into " + other)
    check(cards[qa] == cards[qb], "the two installations' tables print differently: %s" % cards)

    # A removed from its own menu item: B's stays whole.
    s.remove(qa)
    check(os.path.isdir(qb), "B's folder went")
    for program in ("Quillo", "Remova"):
        s.item_of(qb, program)
    check(qb + "/Quillo" in desktop_entry(launcher)["Exec"], "B's desktop launcher went with A")
    label = os.path.join(qb, "会员证.tag")
    mime = s.tool("xdg-mime", "query", "filetype", label).strip()
    check(mime == "application/x-quillo-tag", "the label's type is %r" % mime)
    default = s.tool("xdg-mime", "query", "default", mime).strip()
    entry = s.path(".local/share/applications/" + default)
    check(default and os.path.exists(entry), "no default application for labels: %r" % default)
    check(qb + "/Quillo" in desktop_entry(entry)["Exec"], "labels open with %s" % desktop_entry(entry)["Exec"])
    s.tool("desktop-file-validate", entry)
    openers = [["gio", "open", label]]
    # xdg-utils' own opener (no desktop environment here) reads Exec itself and
    # cannot run a program path quoted where the desktop entry rules need no
    # quotes; such an Exec is written elsewhere, and this opener waits for it.
    program = re.match(r'"([^"]*)"', desktop_entry(entry)["Exec"])
    if program and not re.search(r"[\s\"'\\><~|&;$*?#()`]", program.group(1)):
        print("note: xdg-open left out, the label type's Exec quotes a plain path", flush=True)
    else:
        openers.append(["xdg-open", label])
    for opener in openers:
        window, pid = s.start(opener, r"^Quillo\[.*会员证\.tag\]$")
        # xdg-utils' opener runs Exec in its own folder: the program still keeps to its installation.
        s.check_installation_at_work(window, pid, qb, qa, in_folder=opener[0] != "xdg-open")
        s.stop(window, pid)
    check(not os.path.exists(s.path("Quillo.ini")), "a settings file appeared in the home folder")

    # B reinstalled under other names (the reinstall offers B's folder), then
    # removed. ASCII names: xdotool types other letters by remapping a key,
    # which a loaded machine's program may read after the remapping is undone.
    s.setup(group="Labels B", item="QuilloB")
    items = s.group_items()
    renamed = [f for f, e in items.items() if e.get("Name") == "QuilloB" and qb + "/Quillo" in e.get("Exec", "")]
    check(len(renamed) == 1, "no item QuilloB: %s" % [e.get("Name") for e in items.values()])
    check(os.path.exists(s.path("Desktop/QuilloB.desktop")), "no launcher QuilloB")
    # The earlier run's group and launcher stay until the removal, which takes both runs'.
    check(len([f for f in items if qb + "/Remova" in items[f].get("Exec", "")]) == 2, "B's earlier group went")
    s.remove(qb, group=os.path.basename(os.path.dirname(renamed[0])))

    after = listing(s.home)
    added = sorted(p for p in after - before if not kept(p))
    check(not added, "left in the home folder after removing both: %s" % added)
    check(not (before - after), "gone from the home folder: %s" % sorted(before - after))
