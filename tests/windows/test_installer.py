#!/usr/bin/python3
"""The installer under Wine, in a prefix of its own:

    test_installer.py SETUP.exe VERSION [--shots DIR]

Installs silently with the record-file association (/S /ASSOCIATE), checks the
installed files, the Start-menu shortcuts, the uninstall entry and the
association; runs the installed tq60-cli.exe --version; starts the installed
utility until its window shows, and the help shortcut's command until the help
book shows; uninstalls through the wizard (Escape at the question whether the
user's data goes too) and checks that nothing of the installation is left in
the files or the registry, while the user's own data folder stays; installs
and uninstalls silently twice more: /S keeps the data folder, /S /REMOVEDATA
removes it.
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winetest import Failure, WineSession, check, shortcut_points_at  # noqa: E402

PRODUCT = "TQ-60 Utility"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TQ60Utility"
PROGID_KEY = r"HKCU\Software\Classes\Orvane.TQ60.RecordFile"
OUR_NAMES = ("tq60", "tq-60", "orvane")


def traces(session, data_folder):
    """Files and registry lines of ours anywhere in the prefix, but the user's data folder."""
    found = []
    kept = os.path.realpath(os.path.dirname(data_folder))  # ...\Orvane, holding the data folder
    for root, dirs, files in os.walk(os.path.join(session.prefix, "drive_c")):
        for name in dirs + files:
            path = os.path.realpath(os.path.join(root, name))
            if any(n in name.lower() for n in OUR_NAMES) and not (path + os.sep).startswith(kept + os.sep):
                found.append(path)
    for hive in ("user.reg", "system.reg"):
        with open(os.path.join(session.prefix, hive), encoding="utf-8", errors="replace") as f:
            found += ["%s: %s" % (hive, line.strip()) for line in f
                      if any(n in line.lower() for n in OUR_NAMES)]
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("setup")
    parser.add_argument("version")
    parser.add_argument("--shots")
    args = parser.parse_args()
    started = time.monotonic()

    with WineSession(shots=args.shots) as s:
        local = s.user_folder("LOCALAPPDATA")
        appdata = s.user_folder("APPDATA")
        instdir = os.path.join(local, "Programs", PRODUCT)
        menu = os.path.join(appdata, "Microsoft", "Windows", "Start Menu", "Programs", PRODUCT)
        data_folder = os.path.join(local, "Orvane", PRODUCT)

        code, out = s.run(args.setup, "/S", "/ASSOCIATE")
        s.wait_all()
        check(code == 0, "the silent installation ended with %d: %s" % (code, out))

        # Files and shortcuts.
        for name in ("tq60-utility.exe", "tq60-cli.exe", "uninstall.exe"):
            check(os.path.isfile(os.path.join(instdir, name)), "not installed: " + name)
        for name in ("tq60-utility.exe", "tq60-cli.exe"):  # shipped without the debugger's sections
            with open(os.path.join(instdir, name), "rb") as f:
                check(b".debug_info" not in f.read(), "installed with its debugging information: " + name)
        utility_lnk = os.path.join(menu, PRODUCT + ".lnk")
        help_lnk = os.path.join(menu, PRODUCT + " Help.lnk")
        check(os.path.isfile(utility_lnk), "no Start-menu shortcut " + utility_lnk)
        check(os.path.isfile(help_lnk), "no Start-menu shortcut " + help_lnk)
        check(shortcut_points_at(utility_lnk, "tq60-utility.exe"), "the utility's shortcut does not start it")
        check(shortcut_points_at(help_lnk, "tq60-utility.exe", "--help-book"),
              "the help shortcut does not open the help book")

        # The entry in "Apps & features".
        entry = s.reg_query(UNINSTALL_KEY)
        check(entry is not None, "no uninstall entry " + UNINSTALL_KEY)
        win_instdir = s.windows_path(instdir)
        expected = {"DisplayName": PRODUCT, "DisplayVersion": args.version, "Publisher": "Orvane Devices",
                    "InstallLocation": win_instdir, "UninstallString": '"%s\\uninstall.exe"' % win_instdir,
                    "QuietUninstallString": '"%s\\uninstall.exe" /S' % win_instdir}
        for name, value in expected.items():
            check(entry.get(name, "").lower() == value.lower(),
                  "uninstall entry %s is %r, not %r" % (name, entry.get(name), value))
        check(int(entry.get("EstimatedSize", "0"), 16) > 0, "uninstall entry without its size")

        # Record files open in the data viewer.
        command = s.reg_query(PROGID_KEY + r"\shell\open\command")
        check(command and "tq60-utility.exe\" \"%1\"" in command.get("(Default)", ""),
              "record files do not open in the data viewer: %r" % command)
        for ext in (".xls", ".xlsx", ".csv", ".txt", ".raw"):
            offered = s.reg_query(r"HKCU\Software\Classes\%s\OpenWithProgids" % ext)
            check(offered is not None and "Orvane.TQ60.RecordFile" in offered, ext + " not offered to the viewer")
            default = (s.reg_query(r"HKCU\Software\Classes\%s" % ext) or {}).get("(Default)", "")
            check("Orvane" not in default, ext + " made to open in the data viewer by default")

        # The installed programs run.
        code, out = s.run(os.path.join(instdir, "tq60-cli.exe"), "--version")
        check(code == 0 and out.strip() == "tq60-cli " + args.version,
              "installed tq60-cli.exe --version: %d %r" % (code, out))
        utility = s.start(os.path.join(instdir, "tq60-utility.exe"),
                          extra_env={"TQ60_SERVER_URL": "http://127.0.0.1:9"})
        window = s.wait_window(PRODUCT, timeout=90)
        time.sleep(1)
        s.screenshot("installed_utility")
        s.keys(window, "ctrl+q")
        s.wait_window(PRODUCT, gone=True, timeout=30)
        utility.wait(timeout=30)
        helpbook = s.start(os.path.join(instdir, "tq60-utility.exe"), "--help-book")
        window = s.wait_window(PRODUCT + " Help: Introduction", timeout=60)
        time.sleep(1)
        s.screenshot("installed_help")
        s.keys(window, "alt+F4")
        helpbook.wait(timeout=30)
        s.wait_all()

        # Uninstallation: nothing of the installation stays; the user's data
        # (preferences, log, download copies) stays unless the user says
        # otherwise: Escape at the question keeps it, and so does a silent
        # uninstallation; Yes, or /S /REMOVEDATA, removes it.
        check(os.path.isdir(data_folder), "the utility made no data folder at " + data_folder)
        # The wizard's title ends in a space: its pages' subtitles are blank.
        uninstall_title = "%s %s Uninstall " % (PRODUCT, args.version)
        uninstaller = s.start(os.path.join(instdir, "uninstall.exe"))
        wizard = s.wait_window(uninstall_title, timeout=60)
        time.sleep(1)
        s.keys(wizard, "Return")  # the confirmation page's Uninstall
        question = s.wait_window(uninstall_title.rstrip(), timeout=60)  # a box has no subtitle
        time.sleep(1)
        s.screenshot("uninstall_question")
        s.keys(question, "Escape")
        s.wait_closed(question)
        finish = s.wait_window(uninstall_title, timeout=60)
        s.keys(finish, "Return")  # Finish
        uninstaller.wait(timeout=60)
        s.wait_all()  # the uninstaller runs on from a copy of itself
        check(not os.path.exists(instdir), "left after uninstalling: " + instdir)
        check(not os.path.exists(menu), "left after uninstalling: " + menu)
        check(s.reg_query(UNINSTALL_KEY) is None, "the uninstall entry is left")
        left = traces(s, data_folder)
        check(not left, "left after uninstalling:\n  " + "\n  ".join(left))
        check(os.path.isdir(data_folder), "Escape at the question removed the user's data folder")

        for options, kept in ((["/S"], True), (["/S", "/REMOVEDATA"], False)):
            code, out = s.run(args.setup, "/S")
            s.wait_all()
            check(code == 0, "the silent installation ended with %d: %s" % (code, out))
            code, out = s.run(os.path.join(instdir, "uninstall.exe"), *options)
            s.wait_all()
            check(code == 0, "uninstall.exe %s ended with %d: %s" % (" ".join(options), code, out))
            check(not os.path.exists(instdir), "left after uninstalling: " + instdir)
            check(os.path.isdir(data_folder) == kept,
                  "uninstall.exe %s %s the data folder" % (" ".join(options), "removed" if kept else "kept"))
        # (Wine's own record of the menu entries of a second installation is no trace of ours.)
        check(not os.path.exists(os.path.dirname(data_folder)), "/REMOVEDATA left " + os.path.dirname(data_folder))

    print("installer: installed, checked, started and removed in %.0f s" % (time.monotonic() - started))


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        print("installer test FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)
