#!/usr/bin/python3
"""Both programs on the desktops members use: a Wayland session with XWayland (as GNOME
and KDE Plasma have) and one without, each on weston's headless back end, and the
notification area of the StatusNotifierItem kind (KDE Plasma, GNOME's AppIndicator
extension, and the SNI plug-ins of the others) beside the old XEmbed one.

    desktops.py <scenario> --bin-dir DIR --fake-client FILE --work DIR --site URL ...

CTest runs each scenario as a test of its own (label "desktop"); see CMakeLists.txt. A
scenario whose packages are missing is skipped, and says which.
"""

import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing of ours lands in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from harness import (  # noqa: E402
    Demo,
    Desktop,
    Eyes,
    Failure,
    MAIN_TITLE,
    Processes,
    SKIP_CODE,
    STORE_FILE,
    Skipped,
    _ini_quote,
    _read_line,
    _remove_tree,
    expect,
    log,
    wait_for_exit,
    wait_until,
)

DEMO_ADDRESS = "demo@pelorin.example"
DEMO_PASSWORD = "123456"
NEWS_TITLE = "FalvanePelorin"
NO_TRAY_MESSAGE = "シェル通知アイコンが作成できません"
# What Qt says when it is asked for a window's opacity on a display that has none.
OPACITY_WARNING = "does not support setting window opacity"
WAYLAND_PLUGIN = "libqwayland-generic.so"
TRIAL_LIMIT = 170  # under CTest's time-out, so that the trial still ends what it started


def require_program(program, package):
    path = shutil.which(program)
    if not path:
        raise Skipped(f"{program} is not installed (Debian package {package})")
    return path


def require_python_module(module, package):
    try:
        __import__(module)
    except ImportError:
        raise Skipped(f"the Python module {module} is missing (Debian package {package})")


def qt_plugin_folders():
    result = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"], capture_output=True, text=True)
    folders = [result.stdout.strip()] if result.returncode == 0 and result.stdout.strip() else []
    return folders + glob.glob("/usr/lib/*/qt6/plugins")


def require_wayland_plugin():
    for folder in qt_plugin_folders():
        if os.path.exists(os.path.join(folder, "platforms", WAYLAND_PLUGIN)):
            return
    raise Skipped(f"Qt's Wayland platform ({WAYLAND_PLUGIN}) is not installed (Debian package qt6-wayland)")


# ---- A Wayland session ------------------------------------------------------------------


class WaylandSession:
    """weston on its headless back end, drawing with pixman so that what it shows can be
    pictured, in a runtime folder of its own; XWayland beside it when asked for; a
    session bus with the accessibility bus on it; and a user of its own. The programs
    get the environment a Wayland session gives them: WAYLAND_DISPLAY and
    XDG_SESSION_TYPE, DISPLAY when XWayland is there, and no QT_QPA_PLATFORM."""

    def __init__(self, processes, folder, xwayland, width=1024, height=880):
        require_program("weston", "weston")
        if xwayland:
            require_program("Xwayland", "xwayland")
            self._x11_socket_folder()
        self.processes = processes
        self.folder = folder
        self.user = _UserFolders(folder)
        # Sockets live here, and their paths must stay short: a private folder in /tmp.
        self.runtime = tempfile.mkdtemp(prefix="pelorin-wl-")
        self.socket = "wayland-pelorin"
        self.weston_log = os.path.join(folder, "weston.log")
        argv = ["weston", "--backend=headless-backend.so", "--use-pixman", f"--width={width}",
                f"--height={height}", f"--socket={self.socket}", "--idle-time=0", "--no-config",
                f"--log={self.weston_log}",
                # Lets weston-screenshooter picture the screen.
                "--debug"]
        if xwayland:
            argv.append("--xwayland")
        base = self.user.env(self.runtime)
        self.compositor = processes.start("weston", argv, base)
        wait_until("weston to listen", lambda: self._ended_early() or os.path.exists(
            os.path.join(self.runtime, self.socket)), timeout=30)
        self.display = None
        if xwayland:
            match = wait_until("weston to start XWayland", lambda: self._ended_early() or re.search(
                r"xserver listening on display (:\d+)", self._log()), timeout=30)
            self.display = match.group(1)

        env = dict(base, WAYLAND_DISPLAY=self.socket, XDG_SESSION_TYPE="wayland")
        if self.display:
            env["DISPLAY"] = self.display
        self.bus = processes.start("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   env, stdout=subprocess.PIPE)
        self.bus_address = _read_line(self.bus.stdout.fileno(), 15, "the session bus to tell its address")
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"], env=env, check=True, stdout=subprocess.DEVNULL, timeout=30)
        self.env = env
        # The accessibility bus is read from this process too.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        log(f"Wayland session {self.socket} in {self.runtime}" + (f", XWayland {self.display}" if xwayland else
                                                                 ", no XWayland"))

    @staticmethod
    def _x11_socket_folder():
        """XWayland puts its socket in /tmp/.X11-unix, which weston does not make."""
        folder = "/tmp/.X11-unix"
        if os.path.isdir(folder):
            return
        if os.geteuid() != 0:
            raise Skipped(f"{folder} is missing and only root may make it (any X server started as root does)")
        os.makedirs(folder, exist_ok=True)
        os.chmod(folder, 0o1777)

    def _log(self):
        try:
            with open(self.weston_log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def _ended_early(self):
        if self.compositor.poll() is not None:
            raise Failure(f"weston ended at start (status {self.compositor.returncode}):\n{self._log()[-3000:]}")
        return False

    def x_window_titles(self):
        """The titles of the X windows on XWayland (none without it)."""
        if not self.display:
            return []
        result = subprocess.run(["xwininfo", "-root", "-tree", "-display", self.display], capture_output=True,
                                text=True, timeout=30)
        return re.findall(r'^\s+0x[0-9a-f]+ "(.*?)"', result.stdout, re.M)

    def screenshot(self, path):
        """The whole screen as weston draws it."""
        require_program("weston-screenshooter", "weston")
        before = set(glob.glob(os.path.join(self.folder, "wayland-screenshot*.png")))
        subprocess.run(["weston-screenshooter"], env=self.env, cwd=self.folder, timeout=60, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        taken = set(glob.glob(os.path.join(self.folder, "wayland-screenshot*.png"))) - before
        expect(len(taken) == 1, "weston-screenshooter wrote no picture")
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        shutil.move(taken.pop(), path)
        return path

    def close(self):
        _remove_tree(self.runtime)


class _UserFolders:
    """Home, settings, data and cache folders of a user of the trial's own."""

    def __init__(self, folder):
        self.home = os.path.join(folder, "home")
        self.config = os.path.join(folder, "config")
        self.data = os.path.join(folder, "data")
        self.cache = os.path.join(folder, "cache")
        for path in (self.home, self.config, self.data, self.cache):
            os.makedirs(path, exist_ok=True)

    def env(self, runtime):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.data,
            "XDG_CACHE_HOME": self.cache,
            "XDG_RUNTIME_DIR": runtime,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        }
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"  # the web engine's sandbox cannot run as root
        return env


def write_store(config, sections):
    """The settings file as the programs keep it: INI, one group per section, every value
    a quoted string."""
    lines = []
    for section, values in sections.items():
        lines.append(f"[{section}]")
        lines.extend(f"{key}={_ini_quote(value)}" for key, value in values.items())
        lines.append("")
    with open(os.path.join(config, STORE_FILE), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


# ---- What both programs must do in a session ---------------------------------------------


def program_log(trial, name):
    with open(os.path.join(trial.folder, f"{name}.log"), encoding="utf-8", errors="replace") as f:
        return f.read()


def wait_for_home_page(trial, eyes, app):
    """The client's home page, loaded: the demo served it for the account, the status
    bar names the member, and the toolbar says the page is complete (stop off, reload
    on: what the client does when the top document has loaded)."""
    trial.demo.wait_for_request(r"\[site\] GET /quenvel/index\.php\?m=demo(@|%40)pelorin\.example&p=123456\S* -> 200",
                                what="the client to ask for the home page of the demo account", timeout=60)

    def complete():
        window = eyes.window("Pelorin", MAIN_TITLE)
        if not window:
            return None
        stop = eyes.find(window[0], role="push button", name="中止")
        reload = eyes.find(window[0], role="push button", name="再読み込み")
        member = eyes.find(window[0], role="label", name=f"ID: {DEMO_ADDRESS}")
        if stop and reload and member and "enabled" not in eyes.states(stop) and "enabled" in eyes.states(reload):
            return window[0]
        return None

    return wait_until("the home page to be complete in the main window", complete, timeout=60, interval=0.3)


def client_in_session(trial, session, xwayland, screenshot=None):
    eyes = trial.eyes
    write_store(session.user.config, {"frmPelorin": {"gUserName": DEMO_ADDRESS, "gPass": DEMO_PASSWORD}})
    env = dict(session.env, QT_LOGGING_RULES="pelorin.platform.debug=true")
    client = trial.processes.start("Pelorin", [trial.program("Pelorin")], env, cwd=session.user.home)
    app = eyes.wait_app("Pelorin", timeout=60)
    wait_for_home_page(trial, eyes, app)
    expect(client.poll() is None, "the client ended")
    said = program_log(trial, "Pelorin")
    if xwayland:
        expect("running as an X client" in said, "the client did not choose X through XWayland:\n" + said[-2000:])
        expect(MAIN_TITLE in session.x_window_titles(), "the main window is not an X window on XWayland")
    else:
        expect("running as a Wayland client" in said, "the client did not choose Wayland:\n" + said[-2000:])
    # The splash came and went on the way: asked of no opacity it cannot have.
    expect(OPACITY_WARNING not in said, "the client asked Wayland for a window's opacity:\n" + said[-2000:])
    log("the client's home page is loaded" + (" as an X client" if xwayland else " as a Wayland client"))
    if screenshot:
        log(f"screenshot: {session.screenshot(screenshot)}")
    client.send_signal(signal.SIGTERM)
    expect(wait_for_exit(client, 30, "the client after SIGTERM") == 0, "the client did not end with 0")


def notifier_without_tray(trial, session):
    """No notification area of either kind: the message, and the end."""
    eyes = trial.eyes
    news = trial.processes.start("PelorinNews-alone", [trial.program("PelorinNews")], session.env,
                                 cwd=session.user.home)
    box, app = eyes.wait_window("PelorinNews", "エラー")
    text = eyes.wait_find(box, "the message's text", role="label", name=NO_TRAY_MESSAGE)
    log(f"without a notification area the notifier says {eyes.name(text)!r}")
    ok = eyes.wait_find(box, "the message's OK button", role="push button", name_regex=r"^(OK|&OK)$")
    expect(ok.do_action(0), "the OK button could not be pressed")  # as a screen reader's user does
    expect(wait_for_exit(news, 30, "the notifier after its message") == 1, "the notifier did not end with 1")


def notifier_in_sni_tray(trial, session, xwayland):
    """A notification area of the StatusNotifierItem kind: the notifier's icon is in it."""
    from sni_host import StatusNotifierHost

    host = StatusNotifierHost(session.bus_address)
    try:
        env = dict(session.env, QT_LOGGING_RULES="pelorin.platform.debug=true")
        news = trial.processes.start("PelorinNews", [trial.program("PelorinNews")], env, cwd=session.user.home)
        item = host.wait_for_item()
        tooltip = host.properties(item)["ToolTip"]
        expect(tooltip[2] == NEWS_TITLE, f"the icon's tooltip is {tooltip[2]!r}")
        log(f"the notifier's icon is in the tray: {item}, tooltip {tooltip[2]!r}")
        said = program_log(trial, "PelorinNews")
        chose = "running as an X client" if xwayland else "running as a Wayland client"
        expect(chose in said, f"the notifier did not say {chose!r}:\n{said[-2000:]}")
        news.send_signal(signal.SIGTERM)
        expect(wait_for_exit(news, 30, "the notifier after SIGTERM") == 0, "the notifier did not end with 0")
    finally:
        host.close()


def wayland(trial, xwayland):
    require_python_module("gi", "python3-gi")
    require_program("weston", "weston")
    if xwayland:
        require_program("Xwayland", "xwayland")
    else:
        require_wayland_plugin()
    trial.open_demo()
    session = trial.session = WaylandSession(trial.processes, trial.folder, xwayland)
    trial.eyes = Eyes()
    shot = trial.args.screenshots and os.path.join(trial.args.screenshots,
                                                   "wayland-xwayland.png" if xwayland else "wayland.png")
    client_in_session(trial, session, xwayland, shot)
    notifier_without_tray(trial, session)
    notifier_in_sni_tray(trial, session, xwayland)


def wayland_xwayland(trial):
    """A Wayland session with XWayland: both programs are X clients there."""
    wayland(trial, xwayland=True)


def wayland_native(trial):
    """A Wayland session without XWayland: both programs are Wayland clients."""
    wayland(trial, xwayland=False)


# ---- The StatusNotifierItem tray ----------------------------------------------------------


def install_notifier(trial):
    """The notifier in a folder of its own, with a stand-in for the client beside it."""
    folder = os.path.join(trial.folder, "bin")
    os.makedirs(folder, exist_ok=True)
    shutil.copy2(trial.program("PelorinNews"), folder)
    shutil.copy2(trial.args.fake_client, os.path.join(folder, "Pelorin"))
    return folder


def sni_tray(trial):
    """On an X desktop whose notification area speaks StatusNotifierItem: the notifier's
    icon, its tooltip and picture, a left click that starts the client, and its menu."""
    require_python_module("gi", "python3-gi")
    from sni_host import StatusNotifierHost

    runtime = trial.runtime = tempfile.mkdtemp(prefix="pelorin-sni-")
    desktop = Desktop(trial.processes, trial.folder, runtime)
    trial.desktop = desktop
    host = StatusNotifierHost(desktop.bus_address)
    try:
        folder = install_notifier(trial)
        news = trial.processes.start("PelorinNews", [os.path.join(folder, "PelorinNews")], desktop.env,
                                     cwd=desktop.home)
        item = host.wait_for_item()
        log(f"registered: {item}")

        # What the panel shows: the icon, its tooltip, its name.
        properties = host.properties(item)
        log("properties: " + ", ".join(f"{k}={v!r}" for k, v in sorted(properties.items())
                                       if k not in ("IconPixmap", "ToolTip")))
        expect(properties.get("Id") == "PelorinNews", f"the item's Id is {properties.get('Id')!r}")
        expect(properties.get("Status") == "Active", f"the item's Status is {properties.get('Status')!r}")
        tooltip_icon, tooltip_pixmaps, tooltip_title, tooltip_text = properties["ToolTip"]
        expect(tooltip_title == NEWS_TITLE, f"the tooltip says {tooltip_title!r}, not {NEWS_TITLE!r}")
        pixmaps = properties.get("IconPixmap") or []
        expect(pixmaps, "the item shows no picture (IconPixmap is empty)")
        sizes = sorted((w, h) for w, h, _ in pixmaps)
        for width, height, data in pixmaps:
            expect(len(data) == width * height * 4, f"a {width}x{height} picture of {len(data)} bytes")
        # ARGB in network order: the picture is drawn (opaque pixels) and not one colour.
        width, height, data = max(pixmaps, key=lambda p: p[0])
        argb = [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]
        opaque = [p for p in argb if p[0] == 255]
        expect(len(opaque) > len(argb) // 4, f"the {width}x{height} picture is mostly transparent")
        expect(len(set(opaque)) > 4, f"the {width}x{height} picture is of one colour")
        log(f"the icon comes in {sizes}, the tooltip says {tooltip_title!r}")

        # Its menu, as the panel opens it: the two visible items and a separator.
        menu = host.menu(item)
        log(f"menu: {menu.children}")
        shown = [entry for entry in menu.children if entry.visible]
        expect([("-" if e.separator else e.label) for e in shown] == ["自動的にメッセージを閉じる", "-", "終了(_C)"],
               f"the menu shows {shown}")
        auto_close = shown[0]
        expect(auto_close.checkable and auto_close.checked, f"{auto_close} is not a checked item")
        hidden = [entry.label for entry in menu.children if not entry.visible]
        expect(hidden == ["常駐する"], f"hidden items: {hidden}")
        if trial.args.screenshots:
            try:
                from sni_panel import picture_menu
            except (ImportError, ValueError) as error:  # ValueError: no GTK 3 for gi
                raise Failure(f"no picture without GTK 3 for Python (Debian package gir1.2-gtk-3.0): {error}")

            os.makedirs(trial.args.screenshots, exist_ok=True)
            log("screenshot: " + picture_menu(host, item, os.path.join(trial.args.screenshots, "tray-menu-sni.png")))

        # A left click starts the client from the notifier's folder.
        marker = os.path.join(folder, "client-started")
        host.activate(item)
        wait_until("the client to be started by a left click", lambda: os.path.exists(marker))
        with open(marker) as f:
            started_in = f.readline().strip()
        expect(os.path.samefile(started_in, folder), f"the client was started in {started_in}, not {folder}")
        log("a left click started the client")

        # The menu's first item turns auto-close off; the panel is told the menu changed.
        updates = host.menu_updates
        host.click(item, auto_close)
        host.wait_until("the menu to say it changed", lambda: host.menu_updates > updates)
        entry = next(e for e in host.menu(item).children if e.id == auto_close.id)
        expect(entry.checkable and not entry.checked, f"after a click the item is {entry}")

        # 終了 ends the notifier, which keeps the member's choice.
        close = shown[2]
        try:
            host.click(item, close)
        except Exception as error:  # the notifier may be gone before it answers
            log(f"the click on 終了 was answered with {error}")
        expect(wait_for_exit(news, 30, "the notifier after 終了") == 0, "the notifier did not end with 0")
        stored = desktop.read_store().get("News", {})
        expect(stored.get("AutoClose") in ("0", "false"), f"AutoClose is stored as {stored.get('AutoClose')!r}")
        log("終了 ended the notifier, which stored AutoClose off")
    finally:
        host.close()


# ---- Running one trial ------------------------------------------------------------------


class Trial:
    def __init__(self, args, name):
        self.args = args
        os.makedirs(args.work, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix=f"{name}-", dir=args.work)
        self.processes = Processes(self.folder)
        self.demo = None
        self.eyes = None
        self.desktop = None
        self.session = None
        self.runtime = None

    def program(self, name):
        return os.path.join(self.args.bin_dir, name)

    def open_demo(self):
        origins = {"site": self.args.site, "account": self.args.account, "guest": self.args.guest,
                   "bet": self.args.bet}
        self.demo = Demo(self.program("pelorin-demo"), origins, self.processes, self.folder)

    def end(self, failed):
        self.processes.end_all()
        if self.session:
            self.session.close()
        if self.runtime:
            _remove_tree(self.runtime)
        if failed:
            log(f"logs kept in {self.folder}")
        else:
            _remove_tree(self.folder)


SCENARIOS = {
    "wayland_xwayland": wayland_xwayland,
    "wayland_native": wayland_native,
    "sni_tray": sni_tray,
}


def _over_time(signum, frame):
    raise Failure(f"the trial took longer than {TRIAL_LIMIT} s")


def _terminate(signum, frame):
    raise SystemExit(f"ended by signal {signum}")


def main():
    parser = argparse.ArgumentParser(description="Pelorin and PelorinNews on Wayland and in an SNI tray")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--bin-dir", required=True, help="folder of Pelorin, PelorinNews and pelorin-demo")
    parser.add_argument("--fake-client", required=True, help="a stand-in for the client, for the notifier")
    parser.add_argument("--work", required=True, help="folder for the trials' user folders and logs")
    parser.add_argument("--screenshots", help="a folder for pictures of the screen (not taken without it)")
    for origin in ("site", "account", "guest", "bet"):
        parser.add_argument(f"--{origin}", required=True, help=f"the build's {origin} origin")
    args = parser.parse_args()
    started = time.monotonic()
    signal.signal(signal.SIGALRM, _over_time)
    signal.signal(signal.SIGTERM, _terminate)
    signal.signal(signal.SIGHUP, _terminate)
    signal.alarm(TRIAL_LIMIT)
    trial = Trial(args, args.scenario)
    failed = True
    try:
        SCENARIOS[args.scenario](trial)
        failed = False
    except Skipped as reason:
        failed = False
        log(f"SKIPPED: {reason}")
        return SKIP_CODE
    except Failure as failure:
        log(f"FAILED: {failure}")
        return 1
    finally:
        signal.alarm(0)
        trial.end(failed)
    log(f"passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
