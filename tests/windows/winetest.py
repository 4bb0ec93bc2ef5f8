"""Running Windows programs under Wine on an X server of their own, and driving
their windows with real input (xdotool), for the Windows tests.

Each WineSession has a Wine prefix of its own in a temporary folder and its
own Xvfb display; both go when the session ends.
"""
import os
import re
import shutil
import subprocess
import tempfile
import time

WINE = shutil.which("wine") or "/usr/lib/wine/wine64"
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class WineSession:
    def __init__(self, shots=None, own_display=True):
        self.tmp = tempfile.mkdtemp(prefix="tq60-wine-")
        self.prefix = os.path.join(self.tmp, "wine")
        self.shots = shots
        self.xvfb = None
        self.own_display = own_display
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        WINEARCH="win64")
        self.env.pop("WAYLAND_DISPLAY", None)

    # --- start and end ---------------------------------------------------

    def __enter__(self):
        if self.own_display:
            self.start_xvfb()
        start = time.monotonic()
        subprocess.run([WINE, "wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        subprocess.run([WINESERVER, "-w"], env=self.env, check=True)
        print("wine: prefix ready in %.0f s (%s)" % (time.monotonic() - start, self.prefix), flush=True)
        return self

    def start_xvfb(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            display = f.readline().strip()
        check(display, "Xvfb did not start")
        self.env["DISPLAY"] = ":" + display

    def __exit__(self, *exc):
        subprocess.run([WINESERVER, "-k"], env=self.env, stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    # --- programs --------------------------------------------------------

    def run(self, *args, timeout=120, extra_env=None):
        """Runs a Windows program to its end; returns (exit code, output)."""
        env = dict(self.env, **(extra_env or {}))
        p = subprocess.run([WINE] + list(args), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace").replace("\r\n", "\n")

    def start(self, *args, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        return subprocess.Popen([WINE] + list(args), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_all(self, timeout=120):
        """Waits until every program of the prefix has ended (and the registry is written)."""
        subprocess.run([WINESERVER, "-w"], env=self.env, timeout=timeout)

    def map_com_port(self, number, device):
        """Makes COMnumber the Unix device (or a link to it) for every later start.

        Wine links each of the machine's serial ports (/dev/ttyS0 ...) as COM1,
        COM2 ... whenever its server starts, over a link made by hand; a port
        named under HKLM\\Software\\Wine\\Ports keeps its device instead."""
        code, out = self.run("reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM%d" % number, "/d", device, "/f")
        check(code == 0, "could not map COM%d: %s" % (number, out))
        self.wait_all()
        link = os.path.join(self.prefix, "dosdevices", "com%d" % number)
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(device, link)

    def unix_path(self, windows_path):
        return subprocess.run([WINE, "winepath", "-u", windows_path], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, check=True).stdout.decode().strip()

    def windows_path(self, unix_path):
        return subprocess.run([WINE, "winepath", "-w", unix_path], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, check=True).stdout.decode().strip()

    def user_folder(self, variable):
        """A folder of the Wine user, e.g. LOCALAPPDATA, as a Unix path."""
        _, out = self.run("cmd", "/c", "echo %" + variable + "%")
        return self.unix_path(out.strip())

    def reg_query(self, key):
        """The values of a registry key: {name: data}, or None when the key is missing."""
        code, out = self.run("reg", "query", key)
        if code != 0:
            return None
        values = {}
        for line in out.splitlines():
            m = re.match(r"\s+(\S.*?)\s+(REG_\w+)\s*(.*)$", line)
            if m:
                values[m.group(1)] = m.group(3)
        return values

    # --- windows and input ----------------------------------------------

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL).stdout.decode().split()

    def windows(self, title):
        """Visible windows whose whole title is `title`."""
        return self.xdotool("search", "--onlyvisible", "--name", "^" + re.escape(title) + "$")

    def wait_window(self, title, timeout=60, gone=False):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows(title)
            if bool(found) != gone:
                return found[-1] if found else None
            time.sleep(0.25)
        raise Failure("window %r %s within %d s" % (title, "still shown" if gone else "not shown", timeout))

    def wait_new_window(self, title, known, timeout=30):
        """A window titled `title` that is not among `known` (a box over a window of the same title)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            new = [w for w in self.windows(title) if w not in known]
            if new:
                return new[-1]
            time.sleep(0.25)
        raise Failure("no new window %r within %d s" % (title, timeout))

    def wait_closed(self, window, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if window not in self.xdotool("search", "--onlyvisible", "--name", "."):
                return
            time.sleep(0.25)
        raise Failure("window %s still shown after %d s" % (window, timeout))

    def focus(self, window):
        """Gives a window the keyboard (there is no window manager to activate it)."""
        self.xdotool("windowraise", window)
        self.xdotool("windowfocus", "--sync", window)
        time.sleep(0.2)

    def keys(self, window, *keys, pause=0.3):
        """Real key presses (XTEST) into a window."""
        self.focus(window)
        for k in keys:
            self.xdotool("key", "--clearmodifiers", k)
            time.sleep(pause)

    def type_text(self, window, text):
        self.focus(window)
        self.xdotool("type", "--delay", "40", text)

    def click(self, window, x, y, button=1):
        """A real click at a point of a window (relative to its top left corner)."""
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        time.sleep(0.2)
        self.xdotool("click", str(button))

    def screenshot(self, name):
        """The whole screen into SHOTS/NAME.png, kept by the run."""
        if not self.shots:
            return None
        os.makedirs(self.shots, exist_ok=True)
        path = os.path.join(self.shots, name + ".png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        return path


def shortcut_points_at(lnk_path, target, arguments=""):
    """Whether a shell link names `target` (a file name) and, if given, `arguments`."""
    data = open(lnk_path, "rb").read()
    def holds(text):
        return text.encode("utf-16-le") in data or text.encode("latin-1") in data
    return holds(target) and (not arguments or holds(arguments))
