#!/usr/bin/env python3
"""What the window manager does with the program's windows, read from the X server as it decides.

Runs against the real program on a virtual screen with a real window manager (window_manager.sh starts
both). The player's clicks and keys go in through xdotool; what the window manager decided is read with
xprop and xwininfo: the root's _NET_CLIENT_LIST_STACKING (bottom to top) and _NET_ACTIVE_WINDOW, each
window's WM_TRANSIENT_FOR, _NET_WM_STATE, _NET_WM_ALLOWED_ACTIONS and _NET_FRAME_EXTENTS, and the
screen's pixels. Every wait polls for its condition with a bound; a window that vanished meanwhile counts
as gone.

Usage: window_manager_cases.py WORK_FOLDER WM   (the program runs already under the window manager WM:
openbox, metacity, xfwm4 or kwin_x11; its table window is being shown)
"""
import os
import re
import subprocess
import sys
import time

TABLE = "Korvane公式计算器"
GUIDE = "Korvane角度说明（简体）"
GUIDE_TRAD = "Korvane角度說明（繁體）"
NOTEPAD = "记事本"
HELP_SIZE = (306, 87)
FRAME = 3  # the help window draws its frame inside its outer size
WAIT = 20.0


class Failure(Exception):
    pass


def run(*args):
    result = subprocess.run(args, capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else None


def waiting_for(what):
    """Names the wait in the test session's file, which the session's bound reports when it runs out."""
    if os.environ.get("KORVANE_WAITING_FOR"):
        with open(os.environ["KORVANE_WAITING_FOR"], "w") as f:
            f.write(f"{what} (from {time.strftime('%H:%M:%S', time.gmtime())})\n")


def poll(what, condition, timeout=WAIT):
    """Waits until condition() gives something true and returns it; fails naming what was awaited."""
    waiting_for(what)
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"waited {timeout:.0f} s in vain for {what}")
        time.sleep(0.05)


def prop(window, name):
    """The property's value text, or None when the window or the property is not there (any more)."""
    out = run("xprop", *(["-root"] if window is None else ["-id", str(window)]), name)
    if out is None or ":" not in out and "=" not in out or "not found" in out or "no such atom" in out:
        return None
    return re.split(r"[:=]", out, maxsplit=1)[1].strip()


def windows_of(value):
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", value or "")]


def stacking():
    # xfwm4 leaves the stacking list unset while it manages a single window.
    return windows_of(prop(None, "_NET_CLIENT_LIST_STACKING") or prop(None, "_NET_CLIENT_LIST"))


def active():
    ids = windows_of(prop(None, "_NET_ACTIVE_WINDOW"))
    return ids[0] if ids else None


def title(window):
    value = prop(window, "_NET_WM_NAME")
    return value.strip('"') if value else None


def managed(name):
    """The managed window with that title, if one is there."""
    for window in stacking():
        if title(window) == name:
            return window
    return None


def wait_window(name):
    return poll(f"the window “{name}”", lambda: managed(name))


def wait_new_window(known, what):
    return poll(what, lambda: next((w for w in stacking() if w not in known), None))


def wait_gone(window, what):
    poll(f"{what} to close", lambda: window not in stacking())


def geometry(window):
    """Top-left corner on the screen and size of the window itself (without the manager's frame)."""
    out = run("xwininfo", "-id", str(window)) or ""
    field = lambda label: int(re.search(label + r":\s+(-?\d+)", out).group(1))
    return field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")


def click(window, x, y):
    """A real click (XTEST) at a place in the window's client coordinates."""
    subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"], check=True)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "30", *names], check=True)


def activate(window, x=1, y=1):
    """Clicks into the window where nothing reacts (by default its top-left client pixel) until the window
    manager gives it the focus: a window that the program has just shown may still take the focus it
    asked for after the click, and a player would then click again."""
    for _ in range(3):
        click(window, x, y)
        try:
            return poll("the clicked window to be active", lambda: active() == window, timeout=WAIT / 3)
        except Failure:
            pass
    raise Failure(f"three clicks did not make “{title(window)}” the active window")


def dropped_down_menu():
    """Whether one of the program's menus has dropped down: a pop-up is shown but not managed."""
    shown = [int(w) for w in (run("xdotool", "search", "--onlyvisible", "--class", "korvane") or "").split()]
    return bool(set(shown) - set(stacking()))


def move(window, x, y):
    """Where a player would drag the window by its title bar, again if it did not land there: a window
    shown again may still be placed by the window manager or Qt after the first move."""
    # Window managers differ in whether the frame or the window itself lands there.
    landed = lambda: any(all(abs(a - b) < 40 for a, b in zip(place, (x, y))) for place in (geometry(window), outer_geometry(window)))
    for _ in range(3):
        subprocess.run(["xdotool", "windowmove", str(window), str(x), str(y)], check=True)
        try:
            return poll("the window to move", landed, timeout=WAIT / 3)
        except Failure:
            pass
    raise Failure(f"“{title(window)}” did not stay at {x},{y}: it is at {geometry(window)[:2]}")


def menu(notepad, entry, item):
    """Opens a menu of the notepad's menu bar with a click and chooses an item with the keys."""
    activate(notepad, 100, 100)  # in the text box
    click(notepad, 14 + 40 * entry, 10)  # 文件 and 帮助: two characters each, side by side from the left
    poll("the menu to drop down", dropped_down_menu)  # it takes the keys only from then on
    keys(*(["Down"] * item), "Return")


def choose_in_file_dialog(notepad, item, path):
    """文件 → 打开 (item 1) or 保存 (item 2), the path typed into the dialog's name field, Enter."""
    known = set(stacking())
    menu(notepad, 0, item)
    dialog = wait_new_window(known, "the file dialog")
    check_in_front_and_focused(dialog, "the file dialog")
    keys("ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "20", path], check=True)
    keys("Return")
    return dialog


def check_above_other_programs(window, what):
    if "_NET_WM_STATE_ABOVE" not in (prop(window, "_NET_WM_STATE") or ""):
        raise Failure(f"{what} does not stay above other programs")


def outer_geometry(window):
    """The window's outer frame on the screen, as the window manager draws it around the window."""
    left, right, top, bottom = [int(v) for v in re.findall(r"\d+", prop(window, "_NET_FRAME_EXTENTS") or "0,0,0,0")]
    x, y, width, height = geometry(window)
    return x - left, y - top, width + left + right, height + top + bottom


def check_centred(window, what, slack=8):
    """Centred on the screen by its outer frame; window managers' title bars differ by a few pixels."""
    screen = [int(v) for v in re.search(r"(\d+), (\d+)", prop(None, "_NET_DESKTOP_GEOMETRY") or "1280, 1024").groups()]
    x, y, width, height = outer_geometry(window)
    off = (x - (screen[0] - width) // 2, y - (screen[1] - height) // 2)
    if max(map(abs, off)) > slack:
        raise Failure(f"{what} is not centred: its frame is at {x},{y} ({width}×{height}), off by {off}")


def check_no_maximise(window, what):
    allowed = prop(window, "_NET_WM_ALLOWED_ACTIONS")
    if allowed is None or "_NET_WM_ACTION_MAXIMIZE" in allowed:
        raise Failure(f"{what} can be maximised: {allowed}")


def check_above_after_click_on_other_program(table):
    """Another program's window over the table window, clicked as a player does: the table stays above."""
    tx, ty, width, height = outer_geometry(table)
    known = set(stacking())
    other = subprocess.Popen(["xmessage", "-geometry", f"{width + 100}x{height + 100}+{tx - 50}+{ty - 50}",
                              "another program"], stderr=subprocess.DEVNULL)
    try:
        window = wait_new_window(known, "the other program's window")
        activate(window, 10, 10)
        in_front = lambda order: window in order and table in order and order.index(table) > order.index(window)
        try:
            poll("the table window to stay above the other program", lambda: in_front(stacking()), timeout=5)
        except Failure:
            raise Failure("the table window fell behind another program clicked over it")
    finally:
        other.kill()
        other.wait()
    wait_gone(window, "the other program's window")


def check_in_front_and_focused(window, what):
    poll(f"{what} to have the focus", lambda: active() == window)
    order = stacking()
    if not order or order[-1] != window:
        raise Failure(f"{what} is not in front: the stacking order ends with {title(order[-1])!r}")


# The windows that the table window owns, each as a player reaches it from the one before. The owner is
# written on the X window (WM_TRANSIENT_FOR); keeping the owned window in front of it after a click on the
# owner is the window manager's rule for transient windows, which the check reaches by moving the owned
# window half over the table window and clicking a caption of the table window beside it.
def reach_guide(table):
    click(table, 180, 202)  # “角度”
    return wait_window(GUIDE)


def reach_traditional_guide(table):
    guide = wait_window(GUIDE)
    activate(guide)
    click(guide, 44, 276)  # “简繁转换”
    return wait_window(GUIDE_TRAD)


def reach_help_window(table):
    trad = wait_window(GUIDE_TRAD)
    activate(trad)
    click(trad, 145, 275)  # “確定”
    wait_gone(trad, "the traditional guide")
    click(table, 134, 226)  # “记事本”: the modal notepad
    notepad = wait_window(NOTEPAD)
    known = set(stacking())
    menu(notepad, 1, 1)  # 帮助 → 查看帮助
    wait_gone(notepad, "the modal notepad")
    return wait_new_window(known, "the help window")


def reach_modeless_notepad(table):
    help_window = next(w for w in stacking() if w != table)  # the only other window now
    activate(help_window)
    click(help_window, FRAME + 104 + 44, FRAME + 56 + 12)  # “确定”: a fresh notepad, owned by the table
    wait_gone(help_window, "the help window")
    return wait_window(NOTEPAD)


def check_stays_in_front(table, window, what, minimisable):
    transient = windows_of(prop(window, "WM_TRANSIENT_FOR"))
    if transient != [table]:
        raise Failure(f"{what} names {transient} as its owner, not the table window {table}")
    tx, ty, _, _ = geometry(table)
    move(window, tx + 110, ty - 40)
    activate(table, 20, 148)  # a click on the caption “20度”
    in_front = lambda order: window in order and table in order and order.index(window) > order.index(table)
    try:
        poll(f"{what} to stay in front", lambda: in_front(stacking()), timeout=5)
    except Failure:
        raise Failure(f"{what} fell behind the table window after a click on it")
    allowed = prop(window, "_NET_WM_ALLOWED_ACTIONS") or ""
    if minimisable and "_NET_WM_ACTION_MINIMIZE" not in allowed:
        raise Failure(f"{what} lost its minimise button: {allowed}")


# The help window has no title bar but a frame on every side, and its outer size as the screen shows it.
def help_window_frame(table, window):
    # Its title is empty on the X window itself: the window list and the window switcher read it there.
    for name in ("_NET_WM_NAME", "WM_NAME"):
        if prop(window, name) not in ("", None):
            raise Failure(f"the help window's {name} is {prop(window, name)}, not empty")

    extents = [int(v) for v in re.findall(r"\d+", prop(window, "_NET_FRAME_EXTENTS") or "0,0,0,0")]
    left, right, top, bottom = extents
    x, y, width, height = geometry(window)
    outer = (width + left + right, height + top + bottom)
    if outer != HELP_SIZE:
        raise Failure(f"the help window's outer size is {outer}, not {HELP_SIZE} (extents {extents})")
    if top > FRAME:
        raise Failure(f"the help window has a title bar: {top} pixels above it")
    # The screen's pixels: each side's outermost line is one colour, set apart from what lies inside it.
    ppm = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "ppm:-"],
                         capture_output=True, check=True).stdout
    head = ppm.split(b"\n", 3)
    w, h = map(int, head[1].split())
    data = head[3]
    if (w, h) != (width, height) or head[2] != b"255":
        raise Failure(f"the screenshot of the help window came out as {head[:3]}")
    pixel = lambda px, py: data[3 * (py * w + px):3 * (py * w + px) + 3]
    sides = {
        "top": ([(px, 0) for px in range(2, w - 2)], (w // 2, FRAME + 1)),
        "bottom": ([(px, h - 1) for px in range(2, w - 2)], (w // 2, h - FRAME - 2)),
        "left": ([(0, py) for py in range(2, h - 2)], (FRAME + 1, h // 2)),
        "right": ([(w - 1, py) for py in range(2, h - 2)], (w - FRAME - 2, h // 2)),
    }
    for side, (line, inside) in sides.items():
        colours = {pixel(*p) for p in line}
        if len(colours) != 1 or pixel(*inside) in colours:
            raise Failure(f"the help window shows no frame on its {side} side: {colours} around {pixel(*inside)}")


def minimised(window):
    return "_NET_WM_STATE_HIDDEN" in (prop(window, "_NET_WM_STATE") or "")


# A minimised guide comes back in front of everything, with the keys, when the player clicks “角度” again.
def guide_called_back(table, guide):
    subprocess.run(["xdotool", "windowminimize", str(guide)], check=True)
    poll("the guide to be minimised", lambda: minimised(guide) or guide not in stacking())
    if minimised(table):  # openbox minimises the whole family of windows together
        subprocess.run(["xdotool", "windowactivate", str(table)], check=True)
        poll("the guide to come back with the table window", lambda: guide in stacking() and not minimised(guide))
        print("note: the table window was minimised with its guide; nothing to call back alone")
        return
    activate(table, 20, 148)
    click(table, 180, 202)  # “角度”
    poll("the guide to come back", lambda: guide in stacking() and not minimised(guide))
    check_in_front_and_focused(guide, "the guide called back")


def restore_by_activation(table, wm):
    """As a taskbar restores a window: _NET_ACTIVE_WINDOW."""
    subprocess.run(["xdotool", "windowactivate", str(table)], check=True)


def shown_top_level():
    return set((run("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", "") or "").split())


def restore_from_openbox_menu(table):
    """openbox's menu of windows, opened with a middle click on the desktop."""
    before = shown_top_level()
    # The menu opens with its corner at the pointer, over its first desktop's heading, which takes no
    # choice; all the program's windows are out of sight, so the click lands on the desktop.
    subprocess.run(["xdotool", "mousemove", "100", "100", "click", "2"], check=True)
    poll("openbox's menu of windows to open", lambda: shown_top_level() - before)
    keys("Down", "Return")  # its first entry: the minimised table window


def restore_by_alt_tab(table, switcher_shows):
    """The window switcher. Alt is held until the switcher shows (or has switched already): xfwm4 on a
    busy machine took the keyboard after a quick Alt+Tab had ended and switched nothing. A player who
    sees nothing happen presses again."""
    for _ in range(3):
        before = shown_top_level()
        subprocess.run(["xdotool", "keydown", "alt", "key", "Tab"], check=True)
        if switcher_shows:
            try:
                poll("the window switcher to show", lambda: shown_top_level() - before or not minimised(table),
                     timeout=WAIT / 4)
            except Failure:
                pass
        subprocess.run(["xdotool", "keyup", "alt"], check=True)
        try:
            return poll("the window switcher to restore the table window", lambda: not minimised(table),
                        timeout=WAIT / 3)
        except Failure:
            pass
    raise Failure("three Alt+Tab did not restore the table window")


# Each window manager's own list of windows, where the minimised table window is then the only entry.
WINDOW_LISTS = {
    "openbox": restore_from_openbox_menu,
    "metacity": lambda table: restore_by_alt_tab(table, switcher_shows=True),
    "xfwm4": lambda table: restore_by_alt_tab(table, switcher_shows=True),
    # KWin without compositing shows no switcher for a single window; it switches once Alt is let go.
    "kwin_x11": lambda table: restore_by_alt_tab(table, switcher_shows=False),
}


def restore_from_window_list(table, wm):
    WINDOW_LISTS[wm](table)


# The owned windows hide with their owner and come back with it, restored both ways a player restores it,
# each cycle: in front of the table window (openbox, reading the window before Qt had written its owner,
# once in a few restores stacked it under the table window), and above other programs (openbox once in
# a few cycles missed the state of a window that Qt still counted as minimised).
def check_minimise_cycles(table, windows, wm, cycles=20):
    for way, restore in (("activation", restore_by_activation), ("the window list", restore_from_window_list)):
        for cycle in range(cycles):
            when = f"after {cycle + 1} minimise cycles, restored by {way}"
            subprocess.run(["xdotool", "windowminimize", str(table)], check=True)
            for what, window in windows:
                wait_gone(window, f"{what} to hide with its owner and")
            # Only a minimised window is restored: Alt+Tab over the table window still shown does nothing.
            poll("the table window to be minimised", lambda: minimised(table))
            restore(table, wm)
            for what, window in windows:
                poll(f"{what} to come back with its owner {when}", lambda: window in stacking())
                in_front = lambda order: window in order and table in order and order.index(window) > order.index(table)
                try:
                    poll(f"{what} to come back in front of the table window", lambda: in_front(stacking()), timeout=5)
                except Failure:
                    raise Failure(f"{what} came back behind the table window {when}")
                try:
                    poll(f"{what} to stay above", lambda: "_NET_WM_STATE_ABOVE" in (prop(window, "_NET_WM_STATE") or ""),
                         timeout=5)
                except Failure:
                    raise Failure(f"{what} no longer stays above other programs {when}")


def main(work, wm):
    table = wait_window(TABLE)
    activate(table)
    check_above_other_programs(table, "the table window")
    check_centred(table, "the table window")
    check_no_maximise(table, "the table window")
    check_above_after_click_on_other_program(table)
    print("ok: the table window: above another program clicked over it, centred, no maximise")
    owned = [
        # what, how it is reached, whether it keeps a minimise button, whether it stays above other
        # programs by its own definition, what else the window manager shows of it
        ("the simplified guide", reach_guide, True, False, guide_called_back),
        ("the traditional guide", reach_traditional_guide, True, False, None),
        ("the help window", reach_help_window, False, True, help_window_frame),
        ("the modeless notepad", reach_modeless_notepad, True, True, None),
    ]
    for what, reach, minimisable, above, also in owned:
        window = reach(table)
        poll(f"{what} to have the focus", lambda: active() == window)  # each load gives it
        if above:
            check_above_other_programs(window, what)
        if also:
            also(table, window)
        check_stays_in_front(table, window, what, minimisable)
        print(f"ok: {what} stays in front of the table window")
    # Minimising the table window hides what it owns; restored, the notepad and the guide show again, and
    # since Qt drops WM_TRANSIENT_FOR whenever it shows a window that is not a dialog, the owner must be
    # written anew.
    notepad = wait_window(NOTEPAD)
    move(notepad, 0, 0)  # off the table window's “角度”
    activate(table, 20, 148)
    click(table, 180, 202)  # “角度”
    guide = wait_window(GUIDE)
    move(guide, 0, 600)  # off the table window, which the player clicks next, and off the notepad
    check_minimise_cycles(table, [("the notepad", notepad), ("the guide", guide)], wm)
    poll("the shown again notepad to name its owner", lambda: windows_of(prop(notepad, "WM_TRANSIENT_FOR")) == [table])
    check_stays_in_front(table, notepad, "the notepad shown again", minimisable=True)
    print("ok: the notepad and the guide shown again stay above and in front of the table window")
    # The same with the help window, which has no title bar: behind the table window, nothing would
    # bring it out but a click on the table window.
    known = set(stacking())
    menu(notepad, 1, 1)  # 帮助 → 查看帮助
    wait_gone(notepad, "the modeless notepad")
    help_window = wait_new_window(known, "the help window")
    check_minimise_cycles(table, [("the help window", help_window), ("the guide", guide)], wm)
    print("ok: the help window and the guide shown again stay above and in front of the table window")
    activate(guide)
    click(guide, 145, 275)  # “确定”
    wait_gone(guide, "the guide")
    activate(help_window)
    keys("Escape")
    wait_gone(help_window, "the help window")

    # The notepad's message boxes, each in front of the windows that stay on top, with the focus: the modal
    # notepad over the disabled table window, as a player meets them.
    readonly = os.path.join(work, "readonly.txt")
    with open(readonly, "w") as f:
        f.write("note")
    os.chmod(readonly, 0o444)
    os.mkdir(os.path.join(work, "taken.txt"))
    boxes = [
        # what, menu item, typed path, whether the file dialog stays open under the box
        ("the box of a failed open", 1, readonly, False),
        ("the box of a failed save", 2, os.path.join(work, "taken"), False),  # taken.txt is a folder
        ("the save dialog's missing-folder warning", 2, os.path.join(work, "nofolder", "n"), True),
        ("the save dialog's question whether to replace", 2, readonly, True),  # Enter answers no
    ]
    click(table, 134, 226)  # “记事本”
    notepad = wait_window(NOTEPAD)
    for what, item, path, dialog_stays in boxes:
        known = set(stacking())
        dialog = choose_in_file_dialog(notepad, item, path)
        known.add(dialog)
        box = wait_new_window(known, what)
        check_in_front_and_focused(box, what)
        expected_owner = dialog if dialog_stays else notepad
        if windows_of(prop(box, "WM_TRANSIENT_FOR")) != [expected_owner]:
            raise Failure(f"{what} does not belong to the window it concerns")
        keys("Return")
        wait_gone(box, what)
        if dialog_stays:
            poll("the file dialog to have the focus again", lambda: active() == dialog)
            keys("Escape")
        wait_gone(dialog, "the file dialog")
        print(f"ok: {what}")
    activate(notepad, 100, 100)
    keys("Escape")
    wait_gone(notepad, "the modal notepad")


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        print(f"FAIL: {failure}")
        sys.exit(1)
