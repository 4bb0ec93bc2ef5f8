#!/usr/bin/python3
"""The window program on Windows, under Wine, with real input (xdotool):

    test_window.py --utility tq60-utility.exe --cli tq60-cli.exe \\
                   --sim tq60-sim --server tq60-support-server --shots DIR

The simulated TQ-60 is the Linux simulator on a pseudo-terminal that the Wine
prefix's COM1 links to (dosdevices/com1), so the program talks to it through
the real Win32 serial port, as to an instrument on a COM port. Our support
server on loopback publishes a newer utility and newer firmware.

Steps: the update question at start (Escape: nothing happens); Download to
.xls with the gauge, the erase question (Escape: nothing erased) and the
file's records read back; the file chooser's replace question (Escape: the
file is kept); Erase's question (Escape); View Information; Set Date/Time;
Preferences saved into the Windows data folder, read back by tq60-cli.exe and
by the utility after a restart; the help book (F1) at its first page; About;
the firmware and software update messages; the data viewer with its plot.
A screenshot of each is kept in DIR.

With --demo (and no --shots), the utility only starts on the desktop's display
against the same simulator and server, to be tried by hand
(scripts/demo-windows.sh).
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winetest import Failure, WineSession, check  # noqa: E402

MAIN = "TQ-60 Utility"
XLRD_PYTHON = "/usr/bin/python3"  # Debian's, with python3-xlrd


def start_server(program, folder):
    docs = os.path.join(folder, "docs")
    os.makedirs(docs)
    server = subprocess.Popen([program, "--documents", docs, "--port", "0"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    base = server.stdout.readline().decode().strip()
    check(base.startswith("http://127.0.0.1:"), "the support server did not start: %r" % base)
    with open(os.path.join(docs, "TQ60Utility.txt"), "w") as f:
        f.write("1.5 %s/download\n" % base)
    with open(os.path.join(docs, "TQ60Firmware.txt"), "w") as f:
        f.write("1.60 %s/download\n" % base)
    return server, base


def start_simulator(program, link):
    sim = subprocess.Popen([program, "--link", link, "--sets", "40"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    sim.stdout.readline()  # the device path: the simulator is ready
    check(os.path.exists(link), "the simulator made no link " + link)
    return sim


def xls_rows(path):
    """Rows of the workbook's sheets, read back with xlrd: {sheet: rows}."""
    script = ("import sys, xlrd\nb = xlrd.open_workbook(sys.argv[1])\n"
              "print(' '.join('%s=%d' % (s.name.replace(' ', '_'), s.nrows) for s in b.sheets()))")
    out = subprocess.run([XLRD_PYTHON, "-c", script, path], stdout=subprocess.PIPE, check=True).stdout.decode()
    return {k.replace("_", " "): int(v) for k, v in (item.split("=") for item in out.split())}


class WindowTest:
    def __init__(self, session, args, work):
        self.s = session
        self.args = args
        self.work = work
        self.utility = None
        self.main = None

    # --- helpers ---------------------------------------------------------

    def start_utility(self, *args):
        self.utility = self.s.start(self.args.utility, *args, extra_env={"TQ60_SERVER_URL": self.base})

    def answer_with_escape(self, title, shot):
        """A question shown, kept as a screenshot, answered with Escape: it goes."""
        box = self.s.wait_window(title, timeout=60)
        time.sleep(0.8)
        self.s.screenshot(shot)
        self.s.keys(box, "Escape")
        self.s.wait_window(title, gone=True, timeout=20)

    def menu(self, *keys):
        """A menu command chosen with the keyboard in the main window (Alt, then mnemonics).

        A click on the window's heading first: without a window manager, Wine
        does not always give the keyboard back to the main window when a box
        over it closes."""
        self.s.click(self.main, 150, 145)
        time.sleep(0.3)
        self.s.keys(self.main, *keys, pause=0.5)

    def cli(self, *args):
        return self.s.run(self.args.cli, *args, timeout=120)

    # --- steps -----------------------------------------------------------

    def start_with_update_question(self):
        self.start_utility()
        # check_updates is on by default: the published 1.5 is asked about at start.
        self.answer_with_escape("Software Status", "win_update_available")
        self.main = self.s.wait_window(MAIN, timeout=60)
        time.sleep(1)
        self.s.screenshot("win_main_window")

    def download_to_xls(self):
        target = os.path.join(self.work, "records.xls")
        self.menu("ctrl+s")
        chooser = self.s.wait_window("Save file as", timeout=90)
        time.sleep(1)
        self.s.screenshot("win_save_chooser")
        self.s.keys(chooser, "ctrl+a")  # the proposed name, replaced
        self.s.type_text(chooser, self.s.windows_path(target))
        self.s.keys(chooser, "Return")
        self.s.wait_window("Save file as", gone=True, timeout=20)
        time.sleep(1.5)
        self.s.screenshot("win_download_running")
        self.answer_with_escape("Erase", "win_erase_question")
        check(os.path.isfile(target), "no workbook written at " + target)
        rows = xls_rows(target)
        check(rows.get("All Data", 0) > 40 and rows.get("Summary Data", 0) == 41,
              "the workbook's sheets hold %r" % rows)
        self.target = target
        self.records = rows["All Data"] - 1

    def replace_question_keeps_the_file(self):
        before = os.stat(self.target).st_mtime_ns
        self.menu("ctrl+s")
        chooser = self.s.wait_window("Save file as", timeout=90)
        self.s.keys(chooser, "ctrl+a")
        self.s.type_text(chooser, self.s.windows_path(self.target))
        self.s.keys(chooser, "Return")
        # The chooser asks before replacing (a box of the same title); Escape
        # keeps the file, Escape again leaves the chooser: nothing is downloaded.
        question = self.s.wait_new_window("Save file as", [chooser], timeout=20)
        time.sleep(0.8)
        self.s.screenshot("win_replace_question")
        self.s.keys(question, "Escape")
        self.s.wait_closed(question)
        self.s.keys(chooser, "Escape")
        self.s.wait_window("Save file as", gone=True, timeout=20)
        time.sleep(1)
        check(os.stat(self.target).st_mtime_ns == before, "the existing file was replaced")

    def erase_question(self):
        self.menu("alt+f", "e")
        self.answer_with_escape("Confirm Erase", "win_confirm_erase")

    def view_information(self):
        self.menu("alt+a", "i")
        box = self.s.wait_window("TQ-60 Information", timeout=60)
        time.sleep(1)
        self.s.screenshot("win_info_dialog")
        self.s.keys(box, "Escape")
        self.s.wait_window("TQ-60 Information", gone=True, timeout=20)

    def set_date_time(self):
        self.menu("ctrl+t")
        box = self.s.wait_window("Update Date/Time", timeout=60)
        time.sleep(0.8)
        self.s.screenshot("win_set_time")
        self.s.keys(box, "Return")
        self.s.wait_window("Update Date/Time", gone=True, timeout=20)

    def preferences(self):
        self.menu("ctrl+k")
        box = self.s.wait_window("TQ-60 Utility Preferences", timeout=30)
        time.sleep(1)
        # Into the first page: "Include column labels" is its first control.
        self.s.keys(box, "Tab", "space")
        time.sleep(0.5)
        self.s.screenshot("win_preferences")
        # Return presses Close, which keeps the change (Escape would drop it).
        self.s.keys(box, "Return")
        self.s.wait_window("TQ-60 Utility Preferences", gone=True, timeout=20)
        prefs = os.path.join(self.s.user_folder("LOCALAPPDATA"), "Orvane", MAIN, MAIN + " preferences.pickle")
        check(os.path.isfile(prefs), "no preferences file in the Windows data folder: " + prefs)
        self.prefs_file = prefs

    def help_book(self):
        self.menu("F1")
        helpwin = self.s.wait_window(MAIN + " Help: Introduction", timeout=60)
        time.sleep(1)
        self.s.screenshot("win_help")
        self.s.keys(helpwin, "alt+F4")
        self.s.wait_window(MAIN + " Help: Introduction", gone=True, timeout=20)

    def about(self):
        self.menu("alt+h", "a")
        box = self.s.wait_window("About " + MAIN, timeout=30)
        time.sleep(1)
        self.s.screenshot("win_about")
        self.s.keys(box, "alt+F4")
        self.s.wait_window("About " + MAIN, gone=True, timeout=20)

    def update_messages(self):
        self.menu("alt+h", "f")
        self.answer_with_escape("Firmware Status", "win_firmware_newer")
        self.menu("alt+h", "u")
        self.answer_with_escape("Software Status", "win_software_update")

    def quit(self):
        self.menu("ctrl+q")
        self.s.wait_window(MAIN, gone=True, timeout=30)
        self.utility.wait(timeout=30)
        self.s.wait_all()

    def nothing_erased_and_preferences_read_back(self):
        # tq60-cli.exe reads the instrument through the same COM1 and the
        # preferences from the same Windows data folder.
        code, out = self.cli("--port", "COM1", "info")
        check(code == 0, "tq60-cli.exe info: %d %s" % (code, out))
        check("Stored Records:       %d records" % self.records in out,
              "the instrument's memory after Escape on the erase questions (%d records downloaded):\n%s"
              % (self.records, out))
        code, out = self.cli("prefs")
        check(code == 0 and self.s.windows_path(self.prefs_file).lower() in out.lower(),
              "tq60-cli.exe prefs does not read the utility's file:\n" + out)
        check("include_headers    false" in out, "the changed preference is not read back:\n" + out)

    def preferences_after_restart(self):
        self.start_utility()
        self.answer_with_escape("Software Status", "win_update_again")
        self.main = self.s.wait_window(MAIN, timeout=60)
        self.menu("ctrl+k")
        box = self.s.wait_window("TQ-60 Utility Preferences", timeout=30)
        time.sleep(1)
        self.s.screenshot("win_preferences_restarted")
        self.s.keys(box, "Escape")
        self.s.wait_window("TQ-60 Utility Preferences", gone=True, timeout=20)
        self.quit()

    def data_viewer(self):
        copies = sorted(glob.glob(os.path.join(self.s.user_folder("LOCALAPPDATA"), "Orvane", MAIN, "downloads",
                                               "*.raw")))
        check(copies, "no raw copy of the download in the data folder")
        self.start_utility(self.s.windows_path(copies[-1]))
        title = os.path.basename(copies[-1]) + " - TQ-60 Data Viewer"
        viewer = self.s.wait_window(title, timeout=60)
        time.sleep(1)
        self.s.screenshot("win_viewer_summary")
        self.s.keys(viewer, "ctrl+Tab", "ctrl+Tab", pause=0.8)
        time.sleep(1)
        self.s.screenshot("win_viewer_plot")
        self.s.keys(viewer, "alt+F4")
        self.s.wait_window(title, gone=True, timeout=20)
        self.utility.wait(timeout=30)

    def run(self):
        server, self.base = start_server(self.args.server, self.work)
        sim = None
        try:
            link = os.path.join(self.work, "tq60")
            sim = start_simulator(self.args.sim, link)
            self.s.map_com_port(1, link)
            if self.args.demo:
                print("demo: the simulated TQ-60 is COM1; the support server at %s publishes utility 1.5 "
                      "and firmware 1.60" % self.base, flush=True)
                self.start_utility()
                self.utility.wait()
                return
            steps = [self.start_with_update_question, self.download_to_xls, self.replace_question_keeps_the_file,
                     self.erase_question, self.view_information, self.set_date_time, self.preferences,
                     self.help_book, self.about, self.update_messages, self.quit,
                     self.nothing_erased_and_preferences_read_back, self.preferences_after_restart,
                     self.data_viewer]
            for step in steps:
                started = time.monotonic()
                try:
                    step()
                except Exception:
                    self.s.screenshot("win_FAILED_" + step.__name__)
                    raise
                print("window: %-45s %5.1f s" % (step.__name__, time.monotonic() - started), flush=True)
        finally:
            server.terminate()
            server.wait()
            if sim:
                sim.terminate()
                sim.wait()


def main():
    parser = argparse.ArgumentParser()
    for name in ("utility", "cli", "sim", "server"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--shots")
    parser.add_argument("--demo", action="store_true",
                        help="only start the utility on this display, against the simulator and the server")
    args = parser.parse_args()
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="tq60-window-") as work, \
            WineSession(shots=args.shots, own_display=not args.demo) as s:
        WindowTest(s, args, work).run()
    if args.demo:
        return
    print("window: every step passed in %.0f s; screenshots in %s" % (time.monotonic() - started, args.shots))


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        print("window test FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)
