#!/usr/bin/env python3
# Start-up under address-space limits, run by hand (it needs prlimit, and Xvfb or the offscreen
# platform):
#   Xvfb :77 -ac -screen 0 1280x1024x24 &
#   DISPLAY=:77 tests/tools/startup_memory_sweep.py build [RECORDS [FROM_MIB TO_MIB STEP_MIB]]
# Makes a register of RECORDS enterprises (100000 unless told) with the generator, then starts
# the real program on it under each limit from FROM_MIB to TO_MIB (150 to 300 by 5 unless told).
# Every start must end with "Out of memory." on standard error and a failure status, or be alive
# after SETTLE seconds: its main thread waiting for events, not for a thread that never started.
# Without DISPLAY the offscreen platform is used. Exits 1 when any start did something else.
import os, shutil, subprocess, sys, tempfile, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
records = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
first, last, step = (int(a) for a in sys.argv[3:6]) if len(sys.argv) > 5 else (150, 300, 5)
settle = float(os.environ.get("SETTLE", "15"))
program = os.path.abspath(os.path.join(build, "src/app/reestron"))
generator = os.path.abspath(os.path.join(build, "bench/reestron-gen"))

env = dict(os.environ)
if not env.get("DISPLAY"):
    env["QT_QPA_PLATFORM"] = "offscreen"
folder = tempfile.mkdtemp(prefix="reestron-sweep-")
subprocess.run([generator, str(records), "1", os.path.join(folder, "in.clt")], check=True)
template = os.path.join(folder, "template.clt")
os.rename(os.path.join(folder, "in.clt"), template)


def stays_on_futex(pid):
    for _ in range(5):
        try:
            with open(f"/proc/{pid}/wchan") as f:
                if "futex" not in f.read():
                    return False
        except OSError:
            return False
        time.sleep(0.3)
    return True


def start_under(limit):
    shutil.copyfile(template, os.path.join(folder, "in.clt"))
    child = subprocess.Popen(["prlimit", f"--as={limit}", program], cwd=folder, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        _, err = child.communicate(timeout=settle)
        if child.returncode != 0 and err.strip().endswith("Out of memory."):
            return "out of memory", True
        return f"ended with status {child.returncode}: {err.strip()[-200:]!r}", False
    except subprocess.TimeoutExpired:
        # Alive waits in poll; a hung start waits on a futex and stays there.
        hung = stays_on_futex(child.pid)
        child.kill()
        child.communicate()
        return ("HUNG" if hung else "alive"), not hung


failed = 0
for mib in range(first, last + 1, step):
    what, ok = start_under(mib << 20)
    print(f"{mib:4d} MiB: {what}", flush=True)
    failed += not ok
shutil.rmtree(folder, ignore_errors=True)
print("every start ended alive or with the message" if not failed else f"{failed} bad starts")
sys.exit(1 if failed else 0)
