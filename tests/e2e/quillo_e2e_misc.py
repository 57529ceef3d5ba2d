#!/usr/bin/env python3
"""More scenarios on the real Quillo binary, with the harness of quillo_e2e.py
(its own Xvfb, with openbox and without a window manager, real input through
XTest), judged by windows and written files.

Usage: quillo_e2e_misc.py QUILLO_BINARY SAMPLES_FOLDER
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillo_e2e as e2e  # noqa: E402
from quillo_e2e import SAMPLE_BARCODE_AT, card, check, objects_of  # noqa: E402


def escape_closes_the_preview(x, work):
    """Escape closes the preview at once, without a click into its zoom box first."""
    q = card(x, work)
    try:
        q.x.key("ctrl+F6")
        preview = q.dialog("^预览$")
        q.x.key("Escape")
        x.wait_gone(preview)
        check(q.proc.poll() is None, "the program ended")
    finally:
        q.close()


def enter_confirms_the_resolution(x, work):
    """Enter in 位图解析度设置 confirms it: the label goes to the clipboard as a
    bitmap, which pastes back as a picture."""
    q = card(x, work)
    try:
        before = len(objects_of(q.path("businesscard.tag"), "位图"))
        q.press_paper(*SAMPLE_BARCODE_AT)
        q.x.key("ctrl+alt+c")
        dpi = q.dialog("^位图解析度设置$")
        q.x.key("Return")
        x.wait_gone(dpi)
        q.x.focus(q.window)
        q.x.key("ctrl+v")
        path = q.save_and_read("businesscard.tag")
    finally:
        q.close()
    after = len(objects_of(path, "位图"))
    check(after == before + 1, "pictures before %d, after the paste %d" % (before, after))


SCENARIOS = [
    ("Escape closes the preview", escape_closes_the_preview),
    ("Enter confirms the resolution dialog", enter_confirms_the_resolution),
]


if __name__ == "__main__":
    e2e.SCENARIOS = SCENARIOS
    sys.exit(e2e.main())
