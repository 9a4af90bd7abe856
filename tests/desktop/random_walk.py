#!/usr/bin/env python3
"""A random walk of a player's input through the running program, on a real X screen.

Seeded random clicks anywhere in any window the program shows (its menus and dialogs included), keys and
short typing, all through XTEST as a mouse and a keyboard give them; keys go to a window that was activated
first, never to a window id. The program is started again whenever it ends. The walk fails when the
program ends by a signal, with an exit status other than 0 or 255, or with a sanitizer's report, and then
prints the seed and the last actions, so that the walk can be replayed.

Usage: random_walk.py PROGRAM WORK_FOLDER ACTIONS SEED MINUTES
  ACTIONS: how many actions in all; SEED: the random seed; MINUTES: a bound on the whole walk's time.
Run as root, the program runs as the user nobody, so that what a random save writes cannot land where
only root may write. A PROGRAM ending in .exe is the installed Windows program, run with Wine in the
caller's prefix (WINELOADER), where it stays: the caller keeps the prefix's drives to the prefix.
"""
import collections
import os
import pwd
import random
import re
import shutil
import subprocess
import sys
import time

from Xlib import X, XK, display, protocol
from Xlib.error import XError
from Xlib.ext import xtest

DEFINED_EXITS = (0, 255)
SANITIZER_REPORTS = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer"
                               r"|wine: Unhandled|Unhandled exception")
KEYS = (["Tab", "shift+Tab", "Return", "space", "Up", "Down", "Left", "Right", "BackSpace", "Delete", "Home", "End",
         "ctrl+a", "ctrl+c", "ctrl+v", "ctrl+x", "ctrl+z", "shift+Insert"]
        + list("abcdefghijklmnopqrstuvwxyz0123456789"))
TYPED = "abcdefghijklmnopqrstuvwxyz0123456789 .字"


class Failure(Exception):
    pass


class Screen:
    """The X server, spoken to directly: reading the program's windows and giving input through XTEST costs
    a round trip or two, not a process."""

    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root
        self.client_list = self.display.intern_atom("_NET_CLIENT_LIST")
        self.active_window = self.display.intern_atom("_NET_ACTIVE_WINDOW")
        self.display.set_error_handler(lambda *error: None)  # a window that vanished meanwhile is no fault

    def shown_windows(self, window_class):
        """The program's windows that are mapped now, menus and other pop-ups included."""
        found = []

        def visit(window):
            try:
                children = window.query_tree().children
            except XError:
                return
            for child in children:
                try:
                    if child.get_attributes().map_state != X.IsViewable:
                        continue
                    names = child.get_wm_class() or ()
                except XError:
                    continue
                if window_class.lower() in (name.lower() for name in names):
                    found.append(child)
                else:
                    visit(child)  # a window manager's frame holds the window itself

        visit(self.root)
        return found

    def managed(self):
        value = self.root.get_full_property(self.client_list, X.AnyPropertyType)
        return set(value.value) if value else set()

    def geometry(self, window):
        """Top-left corner on the screen and size, or None when the window has gone."""
        try:
            size = window.get_geometry()
            place = window.translate_coords(self.root, 0, 0)
        except XError:
            return None
        return -place.x, -place.y, size.width, size.height

    def activate(self, window):
        """Asks the window manager to activate the window, as a taskbar does."""
        event = protocol.event.ClientMessage(window=window, client_type=self.active_window,
                                             data=(32, [2, X.CurrentTime, 0, 0, 0]))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.display.sync()

    def click(self, x, y, button):
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self.display, X.ButtonPress, button)
        xtest.fake_input(self.display, X.ButtonRelease, button)
        self.display.sync()

    def key(self, combination):
        """Presses and releases a key with its modifiers, as xdotool names them (ctrl+a, shift+Tab)."""
        *modifiers, name = combination.split("+")
        codes = [self.display.keysym_to_keycode(XK.string_to_keysym({"ctrl": "Control_L", "shift": "Shift_L"}[m]))
                 for m in modifiers]
        codes.append(self.display.keysym_to_keycode(XK.string_to_keysym(name)))
        for code in codes:
            xtest.fake_input(self.display, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.display, X.KeyRelease, code)
        self.display.sync()

    def type(self, text):
        # xdotool finds a key for any character, mapping one for a character the keyboard lacks.
        subprocess.run(["xdotool", "type", "--delay", "5", text], capture_output=True, timeout=60)


class Program:
    """The program under the walk, in a folder of its own that the user running it may write."""

    def __init__(self, path, work):
        self.folder = os.path.join(work, "walk")
        os.makedirs(os.path.join(self.folder, "home"), exist_ok=True)
        os.makedirs(os.path.join(self.folder, "run"), mode=0o700, exist_ok=True)
        self.user = None
        self.starts = 0
        self.process = None
        if path.endswith(".exe"):
            # Wine names the X windows of a Windows program after its file.
            self.command, self.cwd, self.env = [os.environ["WINELOADER"], path], os.path.dirname(path), dict(os.environ)
            self.window_class = os.path.basename(path)
            return
        self.window_class = "korvane"
        # The program's folder is where its dialogs start: a copy of its own in the walk's folder, under the
        # program's name, which names its windows.
        self.command, self.cwd = [os.path.join(self.folder, "korvane")], self.folder
        shutil.copy2(path, self.command[0])
        if os.getuid() == 0:
            self.user = pwd.getpwnam("nobody")
            os.chmod(work, 0o711)
            for root, dirs, files in os.walk(self.folder):
                for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.chown(name, self.user.pw_uid, self.user.pw_gid)
        self.env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=os.path.join(self.folder, "home"),
                        XDG_RUNTIME_DIR=os.path.join(self.folder, "run"))
        for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(name, None)
        # The leak checker's suppressions, where the program's user can read them.
        options = self.env.get("LSAN_OPTIONS", "")
        found = re.search(r"suppressions=([^:]+)", options)
        if found:
            copy = os.path.join(self.folder, "lsan.supp")
            shutil.copy(found.group(1), copy)
            os.chmod(copy, 0o644)
            self.env["LSAN_OPTIONS"] = options.replace(found.group(0), f"suppressions={copy}")

    def drop_rights(self):
        if self.user:
            os.setgroups([])
            os.setgid(self.user.pw_gid)
            os.setuid(self.user.pw_uid)

    def start(self):
        self.starts += 1
        self.log_path = os.path.join(self.folder, f"run-{self.starts}.log")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(self.command, cwd=self.cwd, env=self.env, stdout=log,
                                            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                            preexec_fn=self.drop_rights)

    def output(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def ended(self):
        """None while it runs; otherwise what was wrong with its end, or "" when it ended as defined."""
        code = self.process.poll()
        if code is None:
            return None
        output = self.output()
        if code < 0:
            return f"the program ended by signal {-code}"
        if code not in DEFINED_EXITS:
            return f"the program ended with exit status {code}"
        if SANITIZER_REPORTS.search(output):
            return f"the program's sanitizer reported an error (exit status {code})"
        return ""

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def action(rng, screen, windows):
    """One random action: what it is, in words, and the function that gives it; None when the chosen window
    went away meanwhile."""
    window = rng.choice(windows)
    place = screen.geometry(window)
    if place is None:
        return None
    x, y, width, height = place
    roll = rng.random()
    if roll < 0.55:
        button = rng.choices([1, 3, 2], weights=[85, 10, 5])[0]
        px, py = x + rng.randrange(max(width, 1)), y + rng.randrange(max(height, 1))
        return f"click {button} at {px},{py} in {window.id:#x}", lambda: screen.click(px, py, button)
    # Keys go to the window that has the keyboard: the chosen one is activated first, unless it is a pop-up,
    # which holds the keyboard while it is open.
    activate = (lambda: screen.activate(window)) if window.id in screen.managed() else (lambda: None)
    if roll < 0.9:
        key = "Escape" if rng.random() < 0.06 else rng.choice(KEYS)
        return f"key {key} in {window.id:#x}", lambda: (activate(), screen.key(key))
    text = "".join(rng.choice(TYPED) for _ in range(rng.randint(1, 8)))
    return f"type {text!r} in {window.id:#x}", lambda: (activate(), screen.type(text))


def wait_for_windows(screen, program, deadline):
    """The program's shown windows, once there are any; [] when it ended meanwhile. A window that is
    minimised with all the others is brought back as a player would, from the window list."""
    restored = time.monotonic() + 5
    while time.monotonic() < deadline:
        windows = screen.shown_windows(program.window_class)
        if windows or program.ended() is not None:
            return windows
        if time.monotonic() > restored:
            for window in screen.managed():
                screen.activate(screen.display.create_resource_object("window", window))
            restored = time.monotonic() + 5
        time.sleep(0.05)
    raise Failure("the program showed no window for 60 s while it ran")


def walk(program, actions, seed, minutes):
    rng = random.Random(seed)
    screen = Screen()
    recent = collections.deque(maxlen=40)
    end = time.monotonic() + 60 * minutes
    done = 0
    try:
        program.start()
        while done < actions and time.monotonic() < end:
            wrong = program.ended()
            if wrong is None:
                windows = wait_for_windows(screen, program, time.monotonic() + 60)
                wrong = program.ended() if not windows else None
            if wrong:
                raise Failure(wrong)
            if wrong == "":
                recent.append(f"-- the program ended as defined ({program.process.returncode}); started again")
                program.start()
                continue
            chosen = action(rng, screen, windows)
            if chosen is None:
                continue
            what, give = chosen
            recent.append(what)
            done += 1
            give()
        program.stop()
        print(f"ok: {done} actions with seed {seed}, the program started {program.starts} times")
    except Failure as failure:
        print(f"FAIL: {failure} after {done} actions of the walk with seed {seed}")
        print("the last actions, oldest first:")
        for line in recent:
            print(f"  {line}")
        print("--- the program's output")
        print(program.output()[-20000:])
        program.stop()
        return False
    return True


def main():
    path, work, actions, seed, minutes = sys.argv[1:6]
    print(f"random walk: {actions} actions, seed {seed}, {minutes} minutes at most"
          f" (replay: KORVANE_WALK_SEED={seed})", flush=True)
    return 0 if walk(Program(path, work), int(actions), int(seed), float(minutes)) else 1


if __name__ == "__main__":
    sys.exit(main())
