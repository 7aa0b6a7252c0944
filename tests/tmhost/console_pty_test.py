#!/usr/bin/python3
"""The bench host on a terminal of its own: a pseudo-terminal, drawn on an emulated screen (pyte), since
a console draws only what changed on it. Under Wine, the program's console is the one Wine makes of it.
  console_pty_test.py colour CMD...          `CMD demo`: colour by default, none with NO_COLOR set,
                                             colour again with NO_COLOR empty; never a colour code
                                             shown as text
  console_pty_test.py keys STATION CMD...    `CMD run STATION` at the Windows console's prompt: the line
                                             being typed stays whole under the output that scrolls past,
                                             the history answers the up arrow, Ctrl-U clears the line,
                                             a line longer than the row scrolls on it,
                                             Ctrl-Z then Enter quits, Ctrl-D on an empty line quits,
                                             Ctrl-C ends the run (130), each after the summary
  console_pty_test.py russian STATION CMD... `CMD --lang ru`: the help of a subcommand and the reply to a
                                             mistaken command at the prompt show in Cyrillic on the
                                             console
Every wait is for what the screen shows or for the program's end, bounded."""
import fcntl
import os
import pty
import re
import select
import struct
import sys
import termios
import time

try:
    import pyte
except ImportError:
    print("the Python module pyte is not installed (Debian package python3-pyte, which scripts/test.sh "
          "installs): skipped")
    sys.exit(77)

COLUMNS, ROWS = 120, 40
# A foreground colour set, as the program writes it or as a console draws its text attributes.
COLOUR = re.compile(rb"\x1b\[(?:[0-9;]*;)?(?:3[1-7]|9[1-7])m")
# What a colour code shown as text, not taken as one, leaves on the screen.
AS_TEXT = re.compile(r"\x1b|\[[0-9;]*m")
failures = []


class Session:
    def __init__(self, argv, env=None):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
            attrs = termios.tcgetattr(0)
            attrs[6][termios.VSUSP] = b"\x00"  # Ctrl-Z is a key here, not the terminal's suspend
            termios.tcsetattr(0, termios.TCSANOW, attrs)
            os.execvpe(argv[0], argv, env if env is not None else os.environ)
        self.out = b""
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)

    def read(self, limit):
        ready, _, _ = select.select([self.fd], [], [], limit)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return False
        self.out += data
        self.stream.feed(data)
        return bool(data)

    def line(self):
        """The screen's line where the cursor is."""
        return self.screen.display[self.screen.cursor.y].rstrip()

    def shows(self, text):
        return any(text in row for row in self.screen.display)

    def until(self, done, limit=30.0):
        end = time.monotonic() + limit
        while not done() and time.monotonic() < end:
            if not self.read(max(0.0, end - time.monotonic())):
                break
        return done()

    def write(self, data):
        os.write(self.fd, data)

    def wait(self, limit=60.0):
        """The exit status, reading on meanwhile; None (and the program killed) if it does not end."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                while self.read(0.2):
                    pass
                return os.waitstatus_to_exitcode(status)
            self.read(0.1)
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        return None


def fail(name, why, session):
    failures.append(name)
    screen = "\n    ".join(row.rstrip() for row in session.screen.display if row.strip())
    print(f"FAIL: {name}: {why}; the screen:\n    {screen}")
    return None


def colour(cmd):
    for name, no_colour, coloured in (("colour", None, True), ("NO_COLOR=1", "1", False),
                                      ("NO_COLOR empty", "", True)):
        env = dict(os.environ, TERM="xterm")
        env.pop("NO_COLOR", None)
        if no_colour is not None:
            env["NO_COLOR"] = no_colour
        s = Session(cmd + ["demo"], env)
        status = s.wait(180)
        if status != 0:
            fail(name, f"exit status {status}", s)
        elif bool(COLOUR.search(s.out)) != coloured:
            fail(name, "no colour" if coloured else "colour", s)
        elif any(AS_TEXT.search(row) for row in s.screen.display):
            fail(name, "a colour code shown as text", s)


def keys(station, cmd):
    def run(name, steps, quit_keys, expected_status):
        s = Session(cmd + ["run", station])
        if not s.until(lambda: s.line().startswith("tmhost>"), 120):
            return fail(name, "no prompt", s)
        if not steps(s):
            return None
        s.write(quit_keys)
        status = s.wait()
        if status != expected_status:
            return fail(name, f"exit status {status}, not {expected_status}", s)
        if not s.shows("summary"):
            return fail(name, "no summary", s)
        return None

    def reading(s):
        # Under Wine, a key typed the moment the prompt shows can be lost while Wine's console takes over
        # the terminal: a key typed and seen is one the console reads; the next are the ones tested.
        for _ in range(5):
            s.write(b"x")
            if s.until(lambda: s.line() == "tmhost> x", 5):
                s.write(b"\x7f")
                return s.until(lambda: s.line() == "tmhost>") or fail("Backspace", "x not taken back", s)
        return fail("reading", "no key typed is shown", s)

    def editing(s):
        if not reading(s):
            return None
        s.write(b"filter res")
        if not s.until(lambda: s.line() == "tmhost> filter res"):
            return fail("typing", "the line typed is not shown", s)
        lines = s.out.count(b"\n")
        # Events scroll past ...
        if not s.until(lambda: s.out.count(b"\n") >= lines + 3):
            return fail("redraw", "no output came while the line was typed", s)
        # ... above the line being typed, which stays whole under them.
        if not s.until(lambda: s.line() == "tmhost> filter res"):
            return fail("redraw", "the line being typed did not come back under the output", s)
        s.write(b"ults\r")
        if not s.until(lambda: s.shows("showing result")):
            return fail("line", "the line was not run", s)
        s.write(b"\x1b[A")  # up: the last line again
        if not s.until(lambda: s.line() == "tmhost> filter results"):
            return fail("history", "the up arrow did not bring the last line back", s)
        s.write(b"\x15")
        if not s.until(lambda: s.line() == "tmhost>"):
            return fail("Ctrl-U", "the line was not cleared", s)
        # A line longer than the row: the row shows the part around the cursor, and never wraps.
        room = COLUMNS - len("tmhost> ") - 1
        s.write(b"a" + b"x" * 198 + b"z")
        if not s.until(lambda: s.line() == "tmhost> " + "x" * (room - 1) + "z"):
            return fail("long line", "the end of a long line is not shown on the prompt's row", s)
        s.write(b"\x1b[H")  # Home
        if not s.until(lambda: s.line() == "tmhost> a" + "x" * (room - 1)):
            return fail("long line", "Home does not show the start of a long line", s)
        s.write(b"\x15")
        if not s.until(lambda: s.line() == "tmhost>"):
            return fail("Ctrl-U", "the long line was not cleared", s)
        s.write(b"\x1a")
        if not s.until(lambda: s.line() == "tmhost> ^Z"):
            return fail("Ctrl-Z", "Ctrl-Z is not shown as ^Z", s)
        return True

    run("Ctrl-Z Enter", editing, b"\r", 0)
    run("Ctrl-D", reading, b"\x04", 0)
    run("Ctrl-C", reading, b"\x03", 130)


def russian(station, cmd):
    s = Session(cmd + ["--lang", "ru", "help", "simulate"])
    if s.wait(120) != 0 or not s.shows("Использование: tmhost simulate [ПАРАМЕТРЫ] kind local remote"):
        fail("russian help", "no Russian usage", s)
    s = Session(cmd + ["--lang", "ru", "run", station, "--exec", "bogus", "--exec", "quit"])
    # A command that failed leaves the run's status at 2.
    if s.wait(120) != 2 or not s.shows("неизвестная команда «bogus» (help их перечисляет)"):
        fail("russian reply", "no Russian reply", s)


if sys.argv[1] == "colour":
    colour(sys.argv[2:])
elif sys.argv[1] == "russian":
    russian(sys.argv[2], sys.argv[3:])
else:
    keys(sys.argv[2], sys.argv[3:])
print(f"console ({sys.argv[1]}): " + (f"{len(failures)} failed" if failures else "passed"))
sys.exit(1 if failures else 0)
