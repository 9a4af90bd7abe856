#!/usr/bin/env python3
"""Pastes into the notepad's and the help window's text boxes, as a player does, from clipboards that
offer nothing, whose owner has gone, that offer text, and that offer only a picture.

The clipboard and the selection are owned, and given up, by xclip; the box's text is read back by
selecting all of it, copying it and asking the X server for the copy. The program must still be running
after every paste.

Usage: paste_cases.py PROGRAM WORK_FOLDER   (on a virtual screen with a window manager: paste.sh)
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_manager_cases import (FRAME, active, NOTEPAD, TABLE, Failure, activate, click, dropped_down_menu, keys,
                                  menu, poll, stacking, wait_gone, wait_new_window, wait_window)

SELECTIONS = ("clipboard", "primary")
PASTED = "贴上的字abc"


def owner_text(selection):
    """What the selection's owner gives as text now, or None when it has no owner or gives no text."""
    out = subprocess.run(["xclip", "-o", "-selection", selection, "-t", "UTF8_STRING"], capture_output=True,
                         timeout=10)
    return out.stdout.decode() if out.returncode == 0 else None


class Owner:
    """An xclip process owning both selections with the given data and type, until it is ended."""

    def __init__(self, data, kind="UTF8_STRING"):
        self.processes = []
        for selection in SELECTIONS:
            p = subprocess.Popen(["xclip", "-quiet", "-selection", selection, "-t", kind, "-i"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            p.stdin.write(data.encode())
            p.stdin.close()
            self.processes.append(p)
        if kind == "UTF8_STRING":
            poll("xclip to own the selections", lambda: all(owner_text(s) == data for s in SELECTIONS))
        else:
            poll("xclip to own the selections",
                 lambda: all(subprocess.run(["xclip", "-o", "-selection", s, "-t", "TARGETS"], capture_output=True,
                                            timeout=10).stdout.find(kind.encode()) >= 0 for s in SELECTIONS))

    def stop(self):
        for p in self.processes:
            p.kill()
            p.wait()

    def end(self):
        self.stop()
        # Once its owner has gone, the X server keeps no owner of a selection.
        poll("the selections to have no owner", lambda: all(owner_text(s) is None for s in SELECTIONS))


def no_owner():
    """Neither the clipboard nor the selection has an owner: one is made and ended."""
    Owner("x").end()


class Program:
    def __init__(self, path, work):
        self.log = open(os.path.join(work, "program.log"), "w")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        self.process = subprocess.Popen([path], stdout=self.log, stderr=subprocess.STDOUT, env=env)

    def check_running(self, what):
        code = self.process.poll()
        if code is not None:
            raise Failure(f"the program ended after {what}, with {describe(code)}")


def describe(code):
    return f"signal {-code}" if code < 0 else f"exit status {code}"


def focus(window, place):
    """Gives the window the keys with a click into its box, unless it has them: a second click at the same
    place would be a double click, which selects a word and with it takes the selection."""
    if active() != window:
        focus(window, place)


def program_owns_clipboard():
    """Whether the clipboard's owner is the program (Qt offers text/plain; xclip only the type it was given)."""
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], capture_output=True, timeout=10)
    return out.returncode == 0 and b"text/plain" in out.stdout.split()


def box_text(window, place):
    """The whole text of the box, selected and copied, read from the clipboard; the caret goes to its end.
    The program takes its input in order, so once its copy is on the clipboard, a paste sent before has been
    handled. Whoever owned the clipboard before must not be the program."""
    focus(window, place)
    keys("ctrl+a", "ctrl+c")
    poll("the box's text on the clipboard", program_owns_clipboard)
    text = owner_text("clipboard")
    keys("ctrl+End")
    return text


# How a player pastes: the keys, the middle button at a place in the box, or the context menu's 粘贴(P).
def paste_with_keys(*combo):
    def paste(window, place, owner_ends):
        focus(window, place)
        owner_ends()
        keys(*combo)
    return paste


def paste_with_middle_click(window, place, owner_ends):
    focus(window, place)
    owner_ends()
    click_button(window, place, 2)


def paste_with_context_menu(window, place, owner_ends):
    focus(window, place)
    click_button(window, place, 3)
    poll("the context menu to drop down", dropped_down_menu)
    owner_ends()  # the menu was built while the owner still offered its data
    keys("p")
    try:
        poll("the context menu to close", lambda: not dropped_down_menu(), timeout=3)
    except Failure:
        keys("Escape")  # 粘贴 was not offered
        poll("the context menu to close", lambda: not dropped_down_menu())


def click_button(window, place, button):
    subprocess.run(["xdotool", "mousemove", "--window", str(window), str(place[0]), str(place[1]),
                    "click", str(button)], check=True)


METHODS = [
    ("Ctrl+V", paste_with_keys("ctrl+v")),
    ("Shift+Insert", paste_with_keys("shift+Insert")),
    ("a middle click", paste_with_middle_click),
    ("the context menu", paste_with_context_menu),
]


def clipboards():
    """(what, set-up, what ends the owner before the paste, text the paste inserts)"""
    def owner(data, kind="UTF8_STRING"):
        return lambda: Owner(data, kind)
    return [
        ("an empty clipboard and no selection", lambda: no_owner(), lambda o: None, ""),
        ("an owner that ends before the paste", owner("gone"), lambda o: o.end(), ""),
        ("text", owner(PASTED), lambda o: None, PASTED),
        ("only a picture", owner("\x89PNG not text", "image/png"), lambda o: None, ""),
    ]


def check_pastes(program, window, what, place):
    for clipboard, set_up, ends, inserted in clipboards():
        for method, paste in METHODS:
            row = f"{what}, {method}, {clipboard}"
            no_owner()
            before = box_text(window, place)
            owner = set_up()
            try:
                paste(window, place, lambda: ends(owner))
                program.check_running(row)
            finally:
                if owner is not None:
                    owner.stop()
            after = box_text(window, place)
            program.check_running(row)
            if inserted:
                n = len(inserted)  # inserted at one place, the rest as it was
                ok = any(after[i:i + n] == inserted and after[:i] + after[i + n:] == before for i in range(len(before) + 1))
            else:
                ok = after == before
            if not ok:
                raise Failure(f"{row}: the box held {before!r} and now holds {after!r}")
            print(f"ok: {row}")


def main(program_path, work):
    program = Program(program_path, work)
    try:
        table = wait_window(TABLE)
        activate(table)
        click(table, 134, 226)  # “记事本”
        notepad = wait_window(NOTEPAD)
        activate(notepad, 100, 100)
        keys("a", "b")
        if box_text(notepad, (100, 100)) != "ab":
            raise Failure("the notepad's box does not hold what was typed")
        check_pastes(program, notepad, "the notepad", (100, 100))

        known = set(stacking())
        menu(notepad, 1, 1)  # 帮助 → 查看帮助
        wait_gone(notepad, "the notepad")
        help_window = wait_new_window(known, "the help window")
        place = (FRAME + 40, FRAME + 30)  # in the text, away from “确定”
        no_owner()
        if "帮助" not in box_text(help_window, place):
            raise Failure("the help window's box does not hold the help text")
        check_pastes(program, help_window, "the help window", place)
        activate(help_window, *place)
        keys("Escape")
        wait_gone(help_window, "the help window")
        activate(table)
        keys("Escape")
        code = poll("the program to end", lambda: program.process.poll() is not None and [program.process.returncode])
        if code != [0]:
            raise Failure(f"the program ended with {describe(code[0])}")
    finally:
        if program.process.poll() is None:
            program.process.kill()
            program.process.wait()


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        print(f"FAIL: {failure}")
        sys.exit(1)
