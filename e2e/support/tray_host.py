"""A desktop's tray, as far as a program sees it, for the tray tests:

  tray_host.py watch FILE   owns org.kde.StatusNotifierWatcher on the session
                            bus and writes each item that registers ("bus-name
                            object-path") to FILE, one a line
  tray_host.py menu ITEM    prints the item's title and its menu's entries as
                            JSON ({"title", "entries": [{"id", "label",
                            "enabled", "separator"}]})
  tray_host.py click ITEM LABEL
                            clicks the entry with that label, as a tray does

ITEM is a line of FILE. The bus is the one DBUS_SESSION_BUS_ADDRESS names."""
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Watcher(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.record = record
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names its object path, or its bus name with the usual path.
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, "/StatusNotifierItem"
        self.items.append(f"{name}{path}")
        with open(self.record, "a", encoding="utf8") as file:
            file.write(f"{name} {path}\n")
        self.StatusNotifierItemRegistered(f"{name}{path}")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()


def watch(record):
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, record)
    name = dbus.service.BusName(WATCHER, bus)
    watcher.StatusNotifierHostRegistered()
    print("watching", flush=True)
    GLib.MainLoop().run()
    del name


def entries(bus, item):
    name, path = item.split(" ")
    properties = dbus.Interface(bus.get_object(name, path), PROPERTIES)
    title = str(properties.Get(ITEM, "Title"))
    menu_path = properties.Get(ITEM, "Menu")
    menu = dbus.Interface(bus.get_object(name, menu_path), MENU)
    _, layout = menu.GetLayout(0, -1, ["label", "enabled", "type", "visible"])
    found = []
    for child in layout[2]:
        ident, props, _ = child
        if not props.get("visible", True):
            continue
        found.append({
            "id": int(ident),
            "label": str(props.get("label", "")).replace("_", ""),
            "enabled": bool(props.get("enabled", True)),
            "separator": str(props.get("type", "")) == "separator",
        })
    return title, found, menu


def main():
    mode = sys.argv[1]
    if mode == "watch":
        watch(sys.argv[2])
        return
    bus = dbus.SessionBus()
    title, found, menu = entries(bus, sys.argv[2])
    if mode == "menu":
        json.dump({"title": title, "entries": found}, sys.stdout)
    elif mode == "click":
        entry = next(e for e in found if e["label"] == sys.argv[3])
        try:
            menu.Event(entry["id"], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())))
        except dbus.exceptions.DBusException as error:
            # Quit may end the program before its menu answers the click,
            # as a desktop's tray sees it too; the click was delivered.
            if error.get_dbus_name() != "org.freedesktop.DBus.Error.NoReply":
                raise


main()
