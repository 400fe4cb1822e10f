#!/usr/bin/env python3
# How soon a deletion made through the main window reaches the disk, timed from outside as a user
# makes it: the program runs on a private X server without a screen, with or without a window
# manager; the delete button is clicked, the question answered with Return, and the folder is
# watched from the key press on. Run by hand; `scripts/setup.sh latency` (and `windows` for the
# Windows program) installs what it needs, and it asks for them as the other scripts do:
#
#   build/bench/reestron-gen 20000 1 r20000.clt
#   bench/delete_latency.py --program=build/src/app/reestron r20000.clt
#   bench/delete_latency.py --program=build/src/app/reestron --window-manager=openbox r20000.clt
#   bench/delete_latency.py --wine=build-windows-app/reestron.exe r20000.clt
#   bench/delete_latency.py --wine=build-windows-app/reestron.exe --window-manager=openbox r20000.clt
#
# Prints, for each deletion, the time from the key press to the first change in the register's
# folder (the new version, the journal or the register itself) and to the register holding one
# enterprise less with nothing of the save left beside it but the change log; then their medians.
# Without a window manager wine waits, at every window it hides, up to two seconds for a window
# manager to have taken the window (its X11 driver's wait_for_withdrawn_state): the question's
# box goes before the deletion starts, and that wait is all of the 2 s such a run shows.
# The Windows program runs in a wine prefix of its own (WINEPREFIX, by default
# ~/.cache/reestron-bench-wine, made by scripts/wine-run.sh on the first run), on a Russian system,
# with Qt's FreeType font engine as the smoke run sets it.
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RECORD = 2820
CHANGE_LOG = "in.clt.changes"


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8")).stdout.split()


def wait_window(title, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = xdotool("search", "--onlyvisible", "--name", title)
        if found:
            return found[0]
        time.sleep(0.1)
    shown = [" ".join(xdotool("getwindowname", window))
             for window in xdotool("search", "--onlyvisible", "--name", "")]
    sys.exit(f"delete_latency.py: no window '{title}' within {timeout} s; shown: {shown}")


def folder_state(folder):
    names = {}
    for entry in os.scandir(folder):
        try:
            status = entry.stat(follow_symlinks=False)
        except FileNotFoundError:
            continue
        names[entry.name] = (status.st_ino, status.st_size, status.st_mtime_ns)
    return names


def watch(folder, before, size_after, result):
    """Sets result['first'] at the first change of the folder but the change log's, and
    result['done'] once the register is one record shorter with no other file beside it."""
    while "done" not in result:
        now = folder_state(folder)
        moment = time.monotonic()
        changed = {k: v for k, v in now.items() if before.get(k) != v and k != CHANGE_LOG}
        changed.update({k: None for k in before if k not in now and k != CHANGE_LOG})
        if changed and "first" not in result:
            result["first"] = moment
        register = now.get("in.clt")
        if (register and register[1] == size_after and
                set(now) <= {"in.clt", CHANGE_LOG} | set(before)):
            result["done"] = moment
            break
        time.sleep(0.002)


def start_x(work):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                            stderr=open(os.path.join(work, "xvfb.log"), "w"))
    os.close(write)
    # The pipe stays open while the server runs: it writes its number there again at a reset.
    display = os.read(read, 16).decode().strip()
    os.environ["DISPLAY"] = f":{display}"
    return xvfb


def program_command(args):
    if args.program:
        return [os.path.abspath(args.program)], dict(os.environ, QT_QPA_PLATFORM="xcb")
    # The prefix and the Russian locale as scripts/wine-run.sh makes them.
    prefix = os.environ.get("WINEPREFIX",
                            os.path.join(os.environ.get("XDG_CACHE_HOME",
                                                        os.path.expanduser("~/.cache")),
                                         "reestron-bench-wine"))
    subprocess.run([os.path.join(TOP, "scripts/wine-run.sh"), "cmd", "/c", "exit"],
                   env=dict(os.environ, WINEPREFIX=prefix), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    # That call's wine, without a display, ends before the program's starts on this one.
    wineserver = "/usr/lib/wine/wineserver"
    if not os.access(wineserver, os.X_OK):
        wineserver = "wineserver"
    subprocess.run([wineserver, "-w"], env=dict(os.environ, WINEPREFIX=prefix), check=False)
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG=os.environ.get("WINEDEBUG", "-all"),
               WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="ru_RU.UTF-8",
               QT_QPA_PLATFORM="windows:fontengine=freetype")
    if os.path.isdir(prefix + "-locales"):
        env["LOCPATH"] = prefix + "-locales"
    wine = "/usr/lib/wine/wine64" if os.access("/usr/lib/wine/wine64", os.X_OK) else "wine64"
    return [wine, os.path.abspath(args.wine)], env


def main():
    parser = argparse.ArgumentParser()
    which = parser.add_mutually_exclusive_group(required=True)
    which.add_argument("--program", help="the Linux program")
    which.add_argument("--wine", help="the Windows program, run under wine")
    parser.add_argument("--window-manager", help="a window manager to run first (openbox)")
    parser.add_argument("--deletions", type=int, default=5)
    parser.add_argument("register")
    args = parser.parse_args()
    groups = ["latency"] + (["windows"] if args.wine else [])
    if subprocess.run([os.path.join(TOP, "scripts/setup.sh"), *groups]).returncode != 0:
        sys.exit(1)  # it says what is missing

    work = tempfile.mkdtemp(prefix="delete-latency-")
    data = os.path.join(work, "data")
    os.makedirs(data)
    shutil.copyfile(args.register, os.path.join(data, "in.clt"))
    processes = []
    open(os.path.join(work, "program.log"), "w").close()
    try:
        processes.append(start_x(work))
        if args.window_manager:
            processes.append(subprocess.Popen([args.window_manager], stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
            time.sleep(1)
        command, env = program_command(args)
        log = open(os.path.join(work, "program.log"), "w")
        processes.append(subprocess.Popen(command, cwd=data, env=env, stdout=log, stderr=log))
        main_window = wait_window("^Реестрон 1\\.0$", 180)
        time.sleep(3)
        height = int(dict(line.split("=") for line in xdotool(
            "getwindowgeometry", "--shell", main_window))["HEIGHT"])
        firsts, dones = [], []
        for deletion in range(args.deletions):
            xdotool("windowfocus", main_window)
            # The delete button, as the main window lays it out on its bottom panel.
            xdotool("mousemove", "--window", main_window, "404", str(height - 42 + 8 + 12))
            time.sleep(0.3)
            xdotool("click", "1")
            question = wait_window("^Information$", 20)
            time.sleep(0.5)
            xdotool("windowfocus", question)
            before = folder_state(data)
            size_after = before["in.clt"][1] - RECORD
            result = {}
            watcher = threading.Thread(target=watch, args=(data, before, size_after, result))
            watcher.start()
            # From just before xdotool starts: its own start-up, a few milliseconds, counts in
            # every run alike.
            pressed = time.monotonic()
            xdotool("key", "Return")
            watcher.join(120)
            if "done" not in result:
                result["done"] = float("nan")
            first = (result.get("first", result["done"]) - pressed) * 1000
            done = (result["done"] - pressed) * 1000
            firsts.append(first)
            dones.append(done)
            print(f"deletion {deletion + 1}: first change {first:.0f} ms, done {done:.0f} ms")
            time.sleep(1.5)
        print(f"median: first change {statistics.median(firsts):.0f} ms, "
              f"done {statistics.median(dones):.0f} ms")
    except SystemExit:
        # What the program said, when a window never came.
        with open(os.path.join(work, "program.log"), errors="replace") as said:
            sys.stderr.write("".join(said.readlines()[-20:]))
        raise
    finally:
        for process in reversed(processes):
            process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
