"""A notification area of the StatusNotifierItem kind, as KDE Plasma's panel, GNOME's
AppIndicator extension and the SNI plug-ins of XFCE, MATE, LXQt and Cinnamon are one:
the StatusNotifierWatcher that items register with, and a host that reads an item's
properties, clicks it and uses its menu through com.canonical.dbusmenu. It draws
nothing: what a panel would show is what it reads here.

Built on GLib's own D-Bus (python3-gi), which answers introspection with the properties
declared below; Qt asks the watcher's IsStatusNotifierHostRegistered property through
introspection before it chooses this protocol over the old XEmbed one.
"""

import os
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


class HostError(Exception):
    """The item or its menu did not answer as a notification area expects."""


class Item:
    """One registered item: the bus name and object path it lives at."""

    def __init__(self, service, path):
        self.service = service
        self.path = path

    def __repr__(self):
        return f"{self.service}{self.path}"


class MenuEntry:
    """One entry of an item's menu, as GetLayout gives it."""

    def __init__(self, entry_id, properties, children):
        self.id = entry_id
        self.properties = properties
        self.children = children

    @property
    def label(self):
        return self.properties.get("label", "")

    @property
    def separator(self):
        return self.properties.get("type") == "separator"

    @property
    def visible(self):
        return self.properties.get("visible", True)

    @property
    def enabled(self):
        return self.properties.get("enabled", True)

    @property
    def checkable(self):
        return self.properties.get("toggle-type", "") in ("checkmark", "radio")

    @property
    def checked(self):
        return self.properties.get("toggle-state", 0) == 1

    def __repr__(self):
        if self.separator:
            return "<separator>"
        marks = ("[x] " if self.checked else "[ ] ") if self.checkable else ""
        return f"{marks}{self.label}" + ("" if self.visible else " (hidden)")


class StatusNotifierHost:
    """The watcher and a host on the bus at `address`. Calls are answered only while
    `pump` or one of the waits runs GLib's loop."""

    def __init__(self, address):
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.items = []
        self.menu_updates = 0
        self.log = []  # what the watcher was told, in order
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        self.connection.register_object(WATCHER_PATH, node.interfaces[0], self._call, self._get, None)
        self._names = {}
        self.host_name = f"org.kde.StatusNotifierHost-{os.getpid()}"
        for name in (WATCHER_NAME, self.host_name):
            self._own(name)
        self.wait_until("the watcher's and the host's names on the bus",
                        lambda: all(self._names.get(n) for n in (WATCHER_NAME, self.host_name)))
        # Menus say when they change; a host listens to every item's.
        self.connection.signal_subscribe(None, MENU_INTERFACE, None, None, None, Gio.DBusSignalFlags.NONE,
                                         self._menu_changed)

    def _own(self, name):
        reply = self.connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "RequestName", GLib.Variant("(su)", (name, 4)),  # DO_NOT_QUEUE
                                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
        self._names[name] = reply.unpack()[0] == 1  # PRIMARY_OWNER
        if not self._names[name]:
            raise HostError(f"the name {name} is taken on this bus")

    # ---- The watcher's side -----------------------------------------------------------

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            (argument,) = parameters.unpack()
            # An item names either its bus name (then it lives at the usual path) or its
            # object path (then it is the caller).
            item = Item(sender, argument) if argument.startswith("/") else Item(argument, "/StatusNotifierItem")
            self.items.append(item)
            self.log.append(f"item registered: {argument!r} from {sender}")
            invocation.return_value(None)
            connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (f"{item.service}{item.path}",)))
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def _get(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [f"{i.service}{i.path}" for i in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def _menu_changed(self, connection, sender, path, interface, signal, parameters):
        if signal in ("LayoutUpdated", "ItemsPropertiesUpdated"):
            self.menu_updates += 1

    # ---- Waiting ----------------------------------------------------------------------

    def pump(self, seconds=0.0):
        """Runs GLib's loop for a while, so that calls to the watcher are answered."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= deadline:
                return
            time.sleep(0.02)

    def wait_until(self, what, condition, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            self.pump()
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise HostError(f"timed out after {timeout} s waiting for {what}")
            self.pump(0.05)

    def wait_for_item(self, timeout=30):
        return self.wait_until("an item to register with the watcher", lambda: self.items and self.items[-1],
                               timeout)

    # ---- The host's side: what a panel asks of an item ----------------------------------

    def _item_call(self, item, interface, method, arguments, reply_type=None, path=None):
        result = self.connection.call_sync(item.service, path or item.path, interface, method, arguments,
                                           GLib.VariantType(reply_type) if reply_type else None,
                                           Gio.DBusCallFlags.NONE, 10000, None)
        return result.unpack() if result is not None else None

    def properties(self, item):
        """Every property of the item (icon, tooltip, title, status, menu, ...)."""
        (values,) = self._item_call(item, "org.freedesktop.DBus.Properties", "GetAll",
                                    GLib.Variant("(s)", (ITEM_INTERFACE,)), "(a{sv})")
        return values

    def activate(self, item, x=0, y=0):
        """A left click on the icon."""
        self._item_call(item, ITEM_INTERFACE, "Activate", GLib.Variant("(ii)", (x, y)))

    def menu_path(self, item):
        return self.properties(item)["Menu"]

    def menu(self, item):
        """The item's menu as a panel opens it: AboutToShow, then the whole layout."""
        path = self.menu_path(item)
        self._item_call(item, MENU_INTERFACE, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)", path)
        _, layout = self._item_call(item, MENU_INTERFACE, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                                    "(u(ia{sv}av))", path)
        return self._entry(layout)

    def _entry(self, layout):
        entry_id, properties, children = layout
        # Children come as variants around (ia{sv}av); unpack() has unwrapped them.
        return MenuEntry(entry_id, dict(properties), [self._entry(child) for child in children])

    def click(self, item, entry):
        """A click on a menu entry, as a panel reports it."""
        self._item_call(item, MENU_INTERFACE, "Event",
                        GLib.Variant("(isvu)", (entry.id, "clicked", GLib.Variant("i", 0), int(time.time()))),
                        path=self.menu_path(item))

    def close(self):
        self.connection.close_sync(None)
