// Real input for KWin on Wayland, through its org_kde_kwin_fake_input protocol: reads one command a
// line from standard input and answers "ok" once the compositor has taken it.
//   click X Y       the pointer to X,Y on the screen, then a left click
//   key CODE        a press and release of the Linux key code (28 Enter, 1 Esc, 108 Down)
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input *fake;

static void announced(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void withdrawn(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = {announced, withdrawn};

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "fake_input: no Wayland display\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
    wl_display_roundtrip(display);
    if (!fake) {
        fprintf(stderr, "fake_input: the compositor offers no org_kde_kwin_fake_input 4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake, "korvane desktop test", "a player's clicks and keys");
    setvbuf(stdout, NULL, _IOLBF, 0);
    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        int x, y, code;
        if (sscanf(line, "click %d %d", &x, &y) == 2) {
            org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_int(x), wl_fixed_from_int(y));
            wl_display_roundtrip(display);
            org_kde_kwin_fake_input_button(fake, 0x110, 1); // BTN_LEFT pressed
            org_kde_kwin_fake_input_button(fake, 0x110, 0);
        } else if (sscanf(line, "key %d", &code) == 1) {
            org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)code, 1);
            org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)code, 0);
        } else {
            fprintf(stderr, "fake_input: not understood: %s", line);
            return 2;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
        puts("ok");
    }
    wl_display_disconnect(display);
    return 0;
}
