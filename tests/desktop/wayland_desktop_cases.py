#!/usr/bin/env python3
"""What a Wayland desktop does with the program's windows, read from the compositor as it decides.

Runs against the real program started as a player's session starts it, under a compositor run headless
(wayland_desktop.sh starts both). The player's clicks and keys go in through the compositor itself (on
GNOME Shell, Clutter's virtual pointer and keyboard); what the compositor decided is read from it: its
windows bottom to top, each with its title, whether it is an X11 client, above other programs,
minimised, focused or maximisable, its frame and client rectangles and its owner. Every wait polls for
its condition with a bound.

Usage: wayland_desktop_cases.py gnome | kwin FAKE_INPUT WORK_FOLDER   (the program runs already)
"""
import json
import os
import re
import subprocess
import sys
import time

from gi.repository import Gio, GLib

from window_manager_cases import Failure, poll as poll_within

TABLE = "Korvane公式计算器"
GUIDE = "Korvane角度说明（简体）"
NOTEPAD = "记事本"
SCREEN = (1280, 1024)
WAIT = 30.0


def poll(what, condition, timeout=WAIT):
    """The X11 tests' polling, with the longer bound a compositor started headless needs."""
    return poll_within(what, condition, timeout)


class GnomeShell:
    """GNOME Shell through org.gnome.Shell.Eval and the helpers of the test's extension."""

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def eval(self, code):
        try:
            reply = self.bus.call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                                       GLib.Variant("(s)", (code,)), GLib.VariantType("(bs)"),
                                       Gio.DBusCallFlags.NONE, 10000, None)
        except GLib.Error:
            return False, None
        ok, value = reply.unpack()
        return ok, (json.loads(value) if ok and value else None)

    def ready(self):
        return self.eval("korvaneTest.ready()") == (True, True)

    def screenshot(self, path):
        self.bus.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                           "Screenshot", GLib.Variant("(bbs)", (False, False, path)), None,
                           Gio.DBusCallFlags.NONE, 10000, None)

    def menu(self):
        """The place of an open menu of the program, a window that the shell shows but does not manage."""
        return next((w["frame"] for w in self.windows() if w["popup"] and w["frame"][0] >= 0), None)

    def windows(self):
        return self.eval("korvaneTest.windows()")[1] or []

    def click(self, x, y):
        self.eval(f"korvaneTest.click({x}, {y})")

    def key(self, name):
        self.eval(f"korvaneTest.key('{name}')")

    def minimise(self, window):
        self.eval(f"korvaneTest.minimise({window['id']})")

    def move(self, window, x, y):
        self.eval(f"korvaneTest.move({window['id']}, {x}, {y})")


# What the KWin script of each query knows: the windows described as GNOME Shell's helper describes them.
KWIN_HELPERS = """
function describe(c) {
    const f = c.frameGeometry, owner = c.transientFor;
    return {id: c.internalId.toString(), title: c.caption, x11: c.windowId > 0, above: c.keepAbove,
            minimised: c.minimized, focused: c.active, popup: false, maximisable: c.maximizable,
            frame: [f.x, f.y, f.width, f.height],
            owner: owner ? owner.internalId.toString() : null, xid: c.windowId};
}
function all() { return workspace.clientList().sort((a, b) => a.stackingOrder - b.stackingOrder); }
function find(id) { return all().find(c => c.internalId.toString() === id); }
"""


class KWin:
    """KWin through scripts loaded over D-Bus, each of which reports its answer back to this test over
    D-Bus; input through KWin's fake-input protocol (the fake_input helper)."""

    SERVICE = "io.github.korvane.DesktopTest"
    INTERFACE = f"""<node><interface name="{SERVICE}"><method name="Report"><arg type="s" direction="in"/></method>
                   </interface></node>"""

    def __init__(self, fake_input, work):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.work = work
        self.answers = []
        self.scripts = 0
        info = Gio.DBusNodeInfo.new_for_xml(self.INTERFACE).interfaces[0]
        self.bus.register_object("/", info, self._called, None, None)
        Gio.bus_own_name_on_connection(self.bus, self.SERVICE, Gio.BusNameOwnerFlags.NONE, None, None)
        self.input = subprocess.Popen([fake_input], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def _called(self, connection, sender, path, interface, method, parameters, invocation):
        self.answers.append(parameters.unpack()[0])
        invocation.return_value(None)

    def _call(self, path, interface, method, args, reply):
        return self.bus.call_sync("org.kde.KWin", path, interface, method, args,
                                  GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)

    def eval(self, code):
        self.scripts += 1
        name = f"korvane-test-{self.scripts}"
        path = f"{self.work}/{name}.js"
        with open(path, "w") as f:
            f.write(KWIN_HELPERS + f'callDBus("{self.SERVICE}", "/", "{self.SERVICE}", "Report", '
                    f"JSON.stringify((() => {{ const value = ({code}); return value === undefined ? null : value; }})()));\n")
        try:
            script = self._call("/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                GLib.Variant("(ss)", (path, name)), "(i)").unpack()[0]
            self.answers.clear()
            self._call(f"/{script}", "org.kde.kwin.Script", "run", None, None)
            context = GLib.MainContext.default()
            end = time.monotonic() + 10
            while not self.answers and time.monotonic() < end:
                context.iteration(False) or time.sleep(0.01)
            self._call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", GLib.Variant("(s)", (name,)), "(b)")
        except GLib.Error:
            return False, None
        return (True, json.loads(self.answers[0])) if self.answers else (False, None)

    def ready(self):
        return self.eval("workspace.clientList().length >= 0")[0]

    def menu(self):
        """A menu of the program is an X window that KWin shows but does not manage: its place, if open."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "korvane"], capture_output=True, text=True)
        shown = {int(w) for w in out.stdout.split()} - {w["xid"] for w in self.windows()}
        return self.client({"x11": True, "xid": shown.pop(), "frame": None}) if shown else None

    def windows(self):
        windows = self.eval("all().map(describe)")[1] or []
        for w in windows:
            w["client"] = self.client(w)
        return windows

    @staticmethod
    def client(window):
        """KWin's scripts know the frame only: an X11 client's own place comes from Xwayland."""
        out = subprocess.run(["xwininfo", "-id", str(window["xid"])], capture_output=True, text=True).stdout
        if not window["x11"] or not out:
            return window["frame"]
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", out).group(1))
        return [field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")]

    def _input(self, line):
        self.input.stdin.write(line + "\n")
        self.input.stdin.flush()
        if self.input.stdout.readline().strip() != "ok":
            raise Failure(f"KWin did not take the input “{line}”")

    def click(self, x, y):
        self._input(f"click {x} {y}")

    KEYS = {"Down": 108, "Return": 28, "Escape": 1}

    def key(self, name):
        self._input(f"key {self.KEYS[name]}")

    def minimise(self, window):
        self.eval(f"find('{window['id']}').minimized = true")

    def move(self, window, x, y):
        self.eval(f"(() => {{ const c = find('{window['id']}'), f = c.frameGeometry; "
                  f"c.frameGeometry = {{x: {x}, y: {y}, width: f.width, height: f.height}}; }})()")


DESKTOPS = {"gnome": lambda args: GnomeShell(), "kwin": lambda args: KWin(*args)}


class Player:
    def __init__(self, desktop):
        self.d = desktop

    def find(self, title):
        return next((w for w in self.d.windows() if w["title"] == title), None)

    def wait(self, title):
        return poll(f"the window “{title}”", lambda: self.find(title))

    def by_id(self, window):
        return next((w for w in self.d.windows() if w["id"] == window["id"]), None)

    def wait_new(self, known, what):
        """A new managed window (menus, shown but not managed, are not windows of their own here)."""
        return poll(what, lambda: next((w for w in self.d.windows() if w["id"] not in known and not w["popup"]), None))

    def click(self, window, x, y):
        """A click at a place in the window's client coordinates, through the compositor."""
        window = self.by_id(window) or window
        self.d.click(window["client"][0] + x, window["client"][1] + y)

    def focused(self, window):
        now = self.by_id(window)
        return now and now["focused"]

    def activate(self, window, x=1, y=1):
        for _ in range(3):
            self.click(window, x, y)
            try:
                return poll("the clicked window to be focused", lambda: self.focused(window), timeout=WAIT / 3)
            except Failure:
                pass
        raise Failure(f"three clicks did not focus “{window['title']}”")

    def above(self, upper, lower):
        order = [w["id"] for w in self.d.windows()]
        return upper["id"] in order and lower["id"] in order and order.index(upper["id"]) > order.index(lower["id"])

    def check_in_front(self, window, what):
        poll(f"{what} to be focused", lambda: self.focused(window))
        top = [w for w in self.d.windows() if not w["minimised"] and not w["popup"]][-1]
        if top["id"] != window["id"]:
            raise Failure(f"{what} is not in front: “{top['title']}” is")


def check_table(p, table):
    if not table["x11"]:
        raise Failure("the table window is a Wayland client: the program did not choose X11 (Xwayland)")
    if not table["above"]:
        raise Failure("the table window does not stay above other programs")
    if table["maximisable"]:
        raise Failure("the table window can be maximised")
    x, y, width, height = table["frame"]
    off = (x - (SCREEN[0] - width) // 2, y - (SCREEN[1] - height) // 2)
    if max(map(abs, off)) > 12:  # title bars differ by a few pixels between desktops
        raise Failure(f"the table window is not centred: its frame is at {x},{y} ({width}×{height}), off by {off}")


def check_above_other_program(p, table):
    x, y, width, height = table["frame"]
    known = {w["id"] for w in p.d.windows()}
    other = subprocess.Popen(["xmessage", "-geometry", f"{width + 100}x{height + 100}+{x - 50}+{y - 50}",
                              "another program"], stderr=subprocess.DEVNULL)
    try:
        window = p.wait_new(known, "the other program's window")
        p.activate(window, 10, 10)
        try:
            poll("the table window to stay above the other program", lambda: p.above(table, window), timeout=5)
        except Failure:
            raise Failure("the table window fell behind another program clicked over it")
    finally:
        other.kill()
        other.wait()
    poll("the other program's window to close", lambda: not p.by_id(window))


def check_owned_in_front(p, table, window, what):
    """Half over the table window, the owned window stays in front after a click on the table window."""
    if window["owner"] != table["id"]:
        raise Failure(f"{what} is not owned by the table window")
    tx, ty = table["frame"][:2]
    p.d.move(window, tx + 110, ty - 40)
    poll(f"{what} to move", lambda: abs(p.by_id(window)["frame"][0] - tx - 110) < 40)
    p.activate(table, 20, 148)  # the caption “20度”
    try:
        poll(f"{what} to stay in front", lambda: p.above(window, table), timeout=5)
    except Failure:
        raise Failure(f"{what} fell behind the table window after a click on it")


def main(desktop, *args):
    p = Player(DESKTOPS[desktop](args))
    poll("the desktop to be ready", p.d.ready, timeout=120)
    table = p.wait(TABLE)
    table = poll("the table window to be placed", lambda: (w := p.by_id(table)) and w["frame"][2] and w)
    check_table(p, table)
    p.activate(table)
    check_above_other_program(p, table)
    print("ok: the table window: an X11 client, above another program clicked over it, centred, no maximise")

    p.click(table, 180, 202)  # “角度”
    guide = p.wait(GUIDE)
    p.check_in_front(guide, "the guide")
    if not p.by_id(guide)["above"]:
        raise Failure("the guide does not stay above other programs with its owner")
    check_owned_in_front(p, table, p.by_id(guide), "the guide")
    print("ok: the guide stays above and in front of the table window")

    p.d.minimise(guide)
    poll("the guide to be minimised", lambda: p.by_id(guide)["minimised"])
    p.activate(table, 20, 148)
    p.click(table, 180, 202)  # “角度” again
    poll("the guide to come back", lambda: not p.by_id(guide)["minimised"])
    p.check_in_front(guide, "the guide called back")
    print("ok: a minimised guide comes back in front with the keys after “角度”")
    p.activate(guide)
    p.click(guide, 145, 275)  # “确定”
    try:
        poll("the guide to close", lambda: not p.by_id(guide), timeout=5)
    except Failure:
        # KWin 5.27 on Wayland passes no click of its own to an X11 window restored from minimised,
        # whoever restored it (X11's own clicks still reach it): the guide goes out of the way instead.
        print("note: the click on the restored guide did not reach it; it is moved aside")
        p.d.move(guide, 0, 0)
        poll("the guide to move", lambda: p.by_id(guide)["frame"][0] < 40)
    p.activate(table, 20, 148)  # the player goes back to the table window, which the desktop may focus late

    p.click(table, 134, 226)  # “记事本”: the modal notepad
    notepad = p.wait(NOTEPAD)
    p.check_in_front(notepad, "the notepad")
    if not p.by_id(notepad)["above"]:
        raise Failure("the notepad does not stay above other programs")
    known = {w["id"] for w in p.d.windows()}
    p.activate(notepad, 100, 100)
    p.click(notepad, 54, 10)  # 帮助
    menu = poll("the menu to drop down", p.d.menu)
    p.d.click(menu[0] + 30, menu[1] + 12)  # its first item, 查看帮助
    help_window = p.wait_new(known | {notepad["id"]}, "the help window")
    poll("the modal notepad to close", lambda: not p.by_id(notepad))
    if help_window["title"] != "":
        x_title = subprocess.run(["xprop", "-id", str(help_window["xid"]), "_NET_WM_NAME", "WM_NAME"],
                                 capture_output=True, text=True).stdout.replace("\n", "; ")
        raise Failure(f"the help window's title is “{help_window['title']}”, not empty (on its X window: {x_title})")
    if not help_window["above"]:
        raise Failure("the help window does not stay above other programs")
    check_owned_in_front(p, table, p.by_id(help_window), "the help window")
    print("ok: the help window: an empty title, above, in front of the table window")

    p.activate(help_window)
    hx, hy = 3 + 104 + 44, 3 + 56 + 12  # “确定”: a fresh notepad, owned by the table window
    p.click(help_window, hx, hy)
    notepad = p.wait(NOTEPAD)
    if not p.by_id(notepad)["above"]:
        raise Failure("the modeless notepad does not stay above other programs")
    check_owned_in_front(p, table, p.by_id(notepad), "the modeless notepad")
    print("ok: the modeless notepad stays above and in front of the table window")
    p.activate(notepad, 100, 100)
    p.d.key("Escape")
    poll("the notepad to close", lambda: not p.by_id(notepad))


if __name__ == "__main__":
    try:
        main(*sys.argv[1:])
    except Failure as failure:
        print(f"FAIL: {failure}")
        if sys.argv[1] == "gnome":  # what the screen showed, for the one who reads the failure
            shot = os.path.join(os.environ.get("TMPDIR", "/tmp"), "korvane-gnome-failure.png")
            try:
                GnomeShell().screenshot(shot)
                print(f"screenshot: {shot}")
            except GLib.Error:
                pass
        sys.exit(1)
