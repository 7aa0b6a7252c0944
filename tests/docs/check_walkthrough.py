#!/usr/bin/env python3
"""The commissioning walkthrough's station, taken from the page itself, runs on the bench host.

  check_walkthrough.py TMHOST COMMISSIONING.md

The page's XML blocks are, in order, the empty station, the station with its RQ-BUS port, and the
KORVEN-IP-T port to add behind the first port. Each station the page builds is run as the page says,
except that the UDP transports become the bench host's built-in simulators with the settings the page
gives the separate simulator processes (no network, nothing to start beside it). The run must show what
the page explains: both devices attached, the subscriptions, the command carried out with its result,
values of both devices and the first clock decision.
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile


def run(tmhost, station, workdir, name, args):
    path = pathlib.Path(workdir) / name
    path.write_text(station, encoding="utf-8")
    # The page's lines are the English bench host's, whatever language the environment asks for.
    english = dict(os.environ, LC_ALL="C.UTF-8")
    done = subprocess.run([tmhost, "run", str(path)] + args, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=120, env=english)
    return done.returncode, done.stdout + done.stderr


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    tmhost, page = argv[1], pathlib.Path(argv[2]).read_text(encoding="utf-8")
    blocks = re.findall(r"```xml\n(.*?)```", page, re.S)
    if len(blocks) < 3:
        print(f"{argv[2]}: expected the three XML blocks of the walkthrough, found {len(blocks)}")
        return 1
    empty, rqbus, xalt_port = blocks[0], blocks[1], blocks[2]
    # The separate simulators of the page: their settings, from its `tmhost simulate` lines.
    settings = {}
    for kind, sets in re.findall(r"^tmhost simulate (rqbus|xalt)\s+\S+\s+\S+(.*)$", page, re.M):
        settings[kind] = " ".join(f'{k}="{v}"' for k, v in re.findall(r"--set (\w+)=(\S+)", sets))

    def simulated(xml):
        def transport(m):
            local = m.group(0)
            kind = "rqbus" if "47001" in local else "xalt"
            return f'<transport kind="sim-{kind}" {settings.get(kind, "")}/>'

        return re.sub(r'<transport kind="udp"[^>]*/>', transport, xml)

    failures = 0
    with tempfile.TemporaryDirectory() as work:
        rc, out = run(tmhost, empty, work, "empty.xml", ["--seconds", "1"])
        if rc != 0:
            print(f"the empty station of step 1 does not run (status {rc}):\n{out}")
            failures += 1
        whole = rqbus.replace("</port>\n</station>", "</port>\n" + xalt_port + "</station>", 1)
        if whole == rqbus:
            print("could not add the KORVEN-IP-T port behind the first port")
            return 1
        command = re.search(r'^tmhost run station\.xml (.*)$', page, re.M)
        args = re.findall(r'--\w+ "[^"]*"|--\w+ \S+', command.group(1)) if command else []
        argv_run = []
        for a in args:
            option, value = a.split(" ", 1)
            argv_run += [option, value.strip('"')]
        rc, out = run(tmhost, simulated(whole), work, "station.xml", argv_run)
        expected = [
            "16,1,1 attach TMO_QRBUS: 0",
            "16,1,2 attach TMO_XALT: 0",
            "4 objects of class status: 3:7:1 3:7:2 3:7:3 3:7:4",
            "2 objects of class analog: 3:7:101 3:7:102",
            "1 objects of class status: 3:7:12/m2",
            "CONTROL  (12: SELECT ON)",
            "CONTROL  (12: ACK SELECT ON)",
            "CONTROL  (12: EXECUTE ON)",
            "CONTROL  (12: ACK EXEC ON)",
            "result record: msgCode 7, cmdRef 77, success 1",
            "value     3:7:1 kind 16",
            "value     3:7:101 kind 192",
            "value     5:1:1 kind 32",
            "value     5:2:1 kind 16",
            "SYSTIME: First packet received. Correction not made.",
            "KORVEN-T: MAC ADDR: FA CE CC 01 02 03",
        ]
        for text in expected:
            if text not in out:
                print(f"the walkthrough's station does not show: {text}")
                failures += 1
        for text in ("BAD CRC!", "???", " error "):
            if text in out:
                print(f"the walkthrough's station shows: {text}")
                failures += 1
        if rc != 0:
            print(f"the walkthrough's station ended with status {rc}")
            failures += 1
        if failures:
            print("its output:\n" + out[-6000:])
    print("the walkthrough's stations run" if not failures else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
