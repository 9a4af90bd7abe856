#!/usr/bin/env python3
"""Photographs the running program's windows, each cropped to the window as the window manager frames it.

screenshots.sh starts the program on a virtual screen under openbox and runs this. It goes where a player
goes, with xdotool's real clicks and keys: a distance, the colour picker's drop-down, both guides, a note
opened in the notepad, the help window. A window is photographed once it has the focus and its pixels
have stopped changing, without the blinking caret of a text box, so that the same look gives the same
picture.

Usage: screenshots.py OUT_FOLDER NOTE_FILE
"""
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "tests", "desktop"))
# The player's clicks and keys, and the waits for what the window manager decides, as the window manager
# test has them.
from window_manager_cases import (GUIDE, GUIDE_TRAD, NOTEPAD, TABLE, WAIT, Failure, activate, active,  # noqa: E402
                                  choose_in_file_dialog, click, dropped_down_menu, geometry, keys, menu, poll,
                                  prop, stacking, wait_gone, wait_new_window, wait_window)

AWAY = (1270, 1014)  # where the pointer rests while a picture is taken: on no window, so nothing hovers


def outer(window):
    """The window with the frame that the window manager draws around it: x, y, width, height."""
    x, y, width, height = geometry(window)
    left, right, top, bottom = [int(v) for v in (prop(window, "_NET_FRAME_EXTENTS") or "0, 0, 0, 0").split(",")]
    return x - left, y - top, width + left + right, height + top + bottom


def union(a, b):
    left, top = min(a[0], b[0]), min(a[1], b[1])
    right, bottom = max(a[0] + a[2], b[0] + b[2]), max(a[1] + a[3], b[1] + b[3])
    return left, top, right - left, bottom - top


def grab(rect):
    x, y, width, height = rect
    return subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8",
                           "ppm:-"], capture_output=True, check=True).stdout


def settled(rect, what):
    """The pixels of rect once they no longer change: the same for longer than a caret's blink (1 s), or
    switching back and forth between two pictures (a blinking caret). Grabs can come slower than the
    caret blinks on a busy machine, so only their order counts there."""
    end = time.monotonic() + 3 * WAIT
    runs = []  # the pictures grabbed, a run of equal ones as one entry: [picture, time first grabbed]
    while time.monotonic() < end:
        frame = grab(rect)
        if runs and runs[-1][0] == frame:
            if time.monotonic() - runs[-1][1] > 1.2:
                return frame
        else:
            runs.append([frame, time.monotonic()])
        if len(runs) >= 3 and runs[-1][0] == runs[-3][0]:
            return frame
        time.sleep(0.05)
    raise Failure(f"the pixels of {what} did not settle in {3 * WAIT:.0f} s")


def without_caret(rect, what):
    """The settled pixels of rect with a text box's caret hidden: each pixel at its lightest over grabs
    spread across several of the caret's blinks (it shows dark for 0.5 s, then hides for 0.5 s) at
    uneven moments, so that some of them fall where it hides, however slow the grabs."""
    lightest = settled(rect, what)
    start, grabs = time.monotonic(), 0
    while grabs < 8 or time.monotonic() - start < 3:
        time.sleep(random.uniform(0.05, 0.4))
        lightest = bytes(map(max, lightest, grab(rect)))
        grabs += 1
    return lightest


def point_away():
    subprocess.run(["xdotool", "mousemove", str(AWAY[0]), str(AWAY[1])], check=True)


def save(frame, out, name):
    """A small PNG: no metadata chunks (no date), compressed by optipng."""
    path = os.path.join(out, name)
    subprocess.run(["convert", "ppm:-", "-strip", "-define", "png:exclude-chunks=date,time", path],
                   input=frame, check=True)
    subprocess.run(["optipng", "-quiet", "-o5", "-strip", "all", path], check=True)
    print(f"{path}: {os.path.getsize(path) // 1024} KiB")


def photograph(window, out, name, what, rect=None, caret=False):
    point_away()
    poll(f"{what} to have the focus", lambda: active() == window)
    save((without_caret if caret else settled)(rect or outer(window), what), out, name)


def popup():
    """The program's shown window that the window manager does not manage: a drop-down."""
    shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "korvane"],
                           capture_output=True, text=True).stdout.split()
    rest = set(int(w) for w in shown) - set(stacking())
    return next(iter(rest), None)


def main(out, note):
    table = wait_window(TABLE)
    activate(table)
    point_away()
    before = grab(outer(table))
    for _ in range(3):  # a click that came too early goes unseen: a player clicks again
        click(table, 176, 68)  # “12屏”
        point_away()
        try:
            poll("the power boxes to fill", lambda: grab(outer(table)) != before, timeout=WAIT / 2)
            break
        except Failure:
            pass
    else:
        raise Failure("three clicks on “12屏” did not fill the power boxes")
    photograph(table, out, "table-window.png", "the table window")

    click(table, 180, 225)  # the colour picker
    poll("the colour picker's drop-down", dropped_down_menu)
    drop_down = poll("the drop-down's window", popup)
    point_away()
    x, y, width, height = geometry(drop_down)
    save(settled(union(outer(table), (x, y, width, height)), "the drop-down"), out, "colour-picker.png")
    keys("Escape")
    poll("the drop-down to close", lambda: not dropped_down_menu())

    click(table, 180, 202)  # “角度”
    guide = wait_window(GUIDE)
    photograph(guide, out, "guide-simplified.png", "the simplified guide")
    click(guide, 44, 276)  # “简繁转换”
    traditional = wait_window(GUIDE_TRAD)
    photograph(traditional, out, "guide-traditional.png", "the traditional guide")
    click(traditional, 145, 275)  # “確定”
    wait_gone(traditional, "the traditional guide")

    click(table, 134, 226)  # “记事本”
    notepad = wait_window(NOTEPAD)
    dialog = choose_in_file_dialog(notepad, 1, note)  # 文件 → 打开
    wait_gone(dialog, "the file dialog")
    photograph(notepad, out, "notepad.png", "the notepad", caret=True)

    known = set(stacking())
    menu(notepad, 1, 1)  # 帮助 → 查看帮助
    wait_gone(notepad, "the modal notepad")
    help_window = wait_new_window(known, "the help window")
    photograph(help_window, out, "help-window.png", "the help window", rect=geometry(help_window), caret=True)
    keys("Escape")
    wait_gone(help_window, "the help window")

    activate(table, 20, 148)  # on the caption “20度”
    keys("Escape")
    wait_gone(table, "the table window")


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        print(f"FAIL: {failure}")
        sys.exit(1)
