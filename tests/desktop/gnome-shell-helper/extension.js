// Loaded only by the desktop tests' headless GNOME Shell. Turns on the shell's unsafe mode, so that
// org.gnome.Shell.Eval answers, and gives Eval a few helpers: the windows as the shell sees them, bottom
// to top, and a pointer and a keyboard of Clutter's virtual devices, which reach the compositor as a
// player's own input does.
const { Clutter, Meta } = imports.gi;
const Main = imports.ui.main;

function describe(window) {
    const frame = window.get_frame_rect();
    const client = window.frame_rect_to_client_rect(frame);
    const owner = window.get_transient_for();
    return {
        id: window.get_id(),
        title: window.get_title(),
        x11: window.get_client_type() === Meta.WindowClientType.X11,
        above: window.is_above(),
        minimised: window.minimized,
        focused: window.has_focus(),
        popup: window.is_override_redirect(),
        maximisable: window.can_maximize(),
        frame: [frame.x, frame.y, frame.width, frame.height],
        client: [client.x, client.y, client.width, client.height],
        owner: owner ? owner.get_id() : null,
        xid: parseInt(window.get_description()) || 0,
    };
}

class Helper {
    enable() {
        global.context.unsafe_mode = true;
        // The desktop starts with its windows, not in the overview, which would lie over them.
        if (Main.layoutManager._startingUp) {
            const hasOverview = Main.sessionMode.hasOverview;
            Main.sessionMode.hasOverview = false;
            Main.layoutManager.connect('startup-complete', () => {
                Main.sessionMode.hasOverview = hasOverview;
            });
        }
        const seat = Clutter.get_default_backend().get_default_seat();
        const pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        const keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        const all = () => global.display.sort_windows_by_stacking(global.display.list_all_windows());
        globalThis.korvaneTest = {
            ready: () => {
                if (Main.layoutManager._startingUp)
                    return false;
                if (Main.overview.visible)
                    Main.overview.hide();
                return !Main.overview.visible && !Main.overview.animationInProgress;
            },
            windows: () => all().map(describe),
            click: (x, y) => {
                pointer.notify_absolute_motion(Clutter.CURRENT_TIME, x, y);
                pointer.notify_button(Clutter.CURRENT_TIME, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);
                pointer.notify_button(Clutter.CURRENT_TIME, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED);
            },
            key: name => {
                const keyval = Clutter[`KEY_${name}`];
                keyboard.notify_keyval(Clutter.CURRENT_TIME, keyval, Clutter.KeyState.PRESSED);
                keyboard.notify_keyval(Clutter.CURRENT_TIME, keyval, Clutter.KeyState.RELEASED);
            },
            minimise: id => all().find(w => w.get_id() === id).minimize(),
            move: (id, x, y) => all().find(w => w.get_id() === id).move_frame(true, x, y),
        };
    }

    disable() {
        delete globalThis.korvaneTest;
    }
}

function init() {
    return new Helper();
}
