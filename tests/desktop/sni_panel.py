"""A panel that shows what StatusNotifierHost read of an item, drawn with GTK as the
panels of XFCE and MATE draw theirs: a strip along the bottom of the screen with the
item's icon (from its IconPixmap), and the item's menu (from com.canonical.dbusmenu)
opened above it. Used to picture the notifier's menu in an SNI tray; the tests do not
need it (python3-gi with gir1.2-gtk-3.0).
"""

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402

PANEL_HEIGHT = 32


def _icon(properties, side):
    """The item's picture nearest `side` pixels, from its ARGB pixmaps (network order)."""
    width, height, data = min(properties["IconPixmap"], key=lambda p: (abs(p[0] - side), -p[0]))
    rgba = bytearray()
    for i in range(0, len(data), 4):
        a, r, g, b = data[i:i + 4]
        rgba += bytes((r, g, b, a))
    return GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(rgba)), GdkPixbuf.Colorspace.RGB, True, 8, width,
                                           height, width * 4)


def _menu(host, item, entries):
    menu = Gtk.Menu()
    for entry in entries:
        if not entry.visible:
            continue
        if entry.separator:
            widget = Gtk.SeparatorMenuItem()
        elif entry.checkable:
            widget = Gtk.CheckMenuItem.new_with_mnemonic(entry.label)
            widget.set_active(entry.checked)
        else:
            widget = Gtk.MenuItem.new_with_mnemonic(entry.label)
        widget.set_sensitive(entry.enabled)
        if not entry.separator:
            widget.connect("activate", lambda _w, e=entry: host.click(item, e))
        menu.append(widget)
    menu.show_all()
    return menu


def picture_menu(host, item, path, width=480):
    """Opens the item's menu from a panel at the bottom right of the screen and saves a
    picture of that corner to `path`."""
    screen = Gdk.Screen.get_default()
    style = Gtk.CssProvider()
    style.load_from_data(b".wallpaper { background: #5d7d93; } .panel { background: #2e3436; }"
                         b" .panel label { color: #eeeeec; }")
    Gtk.StyleContext.add_provider_for_screen(screen, style, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    # The desktop behind: a plain wallpaper rather than the bare X server's black.
    wallpaper = Gtk.Window(type=Gtk.WindowType.POPUP)
    wallpaper.set_default_size(screen.get_width(), screen.get_height())
    wallpaper.move(0, 0)
    wallpaper.get_style_context().add_class("wallpaper")
    wallpaper.add(Gtk.Box())
    wallpaper.show_all()
    panel = Gtk.Window(type=Gtk.WindowType.POPUP)
    panel.get_style_context().add_class("panel")
    panel.set_default_size(width, PANEL_HEIGHT)
    panel.move(screen.get_width() - width, screen.get_height() - PANEL_HEIGHT)
    box = Gtk.Box(spacing=4)
    box.set_halign(Gtk.Align.END)
    properties = host.properties(item)
    button = Gtk.Button()
    button.set_relief(Gtk.ReliefStyle.NONE)
    button.set_image(Gtk.Image.new_from_pixbuf(_icon(properties, 22)))
    button.set_tooltip_text(properties["ToolTip"][2])
    box.pack_start(button, False, False, 0)
    clock = Gtk.Label(label="12:00")
    clock.set_margin_end(8)
    box.pack_start(clock, False, False, 0)
    panel.add(box)
    panel.show_all()
    host.pump(0.5)

    menu = _menu(host, item, host.menu(item).children)
    menu.popup_at_widget(button, Gdk.Gravity.NORTH_WEST, Gdk.Gravity.SOUTH_WEST, None)
    host.wait_until("the menu to open", lambda: menu.get_visible() and menu.get_window() is not None)
    host.pump(1.0)
    origin = menu.get_toplevel().get_window().get_origin()
    left = max(0, origin[-2] - 24)
    top = max(0, origin[-1] - 16)
    root = Gdk.get_default_root_window()
    picture = Gdk.pixbuf_get_from_window(root, left, top, screen.get_width() - left, screen.get_height() - top)
    picture.savev(path, "png", [], [])
    menu.popdown()
    panel.destroy()
    wallpaper.destroy()
    host.pump(0.2)
    return path
