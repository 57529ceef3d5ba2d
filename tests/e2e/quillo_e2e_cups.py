#!/usr/bin/env python3
"""Printing on a real print server from the real Quillo binary, with the
harness of quillo_e2e.py (its own Xvfb, with openbox and without a window
manager, real input through XTest).

Each scenario runs a private cupsd of its own (configuration, spool and logs
in the scenario's folder, a free 127.0.0.1 port, stopped by its pid) with a
Zebra ZPL queue made from CUPS's sample driver and a backend that keeps what
the driver sends. The program prints through its print dialog; the ZPL
graphics are decoded into dots and read with zbarimg.

Usage: quillo_e2e_cups.py QUILLO_BINARY SAMPLES_FOLDER CUPS_TEST_FOLDER
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillo_e2e as e2e  # noqa: E402
from quillo_e2e import PRINT_OK, SAMPLE_BARCODE_CODE, card, check, wait_until  # noqa: E402

CUPS_FILES = None  # the folder of the test's own backend


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PrivateCups:
    """A cupsd of the scenario's own with one queue, zebra (ZPL, 203 dpi, 4 x 6 in), on the
    capture backend or another device (the unhappy backend: unhappy:/zebra?delay=S)."""

    def __init__(self, work, device="capture:/zebra"):
        self.device = device
        self.dir = os.path.join(work, "cups")
        self.port = free_port()
        self.server = "127.0.0.1:%d" % self.port
        self.proc = None
        d = self.dir
        for sub in ("root", "spool/tmp", "cache", "state", "logs", "bin/backend", "bin/filter", "jobs"):
            os.makedirs(os.path.join(d, sub), exist_ok=True)
        # The filters and the backend run as the server's own user: the folders open to it.
        for sub in (os.path.dirname(work), work, d, d + "/bin", d + "/bin/backend", d + "/bin/filter"):
            os.chmod(sub, 0o755)
        os.chmod(d + "/jobs", 0o1777)
        for sub in ("cgi-bin", "daemon", "driver", "monitor", "notifier"):
            os.symlink("/usr/lib/cups/" + sub, d + "/bin/" + sub)
        for f in os.listdir("/usr/lib/cups/filter"):
            os.symlink("/usr/lib/cups/filter/" + f, d + "/bin/filter/" + f)
        for backend in ("capture", "unhappy"):
            shutil.copy(os.path.join(CUPS_FILES, backend), d + "/bin/backend/" + backend)
            os.chmod(d + "/bin/backend/" + backend, 0o755)
        with open(d + "/cups-files.conf", "w") as f:
            f.write("ServerRoot %s/root\nServerBin %s/bin\nDataDir /usr/share/cups\nRequestRoot %s/spool\n"
                    "TempDir %s/spool/tmp\nCacheDir %s/cache\nStateDir %s/state\nAccessLog %s/logs/access_log\n"
                    "ErrorLog %s/logs/error_log\nPageLog %s/logs/page_log\nSandboxing Relaxed\n" % ((d,) * 9))
        with open(d + "/cupsd.conf", "w") as f:
            f.write("Listen %s\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                    "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                    "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n" % self.server)
        self.env = dict(os.environ, CUPS_SERVER=self.server)

    def client(self, *args):
        return subprocess.run(list(args), env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def start(self):
        self.proc = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", self.dir + "/cupsd.conf",
                                      "-s", self.dir + "/cups-files.conf"])
        # lpstat -r exits 0 either way: its words tell.
        wait_until("the private cupsd", lambda: "scheduler is running" in self.output("lpstat", "-r"))
        if self.client("lpstat", "-p", "zebra") != 0:
            check(self.client("lpadmin", "-p", "zebra", "-E", "-v", self.device, "-m",
                              "drv:///sample.drv/zebra.ppd", "-o", "PageSize=w288h432") == 0, "lpadmin zebra")
            check(self.client("lpadmin", "-d", "zebra") == 0, "lpadmin -d zebra")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def output(self, *args):
        return subprocess.run(list(args), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL).stdout.decode()

    def job_state(self, job_id):
        """The job's state as any IPP client reads it (ipptool), e.g. "canceled"."""
        test = os.path.join(self.dir, "jobstate.test")
        with open(test, "w") as f:
            f.write("{\nOPERATION Get-Job-Attributes\nGROUP operation-attributes-tag\n"
                    "ATTR charset attributes-charset utf-8\nATTR naturalLanguage attributes-natural-language en\n"
                    "ATTR uri printer-uri $uri\nATTR integer job-id %d\nATTR name requesting-user-name root\n"
                    "DISPLAY job-state\n}\n" % job_id)
        out = self.output("ipptool", "-t", "ipp://%s/printers/zebra" % self.server, test)
        at = out.find("job-state (enum) = ")
        return out[at + 19:].split()[0] if at >= 0 else None

    def job(self):
        """The first job the backend kept: (title, data)."""
        jobs = self.dir + "/jobs"
        found = sorted(f for f in os.listdir(jobs) if f.endswith(".data"))
        if not found:
            return None
        base = os.path.join(jobs, found[0][:-5])
        return open(base + ".title").read(), open(base + ".data", "rb").read()


def zpl_pages(data):
    """The ~DG graphics of a ZPL stream as pages of rows of 0/1 dots."""
    text = data.decode("latin-1")
    pages = []
    at = text.find("~DG")
    while at >= 0:
        head = text[at:].split(",", 3)
        total, bpr = int(head[1]), int(head[2])
        rows, prev, row, repeat = [], "0" * (2 * bpr), "", 0
        for c in head[3]:
            if c in "^~" or len(rows) == total // bpr:
                break
            if "G" <= c <= "Y":
                repeat += ord(c) - ord("G") + 1
            elif "g" <= c <= "z":
                repeat += (ord(c) - ord("g") + 1) * 20
            elif c == ",":
                row += "0" * (2 * bpr - len(row))
            elif c == "!":
                row += "F" * (2 * bpr - len(row))
            elif c == ":":
                row = prev
            elif c in "0123456789ABCDEF":
                row += c * (repeat or 1)
                repeat = 0
            if len(row) >= 2 * bpr:
                rows.append(row[:2 * bpr])
                prev, row = rows[-1], ""
        pages.append([bin(int(r, 16))[2:].zfill(8 * bpr) for r in rows])
        at = text.find("~DG", at + 3)
    return pages


def codes_of(page, work):
    pbm = os.path.join(work, "page.pbm")
    with open(pbm, "w") as f:
        f.write("P1\n%d %d\n" % (len(page[0]), len(page)))
        f.write("\n".join(" ".join(r) for r in page))
    out = subprocess.run(["zbarimg", "-q", "--raw", pbm], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return out.stdout.decode().split()


def print_and_read(q, cups, work):
    """F6, 确 定 in 打印设置, 是 to the sheet that reaches past the 4 x 6 in label; the job read back."""
    q.x.key("F6")
    q.x.click(q.dialog("^打印设置$"), *PRINT_OK)
    q.answer("^提示$", "y")  # the business card's sheet of 5 x 2 is taller than the label
    job = wait_until("the job at the printer", cups.job)
    check(not q.x.windows(r"^打印到文件 \(PDF\)$"), "a PDF file was asked for")
    title, data = job
    check(title == "businesscard.tag", "the job's title: %r" % title)
    pages = zpl_pages(data)
    check(len(pages) == 1, "%d pages" % len(pages))
    check(len(pages[0][0]) == 816 and len(pages[0]) == 1218, "not a 4 x 6 in page at 203 dpi: %d x %d" %
          (len(pages[0][0]), len(pages[0])))
    codes = codes_of(pages[0], work)
    check(SAMPLE_BARCODE_CODE in codes, "the card's barcode does not read: %s" % codes)


def prints_through_the_dialog(x, work):
    """The print dialog prints on the server's Zebra queue: a 4 x 6 in job at 203 dpi, titled by the label."""
    cups = PrivateCups(work)
    cups.start()
    try:
        q = card(x, work, cups_server=cups.server)
        try:
            print_and_read(q, cups, work)
        finally:
            q.close()
    finally:
        cups.stop()


def server_started_after_the_program(x, work):
    """The server is down when the program starts and up before it prints: the job goes to the queue."""
    cups = PrivateCups(work)
    try:
        q = card(x, work, cups_server=cups.server)
        try:
            cups.start()
            print_and_read(q, cups, work)
        finally:
            q.close()
    finally:
        cups.stop()


def status_follows_a_long_job(x, work):
    """200 labels (20 sheets of 10 cards) on a slow queue: the print command returns while the job
    prints; the main window answers (a click on the surface selects the barcode, deleted and saved
    before the job ends), the print status shows the pages done, and its 取消打印 cancels the job
    in CUPS."""
    cups = PrivateCups(work, device="unhappy:/zebra?delay=1.5")
    cups.start()
    try:
        q = card(x, work, cups_server=cups.server)
        try:
            q.x.key("F6")
            dialog = q.dialog("^打印设置$")
            q.x.click(dialog, 120, 25, repeat=3)  # 打印页数
            q.x.key("ctrl+a")
            q.x.type("20")
            q.x.click(dialog, *PRINT_OK)
            q.answer("^提示$", "y")  # the sheet of 5 x 2 cards is taller than the label
            status = q.x.wait_window("^打印状态")
            wait_until("pages done in the status",
                       lambda: re.search(r"已交出 [1-9]\d* / 20 张", q.x.title(status)), timeout=120)
            check(cups.output("lpstat", "-o", "zebra").strip(), "the job ended before the window was used")
            job_id = int(re.search(r"作业 (\d+)", q.x.title(status)).group(1))
            q.x.focus(q.window)
            q.select(*e2e.SAMPLE_BARCODE_AT)  # the card's barcode, once its handles show
            q.x.key("Delete")
            path = q.save_and_read("businesscard.tag")
            check(not e2e.objects_of(path, "条码"), "the barcode was not selected and deleted")
            check(cups.output("lpstat", "-o", "zebra").strip(), "the job ended before the window answered")
            q.x.focus(status)
            q.x.key("space")  # 取消打印, the newest job's button has the keyboard
            wait_until("the job cancelled in CUPS", lambda: cups.job_state(job_id) == "canceled", timeout=30)
            wait_until("the status to tell it", lambda: not re.search(r"作业 \d+", q.x.title(status)))
        finally:
            q.close()
    finally:
        cups.stop()


SCENARIOS = [
    ("printing through the dialog on the Zebra queue", prints_through_the_dialog),
    ("a print server started after the program", server_started_after_the_program),
    ("the print status follows a long job while the window is used", status_follows_a_long_job),
]


if __name__ == "__main__":
    if not os.path.exists("/usr/sbin/cupsd") or not os.path.exists("/usr/share/cups/drv/sample.drv"):
        print("SKIP: no cupsd or CUPS sample drivers here")
        sys.exit(77)
    CUPS_FILES = os.path.abspath(sys.argv.pop(3))
    e2e.SCENARIOS = SCENARIOS
    sys.exit(e2e.main())
