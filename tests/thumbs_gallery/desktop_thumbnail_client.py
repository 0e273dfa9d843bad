#!/usr/bin/python3
"""The desktop's own thumbnail clients, driven for the shared-cache tests: GNOME's thumbnail
factory (through GObject introspection) and tumbler's D-Bus thumbnailer. The cache home is
$XDG_CACHE_HOME as the test set it. Paths arrive as bytes (os.fsencode of argv).

    check            prints "ok" when GNOME's factory can be loaded (else exits 77, silent)
    uri PATH         the URI GLib gives PATH
    lookup PATH      the entry GNOME's factory finds valid for PATH (normal size), or nothing
    failed PATH      "yes" when GNOME's factory sees a valid failure record of its own
    save PATH        GNOME's factory makes and saves PATH's normal entry; prints the entry
    tumbler PATH...  tumbler's thumbnailer makes the normal entries it finds missing or stale;
                     prints "ready URI" for each it reports ready (nothing without tumbler)
"""
import glob
import os
import subprocess
import sys
import time

# The tests point the data folders at their sandbox; the clients need the system's own (their
# settings schemas, thumbnailers and MIME database), and settings are kept in memory only.
os.environ["XDG_DATA_DIRS"] = ":".join(filter(None, [os.environ.get("XDG_DATA_DIRS"), "/usr/local/share", "/usr/share"]))
os.environ["GSETTINGS_BACKEND"] = "memory"

# GObject's start-up reads the argument vector as UTF-8 and fails on a name that is not.
ARGUMENTS = sys.argv
sys.argv = sys.argv[:1]

try:
    import gi

    gi.require_version("GnomeDesktop", "3.0")
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, Gio, GLib, GnomeDesktop
except (ImportError, ValueError) as missing:
    print(f"GNOME's thumbnail factory is not installed: {missing}", file=sys.stderr)
    sys.exit(77)


def file_of(arg):
    return Gio.File.new_for_path(os.fsencode(arg))


def mtime_of(arg):
    return int(os.stat(os.fsencode(arg)).st_mtime)


def mime_of(arg):
    info = file_of(arg).query_info("standard::content-type", Gio.FileQueryInfoFlags.NONE, None)
    return Gio.content_type_get_mime_type(info.get_content_type())


def factory():
    return GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)


def main(argv):
    command, args = argv[1], argv[2:]
    if command == "check":
        factory()
        print("ok")
        return 0
    if command == "uri":
        print(file_of(args[0]).get_uri())
        return 0
    if command == "lookup":
        path = factory().lookup(file_of(args[0]).get_uri(), mtime_of(args[0]))
        print(path or "")
        return 0
    if command == "failed":
        valid = factory().has_valid_failed_thumbnail(file_of(args[0]).get_uri(), mtime_of(args[0]))
        print("yes" if valid else "no")
        return 0
    if command == "save":
        uri, mtime, mime = file_of(args[0]).get_uri(), mtime_of(args[0]), mime_of(args[0])
        made = factory()
        if not made.can_thumbnail(uri, mime, mtime):
            print("cannot", file=sys.stderr)
            return 1
        try:
            pixbuf = made.generate_thumbnail(uri, mime, None)
        except GLib.Error as error:
            # Its external thumbnailers run in a sandbox that a container may not allow; the
            # factory's own loader makes the same picture then.
            print(f"generate failed ({error.message}); loading in process", file=sys.stderr)
            pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_scale(os.fsencode(args[0]).decode("utf-8", "surrogateescape"), 128, 128, True)
        made.save_thumbnail(pixbuf, uri, mtime, None)
        print(made.lookup(uri, mtime) or "")
        return 0
    if command == "tumbler":
        return tumbler(args)
    print(f"unknown command {command}", file=sys.stderr)
    return 2


TUMBLER = "org.freedesktop.thumbnails.Thumbnailer1"


def start_tumbler(bus):
    """Starts tumbler's daemon on this session bus unless it runs: activation by the bus gives up
    after 25 s, which a loaded machine can need for the daemon's start alone."""
    owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", GLib.Variant("(s)", (TUMBLER,)), None,
                          Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    if owned:
        return None
    daemons = glob.glob("/usr/lib/*/tumbler-1/tumblerd")
    if not daemons:
        return None
    daemon = subprocess.Popen([daemons[0]], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    for _ in range(240):
        time.sleep(0.5)
        owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", GLib.Variant("(s)", (TUMBLER,)), None,
                              Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        if owned or daemon.poll() is not None:
            break
    return daemon


def tumbler(paths):
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        daemon = start_tumbler(bus)
        proxy = Gio.DBusProxy.new_sync(bus, Gio.DBusProxyFlags.NONE, None, TUMBLER,
                                       "/org/freedesktop/thumbnails/Thumbnailer1", TUMBLER, None)
        proxy.call_sync("GetSupported", None, Gio.DBusCallFlags.NONE, 60000, None)
    except GLib.Error as error:
        print(f"no tumbler: {error.message}", file=sys.stderr)
        return 77
    try:
        return queue(proxy, paths)
    finally:
        if daemon:
            daemon.terminate()
            daemon.wait()


def queue(proxy, paths):
    uris = [file_of(p).get_uri() for p in paths]
    mimes = [mime_of(p) for p in paths]
    loop = GLib.MainLoop()
    ready, errors = [], []

    def on_signal(_proxy, _sender, signal, parameters):
        if signal == "Ready":
            ready.extend(parameters.unpack()[1])
        elif signal == "Error":
            errors.append(parameters.unpack())
        elif signal == "Finished":
            loop.quit()

    proxy.connect("g-signal", on_signal)
    proxy.call_sync("Queue", GLib.Variant("(asasssu)", (uris, mimes, "normal", "default", 0)),
                    Gio.DBusCallFlags.NONE, 60000, None)
    print("queued", flush=True)
    GLib.timeout_add_seconds(60, loop.quit)
    loop.run()
    for uri in ready:
        print("ready", uri)
    for error in errors:
        print("error", error, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(ARGUMENTS))
