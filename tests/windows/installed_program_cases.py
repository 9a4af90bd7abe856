#!/usr/bin/env python3
"""The installed Windows program under Wine, read from the X server and driven as a player drives it.

Wine shows each Windows window as an X window, so what the program asked of Windows (titles, sizes, always
on top, owners) is read with xprop and xwininfo, as the Linux program's window-manager tests read it, with
their helpers; clicks and keys go in through xdotool. Notes are kept through the notepad's real file
dialogs: GBK notes that another program wrote are opened and saved back byte for byte; a note that
another Windows program holds without sharing is refused, for opening and for saving; a note is saved
again and again while another program keeps opening every file of the notes folder, as scanners do; and a
note that another program locks is not saved.

Usage: installed_program_cases.py WORK_FOLDER NOTES_FOLDER
  (the program was started; NOTES_FOLDER is C:\\notes of the Wine prefix; hold_file.exe is in WORK_FOLDER)
       installed_program_cases.py --guides
  (both guides' text ends above their controls, at the screen's DPI; the program ends)
"""
import os
import re
import subprocess
import sys
from collections import Counter

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "desktop"))
from window_manager_cases import (  # noqa: E402
    GUIDE, GUIDE_TRAD, NOTEPAD, TABLE, Failure, activate, check_above_other_programs, check_centred,
    check_in_front_and_focused, check_no_maximise, choose_in_file_dialog, click, geometry, keys, menu,
    poll, prop, reach_guide, stacking, title, wait_gone, wait_new_window, wait_window, windows_of)

WINE = "/usr/lib/wine/wine64"
NOTES = "C:\\notes\\"

# Notes as another program wrote them in code page 936: lines end with CR LF, the last without one;
# simplified and traditional characters, full-width signs, and double-byte characters whose second byte
# is an ASCII letter or sign.
GBK_NOTES = {
    "gbk.txt": "Korvane 记事\r\n12屏：20度 60，30度 53\r\n角度说明（简体）\r\n角度說明（繁體）\r\n「力度」＝ 53 ～ 61",
    "lines.txt": "\r\n\r\n第三行\r\n",
    "empty.txt": "",
}


# The guide's three controls under its text (简繁转换, the colour picker, 确定) as the definition places them,
# and the view's size: the text must end above the band they start.
GUIDE_CONTROLS = [(12, 261, 64, 30), (224, 264, 40, 20), (105, 259, 80, 32)]
GUIDE_VIEW = (315, 296)


def check_text_above_controls(guide, what):
    """No text in the band from the controls' top to the view's bottom, outside the controls: a pixel there
    that differs from the view's background is a glyph of a line that ran under them."""
    picture = subprocess.run(["import", "-window", str(guide), "-depth", "8", "ppm:-"], capture_output=True,
                             check=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", picture)  # one byte a sample
    width, height = int(header.group(1)), int(header.group(2))
    pixels = picture[header.end():]
    scale = height / GUIDE_VIEW[1]  # the view is as tall as the window, and wider
    edge = round(3 * scale)  # the view's sunken edge
    top = round(min(c[1] for c in GUIDE_CONTROLS) * scale)
    inside = lambda x, y: any(round((cx - 1) * scale) <= x < round((cx + cw + 1) * scale)
                              and round((cy - 1) * scale) <= y < round((cy + ch + 1) * scale)
                              for cx, cy, cw, ch in GUIDE_CONTROLS)
    at = lambda x, y: pixels[3 * (y * width + x): 3 * (y * width + x) + 3]
    band = [(x, y) for y in range(top, height - edge) for x in range(edge, width - edge) if not inside(x, y)]
    background = Counter(at(x, y) for x, y in band).most_common(1)[0][0]
    ink = [(x, y) for x, y in band if at(x, y) != background]
    if ink:
        raise Failure(f"{what}: {len(ink)} text pixels under the line the controls start at (the first at {ink[0]},"
                      f" at {width}×{height}): its last lines run under the buttons")


def check_fixed_size(window, what):
    """The frame cannot be dragged: the window manager reads a fixed size from the size hints."""
    hints = subprocess.run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"], capture_output=True, text=True).stdout
    sizes = {kind: tuple(map(int, m.groups())) for kind, m in (
        (kind, re.search(rf"{kind} size: (\d+) by (\d+)", hints)) for kind in ("minimum", "maximum")) if m}
    _, _, width, height = geometry(window)
    if sizes.get("minimum") != (width, height) or sizes.get("maximum") != (width, height):
        raise Failure(f"{what} ({width}×{height}) can be resized: {hints.strip()}")


def check_table_window():
    table = wait_window(TABLE)
    activate(table)
    if geometry(table)[2:] != (208, 244):
        raise Failure(f"the table window's client area is {geometry(table)[2:]}, not 208×244")
    check_above_other_programs(table, "the table window")
    check_centred(table, "the table window")
    check_no_maximise(table, "the table window")
    check_fixed_size(table, "the table window")
    print("ok: the table window: its title, 208×244, centred, above other programs, no maximise, fixed size")
    return table


def check_guide(table):
    guide = reach_guide(table)
    check_in_front_and_focused(guide, "the simplified guide")
    if windows_of(prop(guide, "WM_TRANSIENT_FOR")) != [table]:
        raise Failure("the simplified guide does not name the table window as its owner")
    check_fixed_size(guide, "the simplified guide")
    if title(guide) != GUIDE:
        raise Failure(f"the guide's title is {title(guide)!r}")
    if "_NET_WM_STATE_SKIP_TASKBAR" in (prop(guide, "_NET_WM_STATE") or ""):
        raise Failure("the simplified guide has no entry in the taskbar")
    click(guide, 145, 275)  # “确定”: back to the table window (Esc does nothing in a guide)
    wait_gone(guide, "the simplified guide")
    print("ok: the simplified guide: its title, owned by the table window, in front with the focus, fixed size,"
          " its own taskbar entry")


def wait_file(path, content, what):
    """Waits until the file holds exactly these bytes (a save ends after the dialog has closed)."""
    def holds():
        try:
            with open(path, "rb") as f:
                return f.read() == content
        except OSError:
            return False
    try:
        poll(what, holds)
    except Failure:
        found = open(path, "rb").read() if os.path.exists(path) else None
        raise Failure(f"{what}: {os.path.basename(path)} holds {found!r}, not {content!r}")


def no_box_after(notepad, item, name):
    """Opens (item 1) or saves (item 2) through the dialog; a message box instead would keep the focus
    from the notepad, and the next menu would fail."""
    dialog = choose_in_file_dialog(notepad, item, NOTES + name)
    wait_gone(dialog, "the file dialog")


def box_after(notepad, item, name, what):
    """Opens or saves through the dialog, which the notepad must answer with a message box."""
    known = set(stacking())
    dialog = choose_in_file_dialog(notepad, item, NOTES + name)
    known.add(dialog)
    box = wait_new_window(known, what)
    check_in_front_and_focused(box, what)
    if windows_of(prop(box, "WM_TRANSIENT_FOR")) != [notepad]:
        raise Failure(f"{what} does not belong to the notepad")
    keys("Return")
    wait_gone(box, what)
    wait_gone(dialog, "the file dialog")


def check_notes(table, work, notes):
    for name, text in GBK_NOTES.items():
        with open(os.path.join(notes, name), "wb") as f:
            f.write(text.encode("gbk"))
    click(table, 134, 226)  # “记事本”: the modal notepad
    notepad = wait_window(NOTEPAD)
    check_in_front_and_focused(notepad, "the notepad")
    check_fixed_size(notepad, "the notepad")

    # Each note opened and saved under a new name (the notepad appends .txt): the same bytes. The copy is
    # then opened and saved again, after 关闭 emptied the box.
    for name, text in GBK_NOTES.items():
        stem = name[:-4]
        no_box_after(notepad, 1, name)
        no_box_after(notepad, 2, f"{stem}-copy")
        wait_file(os.path.join(notes, f"{stem}-copy.txt"), text.encode("gbk"), f"{name} saved as {stem}-copy")
        menu(notepad, 0, 3)  # 文件 → 关闭
        no_box_after(notepad, 1, f"{stem}-copy.txt")
        no_box_after(notepad, 2, f"{stem}-again")
        wait_file(os.path.join(notes, f"{stem}-again.txt"), text.encode("gbk"), f"{stem}-copy.txt saved again")
        print(f"ok: {name} opened and saved back byte for byte, twice")
    menu(notepad, 0, 3)  # 关闭: the last note opened is no longer held

    # Another Windows program holds held.txt without sharing it: opening it and saving onto it are both
    # refused with a message, and the note keeps its bytes. Once that program has ended, it opens.
    held = os.path.join(notes, "held.txt")
    content = GBK_NOTES["gbk.txt"].encode("gbk")
    with open(held, "wb") as f:
        f.write(content)
    holder = start_other_program(work, "hold the note", NOTES + "held.txt")
    try:
        box_after(notepad, 1, "held.txt", "the box of the refused open")
        box_after(notepad, 2, "held", "the box of the refused save")
        with open(held, "rb") as f:
            if f.read() != content:
                raise Failure("the note held by another program changed")
        print("ok: a note another program holds without sharing: open and save refused with a message, the note unchanged")
    finally:
        end_other_program(holder)
    poll("the other program to let go of the note", lambda: subprocess.run(
        [WINE, "cmd", "/c", "type", NOTES + "held.txt"], capture_output=True).returncode == 0)
    no_box_after(notepad, 1, "held.txt")
    no_box_after(notepad, 2, "held-copy")
    wait_file(os.path.join(notes, "held-copy.txt"), content, "held.txt saved as held-copy once let go")
    print("ok: the same note opens once the other program has ended")

    check_saves_while_scanned(notepad, work, notes)

    activate(notepad, 100, 100)
    keys("Escape")
    wait_gone(notepad, "the notepad")


def start_other_program(work, name, *arguments):
    """hold_file.exe with these arguments, once it says it has the files (its ready file exists)."""
    ready = os.path.join(work, name.replace(" ", "-"))
    if os.path.exists(ready):
        os.remove(ready)
    other = subprocess.Popen([WINE, os.path.join(work, "hold_file.exe"), arguments[0],
                              "Z:" + ready.replace("/", "\\"), *arguments[1:]])
    poll(f"the other program to {name}", lambda: os.path.exists(ready) or other.poll() is not None)
    if other.poll() is not None:
        raise Failure(f"the other program could not {name} (exit status {other.returncode})")
    return other


def end_other_program(other):
    other.kill()
    other.wait()


def check_saves_while_scanned(notepad, work, notes):
    """A note saved again and again while another program opens every file in the notes folder for half a
    second each second, as scanners, indexers and sync clients open a file just written: sharing reading
    and writing, then also deleting. Every save goes through without a message, the note holds what was
    saved, and nothing of the program's stays in the folder. Then a program that locks every byte of the
    note keeps the save out, with a message, and the note unchanged."""
    contents = [GBK_NOTES["gbk.txt"].encode("gbk"), GBK_NOTES["lines.txt"].encode("gbk")]
    sources = ["gbk.txt", "lines.txt"]
    note = os.path.join(notes, "scanned.txt")
    for share in ["", "delete"]:
        scanner = start_other_program(work, "scan the notes", NOTES.rstrip("\\"), "scan", *([share] if share else []))
        try:
            for save in range(6):
                before = set(os.listdir(notes)) | {"scanned.txt"}
                no_box_after(notepad, 1, sources[save % 2])
                no_box_after(notepad, 2, "scanned")
                what = f"save {save + 1} while the notes are scanned (sharing reading, writing{', deleting' if share else ''})"
                wait_file(note, contents[save % 2], what)
                # A file whose delete waits for the scanner goes with its last handle.
                extra = lambda: set(os.listdir(notes)) - before
                try:
                    poll(f"the folder to hold only the notes after {what}", lambda: not extra())
                except Failure:
                    raise Failure(f"{what} left {sorted(extra())} in the notes folder")
                menu(notepad, 0, 3)  # 关闭
        finally:
            end_other_program(scanner)
        print(f"ok: 6 saves while another program opens every note for half a second each second "
              f"(sharing reading, writing{', deleting' if share else ''}): all saved, nothing left behind")

    locker = start_other_program(work, "lock the note", NOTES + "scanned.txt", "lock")
    try:
        no_box_after(notepad, 1, "gbk.txt")
        menu(notepad, 0, 3)  # 关闭
        box_after(notepad, 2, "scanned", "the box of the save that a lock keeps out")
        with open(note, "rb") as f:
            if f.read() != contents[1]:
                raise Failure("the note that another program locks changed")
    finally:
        end_other_program(locker)
    print("ok: a note another program locks whole: the save refused with a message, the note unchanged")


def check_guides_text(table):
    """Both guides at the screen's DPI (the windows are scaled as a whole): each one's text ends above its
    buttons and its colour picker."""
    scale = geometry(table)[2] / 208
    scaled = lambda x, y: (round(x * scale), round(y * scale))
    activate(table, *scaled(1, 1))
    click(table, *scaled(180, 202))  # “角度”
    guide = wait_window(GUIDE)
    check_text_above_controls(guide, "the simplified guide")
    activate(guide, *scaled(1, 1))
    click(guide, *scaled(44, 276))  # “简繁转换”
    traditional = wait_window(GUIDE_TRAD)
    check_text_above_controls(traditional, "the traditional guide")
    activate(traditional, *scaled(1, 1))
    click(traditional, *scaled(145, 275))  # “確定”
    wait_gone(traditional, "the traditional guide")
    activate(table, *scaled(1, 1))
    keys("Escape")
    wait_gone(table, "the table window")
    print(f"ok: at {round(96 * scale)} dots per inch both guides' text ends above their buttons")


def main(work, notes):
    table = check_table_window()
    check_guide(table)
    check_notes(table, work, notes)
    activate(table)
    keys("Escape")
    wait_gone(table, "the table window")
    print("ok: the program ends with its table window")


if __name__ == "__main__":
    try:
        if sys.argv[1] == "--guides":
            check_guides_text(wait_window(TABLE))
        else:
            main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        print(f"FAIL: {failure}")
        sys.exit(1)
