#!/usr/bin/env python3
"""Process-level test harness.

A case table is a Python file that defines CASES, a list of case(...) records. Each case runs one
test program as a child process (through the target's emulator when cross-built), with core dumps
off, and checks its standard output, standard error and exit status or signal.

Expected texts are literal except for these placeholders:
  {pid}     the child's process id (checked against the pid the harness started)
  {ptr}     a pointer as %p prints it: 0x... or (nil)
  {num}     a decimal number, optionally signed
  {*}       anything within one line
  {...}     anything, across lines (shortest match)
  {trace}   a stack back trace: its "Stack back trace for:" line and any numbered frame lines
  {{ }}     literal braces
A case may give bind={TARGET: DIR}: the program sees the folder DIR of its scratch folder (made
from files=) in place of the absolute path TARGET.  Natively this is a bind mount in a private
mount namespace; when the machine refuses one, the case is skipped with the reason printed (exit
status SKIP, which CTest reports as skipped).  Under the emulator the case gets a prefix of its own
(the target's libraries plus TARGET -> DIR); a path missing from DIR then falls through to the real
file, so a fixture that must lack a file makes it unreadable in another way (a file for a folder).

A case may give tty=COLUMNS: the program's standard output is then a pseudo-terminal of that
many columns (and 24 rows) that passes bytes unchanged (no newline translation).

An expected text may also be a callable taking the actual text and returning None (good) or a
message, or None to leave that stream unchecked.

A table sees ARCH, the target's processor name (x86_64 or aarch64), to choose cases that only
one architecture can show.

Used by CMake:  qelcase.py TABLE --list --arch A   prints the case names, one a line
                qelcase.py TABLE --arch A --case NAME --bindir DIR [--emulator=ARG]...
"""
import argparse
import fcntl
import os
import re
import resource
import runpy
import signal as _signal
import subprocess
import struct
import sys
import tempfile
import termios
import threading

QEMU_LINE = re.compile(r"^qemu: uncaught target signal [^\n]*\n?", re.M)
SKIP = 77
TRACE = r"Stack back trace for: [^\n]*\n(?:\([0-9]+\) [^\n]*\n)*"


class Case:
    def __init__(self, name, prog, args=(), env=None, stdin=None, stdout="", stderr="",
                 status=0, signal=None, timeout=60, files=None, check=None, sysroot=None, bind=None, tty=None):
        self.name = name
        self.prog = prog
        self.args = list(args)
        self.env = env or {}
        self.stdin = stdin
        self.stdout = stdout
        self.stderr = stderr
        self.status = status
        self.signal = signal
        self.timeout = timeout
        self.files = files or {}      # relative path -> text, made in the case's scratch folder
        self.check = check            # callable(result) -> None or message, for anything else
        self.sysroot = sysroot        # callable(scratch) -> path given to the emulator's -L
        self.bind = bind or {}        # absolute path -> folder under scratch seen in its place
        self.tty = tty                # columns of a pseudo-terminal on standard output, or None


def case(*args, **kwargs):
    return Case(*args, **kwargs)


class Result:
    def __init__(self, pid, stdout, stderr, returncode, scratch):
        self.pid = pid
        self.stdout = stdout
        self.stderr = stderr
        self.returncode = returncode
        self.scratch = scratch


def pattern(expected, pid):
    out = []
    pos = 0
    for m in re.finditer(r"\{\{|\}\}|\{(pid|ptr|num|\*|\.\.\.|trace)\}", expected):
        out.append(re.escape(expected[pos:m.start()]))
        tok = m.group(0)
        out.append({
            "{{": r"\{", "}}": r"\}",
            "{pid}": str(pid),
            "{ptr}": r"(?:0x[0-9a-f]+|\(nil\))",
            "{num}": r"-?[0-9]+",
            "{*}": r"[^\n]*",
            "{...}": r"[\s\S]*?",
            "{trace}": TRACE,
        }[tok])
        pos = m.end()
    out.append(re.escape(expected[pos:]))
    return "".join(out)


def compare(what, expected, actual, pid):
    if expected is None:
        return None
    if callable(expected):
        msg = expected(actual)
        return None if msg is None else f"{what}: {msg}"
    if re.fullmatch(pattern(expected, pid), actual):
        return None
    return f"{what} differs\n--- expected ---\n{expected}\n--- actual ---\n{actual}\n---"


def bound_prefix(c, scratch, default):
    """An emulator prefix: the entries of the default one, plus each bound path."""
    prefix = os.path.join(scratch, ".prefix")
    os.makedirs(prefix)
    for name in os.listdir(default):
        os.symlink(os.path.join(default, name), os.path.join(prefix, name))
    for target, rel in c.bind.items():
        link = os.path.join(prefix, target.lstrip("/"))
        os.makedirs(os.path.dirname(link), exist_ok=True)
        os.symlink(os.path.join(scratch, rel), link)
    return prefix


BIND_SCRIPT = ('n=$1; shift; while [ "$n" -gt 0 ]; do mount --bind "$1" "$2" || exit 125; shift 2; '
               'n=$((n-1)); done; exec "$@"')


def bind_command(c, scratch):
    """The prefix of a command that runs in a private mount namespace with the case's bind mounts,
    or (None, reason) when this machine does not allow one."""
    unshare = ["unshare", "--mount"] if os.geteuid() == 0 else ["unshare", "--user", "--map-root-user", "--mount"]
    pairs = []
    for target, rel in c.bind.items():
        pairs += [os.path.join(scratch, rel), target]
    cmd = unshare + ["sh", "-c", BIND_SCRIPT, "sh", str(len(c.bind))] + pairs
    try:
        probe = subprocess.run(cmd + ["true"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as e:
        return None, str(e)
    if probe.returncode != 0:
        return None, probe.stdout.decode(errors="replace").strip() or f"status {probe.returncode}"
    return cmd, None


def open_tty(columns):
    """A pseudo-terminal (master, slave) of the given width whose output is not post-processed."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave


def drain(fd, chunks):
    """Reads a pseudo-terminal's master until every slave descriptor is closed."""
    while True:
        try:
            data = os.read(fd, 65536)
        except OSError:      # EIO once the child and its descendants closed the slave
            break
        if not data:
            break
        chunks.append(data)


def run_case(c, bindir, emulator):
    with tempfile.TemporaryDirectory(prefix="qelcase-") as scratch:
        for rel, text in c.files.items():
            path = os.path.join(scratch, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        for rel in c.bind.values():   # an empty folder is a fixture too
            os.makedirs(os.path.join(scratch, rel), exist_ok=True)
        prog = os.path.join(bindir, c.prog)
        cmd = []
        if emulator:
            cmd = list(emulator)
            if c.sysroot:
                # the case gives its own prefix (a copy of the target's libraries plus fake files)
                i = cmd.index("-L")
                cmd[i + 1] = c.sysroot(scratch, cmd[i + 1])
            elif c.bind:
                i = cmd.index("-L")
                cmd[i + 1] = bound_prefix(c, scratch, cmd[i + 1])
        elif c.bind:
            cmd, reason = bind_command(c, scratch)
            if cmd is None:
                return None, f"no private mount namespace here: {reason}"
        cmd += [prog] + [a.replace("{scratch}", scratch) for a in c.args]
        env = dict(os.environ)
        env.pop("QEL_MALLOC_STATS", None)
        env.pop("LANG", None)
        env["QEL_TEST_SCRATCH"] = scratch
        env.update({k: v.replace("{scratch}", scratch) for k, v in c.env.items()})

        def limits():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        tty_chunks, reader = [], None
        if c.tty is not None:
            master, slave = open_tty(c.tty)
            reader = threading.Thread(target=drain, args=(master, tty_chunks))
        p = subprocess.Popen(cmd, stdin=subprocess.PIPE if c.stdin is not None else subprocess.DEVNULL,
                             stdout=subprocess.PIPE if reader is None else slave, stderr=subprocess.PIPE,
                             env=env, cwd=scratch, preexec_fn=limits)
        if reader is not None:
            os.close(slave)
            reader.start()
        try:
            out, err = p.communicate(c.stdin.encode() if c.stdin is not None else None,
                                     timeout=c.timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            out, err = p.communicate()
            return [f"timed out after {c.timeout} s"], None
        finally:
            if reader is not None:
                reader.join()
                os.close(master)
        if reader is not None:
            out = b"".join(tty_chunks)
        out = out.decode(errors="replace")
        err = QEMU_LINE.sub("", err.decode(errors="replace"))
        r = Result(p.pid, out, err, p.returncode, scratch)
        problems = []
        if c.signal is not None:
            sig = getattr(_signal, c.signal) if isinstance(c.signal, str) else c.signal
            if r.returncode != -sig:
                problems.append(f"expected death by {_signal.Signals(sig).name}, got {describe(r.returncode)}")
        elif r.returncode != c.status:
            problems.append(f"expected exit status {c.status}, got {describe(r.returncode)}")
        for what, expected, actual in (("stdout", c.stdout, out), ("stderr", c.stderr, err)):
            msg = compare(what, expected, actual, r.pid)
            if msg:
                problems.append(msg)
        if c.check:
            msg = c.check(r)
            if msg:
                problems.append(msg)
        return problems, r


def describe(rc):
    if rc < 0:
        try:
            return f"signal {_signal.Signals(-rc).name}"
        except ValueError:
            return f"signal {-rc}"
    return f"status {rc}"


def load(table, arch):
    return runpy.run_path(table, init_globals={"case": case, "TRACE": TRACE, "ARCH": arch})["CASES"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("table")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--case")
    ap.add_argument("--bindir")
    ap.add_argument("--emulator", action="append", default=[])
    ap.add_argument("--arch", default=os.uname().machine)
    a = ap.parse_args()
    cases = load(a.table, a.arch)
    names = [c.name for c in cases]
    if len(set(names)) != len(names):
        sys.exit(f"{a.table}: duplicate case names")
    if a.list:
        print("\n".join(names))
        return
    chosen = [c for c in cases if a.case in (None, c.name)]
    if not chosen:
        sys.exit(f"no case {a.case} in {a.table}")
    failed = 0
    for c in chosen:
        problems, r = run_case(c, a.bindir, [e for e in a.emulator if e])
        if problems is None:
            print(f"skip {c.name}: {r}")
            if len(chosen) == 1:
                sys.exit(SKIP)
            continue
        if problems:
            failed += 1
            print(f"FAIL {c.name}: {c.prog} {' '.join(c.args)}")
            for p in problems:
                print(p)
            if r is not None:
                for what, text in (("stdout", r.stdout), ("stderr", r.stderr)):
                    if text:
                        print(f"[{what}]\n{text}")
        else:
            print(f"ok {c.name}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
