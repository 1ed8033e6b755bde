#!/usr/bin/env python3
"""Starts the real program as a native Wayland client under a headless sway.

Usage: wayland_smoke.py PROGRAM [--service DEVSERVER SITE_URL --notifications PEER]

Checks that its first window opens at 1512 x 895, that it cannot be made
smaller than its minimum (content 900 x 600, title bar on top), that the
top-left shadow is not painted over, that showing it asks the compositor for
activation once, that without a tray host nothing complains (criticals are
fatal), and that a close request keeps it running, as on X11. Given the dev
service and the notification peer, and where the build's service address is
local and free, it also signs the program in beforehand, and activates one
of its notifications with a token: that token, and no other request, must
reach the compositor.

Runs inside the test command's desktop session (bus and keyring); the X
display is taken away from the program. sway refuses to run as root: as
root it runs as an unprivileged user id. Where sway is missing or cannot
start, the test is skipped (exit status 77) with a line saying why.
"""
import json
import os
import select
import socket
import urllib.parse
import urllib.request
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
APP_ID = "app.sorvane.sorvane_desktop"
TOKEN = "sorvane-smoke-activation-token"
UNPRIVILEGED = "65534"  # nobody
# Generous: the sanitizer build starts several times slower. Every wait ends
# as soon as its condition holds.
SAFETY_TIMEOUT = 120

CONFIG = """\
xwayland disable
output HEADLESS-1 resolution 1920x1080 position 0 0
for_window [app_id=".*"] floating enable
"""


def fail(message):
    print(f"wayland smoke test: {message}", file=sys.stderr)
    sys.exit(1)


PROBLEMS = []


def problem(message):
    """A failed check that does not stop the later ones."""
    print(f"wayland smoke test: {message}", file=sys.stderr)
    PROBLEMS.append(message)


def skip(message):
    print(f"wayland smoke test: SKIPPED: {message}")
    sys.exit(SKIP)


def wait_for(condition, what, timeout=SAFETY_TIMEOUT, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            fail(f"{what}: not within the safety timeout of {timeout} s")
        time.sleep(interval)


class Sway:
    def __init__(self, scratch):
        self.runtime = os.path.join(scratch, "runtime")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(scratch, "sway.config")
        with open(config, "w", encoding="utf-8") as out:
            out.write(CONFIG)
        os.chmod(scratch, 0o755)
        os.chmod(config, 0o644)
        command = ["sway", "--config", config]
        if os.geteuid() == 0:
            os.chown(self.runtime, int(UNPRIVILEGED), int(UNPRIVILEGED))
            command = ["setpriv", f"--reuid={UNPRIVILEGED}", f"--regid={UNPRIVILEGED}",
                       "--clear-groups"] + command
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": scratch,
            "XDG_RUNTIME_DIR": self.runtime,
            "WLR_BACKENDS": "headless",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman",
        }
        self.log_path = os.path.join(scratch, "sway.log")
        self.log = open(self.log_path, "w", encoding="utf-8")
        self.process = subprocess.Popen(command, env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.display = None
        self.ipc = None

    def wait_until_running(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                break
            names = os.listdir(self.runtime)
            display = next((n for n in names if re.fullmatch(r"wayland-\d+", n)), None)
            ipc = next((n for n in names if n.startswith("sway-ipc.")), None)
            if display and ipc:
                self.display = display
                self.ipc = os.path.join(self.runtime, ipc)
                if self.msg("-t", "get_version", check=False) is not None:
                    return True
            time.sleep(0.05)
        return False

    def msg(self, *arguments, check=True):
        result = subprocess.run(["swaymsg", "-s", self.ipc, "-r", *arguments],
                                capture_output=True, text=True, check=False)
        if result.returncode != 0:
            if check:
                fail(f"swaymsg {' '.join(arguments)}: {result.stderr.strip() or result.stdout}")
            return None
        return json.loads(result.stdout) if result.stdout.strip() else None

    def views(self):
        found = []

        def walk(node):
            if node.get("app_id") is not None or node.get("shell"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.msg("-t", "get_tree"))
        return found

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def screenshot(sway, path):
    """The output as (width, height, rgb bytes), or None without grim."""
    if shutil.which("grim") is None:
        return None
    env = dict(os.environ, WAYLAND_DISPLAY=sway.display, XDG_RUNTIME_DIR=sway.runtime)
    subprocess.run(["grim", "-t", "ppm", path], env=env, check=True)
    with open(path, "rb") as picture:
        data = picture.read()
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if header is None:
        fail("grim wrote no binary PPM")
    width, height = int(header.group(1)), int(header.group(2))
    return width, height, data[header.end():]


def pixel(picture, x, y):
    width, _, rgb = picture
    offset = (y * width + x) * 3
    return tuple(rgb[offset:offset + 3])


class Notifications:
    """The dev service with a signed-in session, and the notification peer."""

    def __init__(self, scratch, devserver, site, peer):
        self.service = None
        self.peer = None
        address = urllib.parse.urlsplit(site)
        if address.scheme != "http" or address.hostname != "127.0.0.1" or not address.port:
            self.reason = f"the build's service address {site} is not the local dev service"
            return
        with socket.socket() as probe:
            # As the service binds it: connections of an earlier run that
            # are still winding down do not count.
            probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                probe.bind(("127.0.0.1", address.port))
            except OSError:
                self.reason = f"port {address.port} of the dev service is taken"
                return
        self.reason = None
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(scratch, "service-cache"))
        self.service = subprocess.Popen(
            [devserver, "--port", str(address.port), "--demo", "--demo-interval", "1", "--quiet"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def answering():
            if self.service.poll() is not None:
                fail(f"the dev service ended (status {self.service.returncode}) at start")
            with socket.socket() as probe:
                return probe.connect_ex(("127.0.0.1", address.port)) == 0

        wait_for(answering, "the dev service")
        request = urllib.request.Request(
            site + "/api/v1/app/auth/login",
            data=json.dumps({"email": "demo@sorvane.dev", "password": "sorvane-demo"}).encode(),
            headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as answer:
            token = json.load(answer)["token"]
        # The program finds the session where it keeps it.
        subprocess.run(["secret-tool", "store", "--label=Sorvane auth_token",
                        "xdg:schema", APP_ID, "key", "auth_token"],
                       input=token, text=True, check=True)
        self.peer = subprocess.Popen([peer, TOKEN], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.expect("ready")

    def expect(self, word, timeout=SAFETY_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.peer.stdout], [], [], 0.5)
            if ready:
                line = self.peer.stdout.readline()
                if not line:
                    fail("the notification peer ended")
                words = line.split()
                if words and words[0] == word:
                    return words[1:]
        fail(f"the notification peer did not report '{word}' within {timeout} s")
        return None

    def stop(self):
        for process in (self.peer, self.service):
            if process is not None and process.poll() is None:
                if process is self.peer:
                    process.stdin.close()
                process.terminate()
                process.wait()


def main():
    arguments = sys.argv[1:]
    if len(arguments) not in (1, 6) or (len(arguments) == 6 and (
            arguments[1] != "--service" or arguments[4] != "--notifications")):
        fail("usage: wayland_smoke.py PROGRAM [--service DEVSERVER SITE_URL --notifications PEER]")
    program = os.path.abspath(arguments[0])
    for tool in ("sway", "swaymsg"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (scripts/setup installs it); no compositor to run under")
    if os.geteuid() == 0 and shutil.which("setpriv") is None:
        skip("running as root without setpriv: sway cannot be started as another user")

    scratch = tempfile.mkdtemp(prefix="sorvane-wayland-")
    sway = Sway(scratch)
    client = None
    notifications = None
    try:
        if not sway.wait_until_running():
            sway.stop()
            with open(sway.log_path, encoding="utf-8", errors="replace") as log:
                tail = "".join(log.readlines()[-5:])
            skip(f"sway could not start a headless compositor here:\n{tail}")

        if len(arguments) == 6:
            notifications = Notifications(scratch, arguments[2], arguments[3], arguments[5])
            if notifications.reason:
                print(f"wayland smoke test: notification activation not checked: "
                      f"{notifications.reason}")
                notifications = None

        home = os.path.join(scratch, "home")
        os.mkdir(home)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XAUTHORITY")}
        env.update({
            "GDK_BACKEND": "wayland",
            "WAYLAND_DISPLAY": sway.display,
            "WAYLAND_DEBUG": "1",
            "XDG_RUNTIME_DIR": sway.runtime,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            # Without a tray host the tray must stay quiet; any critical
            # warning ends the program.
            "G_DEBUG": "fatal-criticals",
        })
        client_log_path = os.path.join(scratch, "client.log")
        client_log = open(client_log_path, "w", encoding="utf-8")
        client = subprocess.Popen([program], env=env, stdout=client_log,
                                  stderr=subprocess.STDOUT)

        def client_log_text():
            client_log.flush()
            with open(client_log_path, encoding="utf-8", errors="replace") as log:
                return log.read()

        def ended(what):
            text = client_log_text()
            problems = [line for line in text.splitlines()
                        if "CRITICAL" in line or "WARNING" in line or "ERROR" in line]
            fail(f"the program ended (status {client.returncode}) {what}:\n"
                 + "\n".join(problems[-10:]))

        def ours():
            if client.poll() is not None:
                ended("while the test waited for its window")
            return [v for v in sway.views() if v.get("app_id") == APP_ID and v.get("visible")]

        def activations():
            text = client_log_text()
            return (len(re.findall(r"-> xdg_activation_v1@\d+\.activate\(", text)),
                    len(re.findall(r"-> xdg_activation_v1@\d+\.get_activation_token\(", text)))

        window = wait_for(ours, "a window of the program")[0]
        if window.get("name") != "Sorvane":
            problem(f"the first window is titled {window.get('name')!r}, not 'Sorvane'")
        # The first show asks for activation once it is on screen.
        wait_for(lambda: activations()[0] > 0, "the window's activation request")
        # Placed and sized by now.
        window = wait_for(ours, "a window of the program")[0]
        # The size is the window's without its header bar, as on X11 where
        # the window manager draws the title bar.
        geometry = window["window_rect"]
        header = geometry["height"] - 895
        if geometry["width"] != 1512 or not 0 < header < 100:
            problem(f"the first window is {geometry['width']} x {geometry['height']} with its"
                    " header bar, not 1512 x 895 below one")

        # The top-left shadow shows the background through it: not painted.
        picture = screenshot(sway, os.path.join(scratch, "first.ppm"))
        if picture is not None:
            left = window["rect"]["x"] + geometry["x"]
            top = window["rect"]["y"] + geometry["y"]
            for dx, dy in ((-3, 40), (40, -3), (-3, -3)):
                if pixel(picture, left + dx, top + dy) == (0, 0, 0):
                    problem(f"the shadow at ({dx}, {dy}) from the window's top-left corner"
                            " is painted black")
                    break

        # Smaller than the minimum: the window stops there, with the whole
        # minimum left for the content below the header bar.
        con = window["id"]
        # The program's answer: the window geometry it commits after the
        # compositor's next configure (which may already be clamped to the
        # minimum the program announced).
        before = len(client_log_text())
        sway.msg(f"[con_id={con}]", "resize", "set", "400", "300", check=False)

        def answer():
            if client.poll() is not None:
                ended("while the test waited for its answer to a smaller size")
            text = client_log_text()[before:]
            asked = re.search(r"] xdg_toplevel@\d+\.configure\([1-9]\d*, [1-9]\d*,", text)
            if asked is None:
                return None
            committed = re.search(r"-> xdg_surface@\d+\.set_window_geometry\(-?\d+, -?\d+,"
                                  r" (\d+), (\d+)\)", text[asked.end():])
            if committed is None:
                return None
            return {"width": int(committed.group(1)), "height": int(committed.group(2))}

        shrunk = wait_for(answer, "the window's answer to a smaller size")
        if shrunk["width"] < 900 or shrunk["height"] - header < 600:
            problem(f"the window shrank to {shrunk['width']} x {shrunk['height'] - header}"
                    f" below its {header} px header bar: the minimum of 900 x 600 is not kept")

        # Showing and focusing at start is one activation request.
        presents = activations()
        if presents[0] != 1:
            problem(f"the window asked for activation {presents[0]} times at start, not once")

        # A close request keeps the program running, as on X11: the window
        # hides to the tray, or with no tray host (as here) is minimized.
        sway.msg(f"[con_id={con}]", "kill")

        def closing():
            if client.poll() is not None:
                ended("after a close request, which should keep it running")
            text = client_log_text()
            asked = re.search(r"] xdg_toplevel@(\d+)\.close\(\)", text)
            if asked is None:
                return None
            after = text[asked.end():]
            if re.search(rf"-> xdg_toplevel@{asked.group(1)}\.set_minimized\(\)", after):
                return "minimized"
            return "hidden" if not ours() else None

        answered = wait_for(closing, "the window's answer to a close request")
        if client.poll() is not None:
            ended("after a close request, which should keep it running")
        if re.search(r"-> xdg_toplevel@\d+\.destroy\(\)", client_log_text()):
            problem("a close request destroyed the window")

        token_note = ""
        if notifications is not None:
            # The program raises notifications for the service's events; the
            # desktop activates one with its token.
            notifications.expect("notified")
            before = len(client_log_text())
            notifications.peer.stdin.write("activate\n")
            notifications.peer.stdin.flush()
            wait_for(lambda: re.search(r'-> xdg_activation_v1@\d+\.activate\("' + TOKEN + '"',
                                       client_log_text()[before:]),
                     "the notification's activation token at the compositor")
            # Whatever the program sends along with it is out before it
            # answers the compositor's next event.
            mark = len(client_log_text())
            sway.msg(f"[con_id={con}]", "resize", "set", "1000", "700", check=False)
            end = wait_for(lambda: re.search(r"] xdg_toplevel@\d+\.configure\(",
                                             client_log_text()[mark:]),
                           "the compositor's next configure")
            sent = client_log_text()[before:mark + end.start()]
            count = len(re.findall(r"-> xdg_activation_v1@\d+\.activate\(", sent))
            minted = len(re.findall(r"-> xdg_activation_v1@\d+\.get_activation_token\(", sent))
            if count != 1 or minted != 0:
                problem(f"a notification's activation asked for activation {count} times and"
                        f" minted {minted} tokens of its own, not once with the desktop's token")
            token_note = ", a notification's token passed on"

        if PROBLEMS:
            sys.exit(1)
        print(f"wayland smoke test: window {geometry['width']} x {geometry['height'] - header}"
              f" below a {header} px header bar, kept at {shrunk['width']} x"
              f" {shrunk['height'] - header} when made smaller,"
              f" {presents[0]} activation request, {answered} on a close request{token_note}")
    finally:
        if client is not None and client.poll() is None:
            client.terminate()
            try:
                client.wait(30)
            except subprocess.TimeoutExpired:
                client.kill()
                client.wait()
        if notifications is not None:
            notifications.stop()
        sway.stop()
        if os.environ.get("SORVANE_KEEP_WAYLAND_SMOKE"):
            print(f"wayland smoke test: kept {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
