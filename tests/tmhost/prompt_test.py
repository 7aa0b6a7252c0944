#!/usr/bin/python3
"""The prompt on a terminal: the line being typed comes back under the output that scrolls past, the
history answers the up arrow, Ctrl-D quits after the summary. Every wait is for output, bounded."""
import os
import pty
import select
import sys
import time

tmhost, station = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.execv(tmhost, [tmhost, "run", station])
out = b""


def expect(text, after=0, limit=15.0):
    """Reads until `text` shows after offset `after`; returns where it ends."""
    global out
    end = time.monotonic() + limit
    while out.find(text, after) < 0:
        left = end - time.monotonic()
        if left <= 0:
            sys.exit(f"FAIL: prompt: no {text!r} in {out[-400:]!r}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                out += os.read(fd, 65536)
            except OSError:
                break
    if out.find(text, after) < 0:
        sys.exit(f"FAIL: prompt: no {text!r} in {out[-400:]!r}")
    return out.find(text, after) + len(text)


at = expect(b"tmhost> ")
os.write(fd, b"filter res")
at = expect(b"tmhost> filter res", at)
at = expect(b"\r\n", at)  # an event scrolled past ...
at = expect(b"tmhost> filter res", at)  # ... and the line came back, intact
os.write(fd, b"ults\r")
at = expect(b"showing result", at)
os.write(fd, b"\x1b[A")  # up: the last line again
at = expect(b"filter results", at)
os.write(fd, b"\x15\x04")  # kill the line, then Ctrl-D
at = expect(b"summary", at)
end = time.monotonic() + 15
while time.monotonic() < end:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    select.select([fd], [], [], 0.1)
else:
    os.kill(pid, 9)
    sys.exit("FAIL: prompt: Ctrl-D did not end the run")
if b"^[[A" in out:
    sys.exit("FAIL: prompt: the up arrow arrived as text")
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit(f"FAIL: prompt: exit status {os.waitstatus_to_exitcode(status)}")
print("prompt: passed")
