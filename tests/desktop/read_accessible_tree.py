#!/usr/bin/python3
# Reads the running program's accessible tree over AT-SPI as a screen reader does: every window, button,
# label, power box, picker, guide view and the notepad's box and menu must have a role and a name, and the
# buttons must work through their press action. Run by accessibility.sh, which starts the program.
#
# Windows come and go while the test reads the tree: every read of an accessible object goes through
# `read`, which gives None for an object that vanished meanwhile, so a wait sees a closed window as gone
# instead of failing on it. Every wait polls its condition, bounded by a generous time limit.
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
from window_manager_cases import waiting_for  # noqa: E402

# A busy machine can take longer than libatspi's default of 0.8 s to answer one call.
Atspi.set_timeout(30000, 60000)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return ok


def vanished(error):
    """Whether an AT-SPI call failed because its object (or the whole program) is gone."""
    return any(reason in error.message for reason in
               ("No such object path", "UnknownObject", "ServiceUnknown", "was not provided by any"))


def read(get, *args):
    """One read of an accessible object: its value, or None when the object vanished meanwhile."""
    try:
        return get(*args)
    except GLib.GError as error:
        if vanished(error):
            return None
        raise


def role(acc):
    return read(acc.get_role)


def name(acc):
    return read(acc.get_name)


# The state set of the object, or None when it is gone.
def states(acc):
    return read(acc.get_state_set)


def has_state(acc, state):
    s = states(acc)
    return s is not None and s.contains(state)


def wait_for(find, what, timeout=60.0):
    waiting_for(what)
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    failures.append("timed out waiting for " + what)
    print("FAIL: timed out waiting for", what, flush=True)
    sys.exit(1)


def children(acc):
    for i in range(read(acc.get_child_count) or 0):
        child = read(acc.get_child_at_index, i)
        if child is not None:
            yield child


def descendants(acc):
    for child in children(acc):
        yield child
        yield from descendants(child)


def program():
    for app in children(Atspi.get_desktop(0)):
        if name(app) == "korvane":
            app.set_cache_mask(Atspi.Cache.NONE)  # values change while the test reads them
            return app
    return None


def window(title):
    app = program()
    if app is None:
        return None
    for w in children(app):
        if role(w) == Atspi.Role.FRAME and name(w) == title and has_state(w, Atspi.StateType.SHOWING):
            return w
    return None


def gone(title):
    return window(title) is None


def find(win, wanted_role, wanted_name):
    for acc in descendants(win):
        if role(acc) == wanted_role and name(acc) == wanted_name:
            return acc
    return None


def named(win, wanted_role, wanted_name):
    acc = find(win, wanted_role, wanted_name)
    check(acc is not None, f"{name(win)}: no {wanted_role.value_nick} named {wanted_name!r}")
    return acc


def text_of(acc):
    count = read(acc.get_character_count)
    return None if count is None else read(acc.get_text, 0, count)


def actions(acc):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)  # the replacement is not in every libatspi
        return [acc.get_action_name(i).lower() for i in range(acc.get_n_actions())]


# Panes are structure that screen readers do not read by name; everything else has a name, the menu bar
# and the scroll bars included.
def all_named(win):
    unnamed = [r.value_nick for acc in descendants(win)
               if (r := role(acc)) not in (None, Atspi.Role.FILLER) and name(acc) == ""]
    check(not unnamed, f"{name(win)}: controls without a name: {unnamed}")


def press(acc, action="press"):
    names = actions(acc)
    if check(action in names, f"{name(acc)!r} has no {action} action (has {names})"):
        acc.do_action(names.index(action))


def press_key_in(title, key):
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$", "windowfocus", "--sync"],
                   check=True, timeout=60)
    subprocess.run(["xdotool", "key", key], check=True, timeout=60)


# The table window: twenty distance buttons, six angle captions, six power boxes, the picker and two buttons.
table = wait_for(lambda: window("Korvane公式计算器"), "the table window")
angles = [20, 30, 45, 50, 55, 65]
buttons = {n: named(table, Atspi.Role.PUSH_BUTTON, f"{n}屏") for n in range(1, 21)}
for caption in ["角度", "记事本"]:
    named(table, Atspi.Role.PUSH_BUTTON, caption)
for a in angles:
    named(table, Atspi.Role.LABEL, f"{a}度")
boxes = [named(table, Atspi.Role.TEXT, f"{a}度 力度") for a in angles]
picker = named(table, Atspi.Role.COMBO_BOX, "白色")
for n, button in buttons.items():
    if button is not None:
        check("press" in actions(button), f"{n}屏 cannot be pressed")
all_named(table)

# "3屏" pressed through its action shows row 3 in the six power boxes, and the captions get their colons.
press(buttons[3])
expected = ["25", "25", "45", "25", "25", "26"]
wait_for(lambda: all(b is not None for b in boxes) and [text_of(b) for b in boxes] == expected,
         f"the powers of row 3, {expected}")
for a in angles:
    named(table, Atspi.Role.LABEL, f"{a}度：")

# The picker's press opens its drop-down, a list of colours by name; pressing one chooses it.
press(picker)
wait_for(lambda: has_state(picker, Atspi.StateType.EXPANDED), "the picker's drop-down")
drop_down = wait_for(lambda: next((a for a in descendants(picker) if role(a) == Atspi.Role.LIST
                                   and read(a.get_child_count) == 34), None), "the drop-down's list of 34 entries")
entries = list(children(drop_down))
names = [name(e) for e in entries]
check(len(names) == 34 and names[0] == "透明" and names[16] == "白色" and names[-1] == "其它颜色...",
      f"the drop-down lists {names}")
check(all(role(e) == Atspi.Role.LIST_ITEM for e in entries), "the drop-down's entries are not list items")
press(entries[names.index("红色")])
wait_for(lambda: name(picker) == "红色" and states(picker) is not None
         and not has_state(picker, Atspi.StateType.EXPANDED), "the picker to show 红色")

# The guides: a named view whose lines can be read, in both scripts.
press(named(table, Atspi.Role.PUSH_BUTTON, "角度"))
guide = wait_for(lambda: window("Korvane角度说明（简体）"), "the simplified guide")
view = named(guide, Atspi.Role.LABEL, "角度说明")
if view is not None:
    lines = (text_of(view) or "").split("\n")
    check(len(lines) >= 21 and lines[3] == "基本公式：30+-风力=角度 （风力顺+逆-）",
          f"the guide view reads {lines[:4]!r}...")
named(guide, Atspi.Role.COMBO_BOX, "白色")
named(guide, Atspi.Role.PUSH_BUTTON, "确定")
all_named(guide)
press(named(guide, Atspi.Role.PUSH_BUTTON, "简繁转换"))
trad = wait_for(lambda: window("Korvane角度說明（繁體）"), "the traditional guide")
wait_for(lambda: gone("Korvane角度说明（简体）"), "the simplified guide to close")
view = named(trad, Atspi.Role.LABEL, "角度說明")
check(view is not None and len(text_of(view) or "") > 300, "the traditional guide view has no text")
all_named(trad)
press(named(trad, Atspi.Role.PUSH_BUTTON, "確定"))
wait_for(lambda: gone("Korvane角度說明（繁體）"), "the traditional guide to close")

# The notepad: its box and its menus, then its help window through the menu item's action.
press(named(table, Atspi.Role.PUSH_BUTTON, "记事本"))
notepad = wait_for(lambda: window("记事本"), "the notepad")
named(notepad, Atspi.Role.TEXT, "记事本内容")
named(notepad, Atspi.Role.MENU_BAR, "菜单栏")
named(notepad, Atspi.Role.SCROLL_BAR, "记事本内容 垂直滚动条")
for menu, items in [("文件", ["打开", "保存", "关闭"]), ("帮助", ["查看帮助", "关于记事本"])]:
    named(notepad, Atspi.Role.MENU_ITEM, menu)
    named(notepad, Atspi.Role.POPUP_MENU, menu)
    for item in items:
        named(notepad, Atspi.Role.MENU_ITEM, item)
all_named(notepad)
table_states = states(table)
check(table_states is not None and not table_states.contains(Atspi.StateType.SENSITIVE),
      "the table window is not disabled")
press(named(notepad, Atspi.Role.MENU_ITEM, "查看帮助"))
help_window = wait_for(lambda: window("记事本帮助"), "the notepad's help window")
wait_for(lambda: gone("记事本"), "the notepad to make way for its help")
help_box = named(help_window, Atspi.Role.TEXT, "帮助内容")
check(help_box is not None and text_of(help_box), "the help box reads empty")
all_named(help_window)
press(named(help_window, Atspi.Role.PUSH_BUTTON, "确定"))
wait_for(lambda: window("记事本"), "the notepad to come back")
press_key_in("记事本", "Escape")
wait_for(lambda: gone("记事本"), "the notepad to close")

if failures:
    print(f"{len(failures)} failures", flush=True)
    sys.exit(1)
print("the accessible tree reads as it should", flush=True)
