#!/usr/bin/env python3
# Kill loop through the real program, run by hand as root (it needs setpriv and an X server):
#   Xvfb :77 -ac -screen 0 1280x1024x24 &
#   build/bench/reestron-gen 20000 7 base.clt
#   REESTRON_PROGRAM=$PWD/build/src/app/reestron tests/tools/kill_real_program.py CAUSE ROUNDS base.clt [MOST_SECONDS]
# CAUSE: second-name, other-owner or closed-folder (each makes a deletion rewrite the file in
# place). Each round starts the program, deletes the first enterprise through its window, kills it
# (SIGKILL) at a random moment of the save; the next start must show the register before or
# after the deletion, and tell when it undid one ("told").
import os, random, shutil, subprocess, sys, time

PROGRAM = os.environ.get("REESTRON_PROGRAM", "build/src/app/reestron")
cause, rounds, base = sys.argv[1], int(sys.argv[2]), sys.argv[3]
most = float(sys.argv[4]) if len(sys.argv) > 4 else 4.0
root = os.path.join(os.environ.get("KILL_LOOP_FOLDER", "/tmp/reestron-kill-loop"), cause)
shutil.rmtree(root, ignore_errors=True)
os.makedirs(root)
os.chmod(root, 0o755)
data, state = f"{root}/data", f"{root}/state"
# Anyone may make their state folder in it, and only its owner may move or remove it.
os.makedirs(data); os.makedirs(state); os.chmod(state, 0o1777)
path = f"{data}/in.clt"
shutil.copyfile(base, path)
prefix = []
if cause == "second-name":
    os.link(path, f"{data}/second-name")
elif cause == "other-owner":
    os.chown(path, 1, 1); os.chmod(path, 0o666); os.chmod(data, 0o777)
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
elif cause == "closed-folder":
    os.chmod(path, 0o666); os.chmod(data, 0o755)
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
env = dict(os.environ, DISPLAY=":77", QT_QPA_PLATFORM="xcb", XDG_STATE_HOME=state, HOME=state)
R = 2820
os.environ["DISPLAY"] = ":77"

def windows(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True).stdout.split()
    return out

def wait_windows(pid, count, timeout=120):
    end = time.time() + timeout
    while time.time() < end:
        w = windows(pid)
        if len(w) >= count: return w
        time.sleep(0.05)
    return windows(pid)

rng = random.Random(2026)
expect = None  # (before, after) of the step killed last
stats = dict(rounds=0, whole=0, torn=0, undone=0, told=0, before=0, after=0, finished=0)
for r in range(rounds + 1):
    proc = subprocess.Popen(prefix + [PROGRAM], cwd=data, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    w = wait_windows(proc.pid, 1)
    time.sleep(0.8)
    w = windows(proc.pid)
    # A message box at start-up comes before the main window: the notice that a change was undone.
    names = [subprocess.run(["xdotool", "getwindowname", x], capture_output=True, text=True).stdout.strip() for x in w]
    told = "Реестрон 1.0" not in names
    now = open(path, "rb").read()
    if expect is not None:
        before, after = expect
        stats["rounds"] += 1
        if now == before: stats["before"] += 1
        elif now == after: stats["after"] += 1
        else:
            stats["torn"] += 1
            print(f"round {r}: TORN register at start ({len(now)} bytes)")
        if told:
            stats["told"] += 1
            if now != before: print(f"round {r}: told of an undone change, but the register is not the one before")
        jl = [n for d in (data, f"{state}/reestron") if os.path.isdir(d) for n in os.listdir(d) if n.endswith(".journal")]
        if jl: print(f"round {r}: journal left after start: {jl}")
    if r == rounds:
        proc.kill(); proc.wait(); break
    if told:
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
        wait_windows(proc.pid, 1)
        for i in range(100):
            names = [subprocess.run(["xdotool", "getwindowname", x], capture_output=True, text=True).stdout.strip() for x in windows(proc.pid)]
            if "Реестрон 1.0" in names: break
            time.sleep(0.05)
        time.sleep(0.3)
    main = windows(proc.pid)[0]
    geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", main], capture_output=True, text=True).stdout
    g = dict(l.split("=") for l in geo.split())
    h = int(g["HEIGHT"])
    for attempt in range(3):
        subprocess.run(["xdotool", "mousemove", "--window", main, "404", str(h - 22), "click", "1"])
        box = wait_windows(proc.pid, 2, 5)
        if len(box) >= 2: break
    if len(box) < 2:
        print(f"round {r}: no confirmation box"); proc.kill(); proc.wait(); expect = (now, now); continue
    before = now
    after = now[R:len(now) // R * R]
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"])
    time.sleep(rng.uniform(0, most))
    if proc.poll() is not None: stats["finished"] += 1
    proc.kill(); proc.wait()
    expect = (before, after)
print(cause, stats)
