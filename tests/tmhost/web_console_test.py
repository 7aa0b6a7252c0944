#!/usr/bin/python3
"""The bench host's web console in a real browser (Debian's chromium and chromium-driver, headless, through
python3-selenium), on loopback only.

    web_console_test.py TMHOST [SCREENSHOT_DIR]

TMHOST is tmhost, or tmhost.exe, which runs under Wine (cmake/wine-run.sh). Every wait polls with a deadline; nothing
sleeps for a fixed time. Exit 77 (skipped) when the browser, its driver or Selenium is missing.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

SKIP = 77
failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail), flush=True)
    if not ok:
        failures.append(name)


def wait_for(what, fn, seconds):
    """fn() until it returns something true, or None after `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            value = fn()
        except Exception:  # a page element not there yet, a stale one
            value = None
        if value:
            return value
        time.sleep(0.05)
    print("     (waited %g s for %s)" % (seconds, what), flush=True)
    return None


class Host:
    """A tmhost process with --json, its events read as they come."""

    def __init__(self, tmhost, args, env=None, cwd=None, commands=False):
        self.events = []
        self.args = args
        self.lock = threading.Lock()
        command = [tmhost] + args
        if tmhost.endswith(".exe"):
            command = ["sh", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "wine-run.sh")
                       ] + command
        self.proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     stdin=subprocess.PIPE if commands else subprocess.DEVNULL, env=env, cwd=cwd)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").strip()
            try:
                event = json.loads(line)
            except ValueError:
                event = {"event": "text", "text": line}
            event["_seen"] = time.monotonic()
            with self.lock:
                self.events.append(event)

    def send(self, line):
        """An operator command on the bench host's standard input (commands=True)."""
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def find(self, pred):
        with self.lock:
            return [e for e in self.events if pred(e)]

    def url(self):
        said = lambda: self.find(lambda e: e.get("url") and e.get("text") == "console")
        wait_for("the console's URL", lambda: said() or self.proc.poll() is not None, 60)
        self.reader.join(0.5 if self.proc.poll() is not None else 0)
        hit = said()
        return hit[0]["url"] if hit else None

    def rss_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(2)
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.reader.join(10)
        reports = self.find(lambda e: "Sanitizer" in e.get("text", "") or "runtime error" in e.get("text", ""))
        check("the bench host ends cleanly (%s)" % " ".join(self.args[:1]), self.proc.returncode in (0, 130)
              and not reports, "exit %s, %s" % (self.proc.returncode, [e["text"] for e in reports[:5]]))


def request(url, method="GET", data=None, headers=None):
    req = urllib.request.Request(url, method=method, data=data.encode() if data else None, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=10) as res:
            return res.status, res.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode("utf-8", "replace")


def raw_request(base, head):
    """A request with headers urllib would not send (another Host)."""
    host, port = base.split("//")[1].rstrip("/").split(":")
    with socket.create_connection((host, int(port)), timeout=10) as s:
        s.sendall(head.encode())
        data = b""
        while b"\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
    return int(data.split(b" ")[1]) if data.startswith(b"HTTP/") else 0


def browser(shots):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=1400,900",
                "--user-data-dir=" + tempfile.mkdtemp(prefix="rqb-chromium-")]:
        options.add_argument(arg)
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)


def tab(driver, name):
    driver.find_element("css selector", '#tabs button[data-tab="%s"]' % name).click()


def js(driver, script, *args):
    return driver.execute_script(script, *args)


def console_errors(driver):
    return [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tmhost = os.path.abspath(sys.argv[1]) if os.sep in sys.argv[1] else sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else tempfile.mkdtemp(prefix="rqb-console-shots-")
    if os.sep in tmhost and not os.path.exists(tmhost):
        print("skipped: no %s in this build" % tmhost)
        return SKIP
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("skipped: no python3-selenium for /usr/bin/python3 (apt-get install python3-selenium)")
        return SKIP
    for tool, package in [("chromium", "chromium"), ("chromedriver", "chromium-driver")]:
        if not shutil.which(tool) and not os.path.exists("/usr/bin/" + tool):
            print("skipped: no %s (apt-get install %s)" % (tool, package))
            return SKIP
    os.makedirs(shots, exist_ok=True)

    work = tempfile.mkdtemp(prefix="rqb-console-")  # where the page's recordings go
    host = Host(tmhost, ["demo", "--json", "--web", "127.0.0.1:0"], cwd=work)
    driver = None
    try:
        url = host.url()
        check("the URL is said at start", bool(url and url.startswith("http://127.0.0.1:") and "token=" in url),
              str(url))
        if not url:
            if host.find(lambda e: "has no web console" in e.get("text", "")):
                print("skipped: this tmhost has no web console (built without cpp-httplib)")
                return SKIP
            return 1
        base, token = url.split("?token=")
        driver = browser(shots)
        driver.get(url)
        check("the stream opens", wait_for("the stream", lambda: js(driver, "return document.body.dataset.stream")
                                           == "open", 20))
        check("the token leaves the address bar", "token=" not in driver.current_url, driver.current_url)

        # The demo's script is done when its tree was shown: everything it has is there by then.
        wait_for("the demo's own tree", lambda: host.find(lambda e: e.get("event") == "summary"), 60)
        host_nodes = {e["line"].split(";")[0] for e in host.find(lambda e: e.get("event") == "tree")}
        tab(driver, "tree")
        page_nodes = wait_for("the tree on the page", lambda: (lambda n: n if host_nodes <= n else None)(
            set(js(driver, "return [...document.querySelectorAll('#treeview .node')].map(n => n.dataset.node)"))), 10)
        check("every tree node of the demo is on the page", bool(host_nodes) and page_nodes is not None,
              "host %s, page %s" % (sorted(host_nodes), page_nodes))
        with_rows = sorted({e["node"] for e in host.find(lambda e: e.get("event") == "data")}, key=lambda n: (len(n), n))
        first = with_rows[0] if with_rows else None
        check("the demo's nodes have data rows", first is not None)
        if first:
            js(driver, "document.querySelector('#treeview .node[data-node=\"%s\"]').open = true" % first)
            page_rows = lambda: js(
                driver, "return [...document.querySelectorAll('#treeview .node[data-node=\"%s\"] > .rows > div')]"
                        ".map(d => d.textContent)" % first) or []

            # The node is filled again while open (the page asks every 2 s), and a fill's rows arrive one event
            # each: the page must show one whole fill, as many rows as the bench host said that fill has, and
            # what the rows name (the text before "=", their figures move) covers the bench host's own fill.
            whole = "const n = nodes.get('%s'); return n && n.expect > 0 && n.rows.children.length === n.expect" % first
            name = lambda t: (t or "").split("=")[0]
            rows = page_rows() if wait_for("the node's data rows", lambda: js(driver, whole), 10) else []
            host_texts = [e["decoded"].get("text") for e in host.find(
                lambda e: e.get("event") == "data" and e.get("node") == first)]
            check("an opened node shows its data rows, as many as the bench host's fill has",
                  bool(rows) and {name(t) for t in host_texts if t} <= {name(r) for r in rows},
                  "page %s, host %s" % (rows, host_texts))
            t0 = js(driver, "return nodes.get('%s').lastDataT" % first)
            check("an open node's rows are refreshed while it is open", bool(wait_for(
                "a later fill", lambda: js(driver, "return nodes.get('%s').lastDataT" % first) > t0, 10)))
            driver.save_screenshot(os.path.join(shots, "console-tree.png"))

        tab(driver, "objects")
        host_objects = {e["tma"] + "|" + e["kind"] for e in host.find(lambda e: e.get("event") == "value")}
        page_objects = wait_for("every object on the page", lambda: (lambda n: n if host_objects <= n else None)(
            set(js(driver, "return [...document.querySelectorAll('#objtable tbody tr')].map(r => r.dataset.key)"))),
            10)
        check("every object the demo received is on the page", bool(host_objects) and page_objects is not None,
              "host %s" % sorted(host_objects))

        # A value change: the next 3:7:101 the bench host reports is on the page within a second.
        since = time.monotonic()
        nxt = wait_for("a new value of 3:7:101", lambda: host.find(
            lambda e: e.get("event") == "value" and e.get("tma") == "3:7:101" and e["_seen"] > since), 10)
        shown = None
        if nxt:
            later = lambda: {e["value"] for e in host.find(lambda e: e.get("event") == "value" and e.get("tma")
                                                        == "3:7:101" and e["_seen"] >= nxt[0]["_seen"])}
            deadline = nxt[0]["_seen"] + 1.0
            while time.monotonic() < deadline and shown is None:
                text = js(driver, "const r = document.querySelector('#objtable tr[data-key=\"3:7:101|float\"]');"
                                  "return r ? r.querySelector('.value').textContent : null")
                try:
                    if text is not None and float(text) in later():
                        shown = text
                except ValueError:
                    pass
                time.sleep(0.02)
        check("a value change shows within a second", shown is not None, str(nxt[0] if nxt else "no new value"))
        driver.save_screenshot(os.path.join(shots, "console-objects.png"))
        js(driver, "const s = document.querySelector('#obj-kind'); s.value = 'status'; s.dispatchEvent(new Event('input'))")
        kinds = js(driver, "return [...new Set([...document.querySelectorAll('#objtable tbody tr:not([hidden])')]"
                           ".map(r => r.cells[2].textContent))]")
        check("the kind filter shows statuses only", kinds == ["status"], str(kinds))
        js(driver, "const s = document.querySelector('#obj-kind'); s.value = ''; s.dispatchEvent(new Event('input'))")
        driver.find_element("css selector", '#objtable th[data-sort="port"]').click()
        ports_in_order = js(driver, "return [...document.querySelectorAll('#objtable tbody tr')].map(r => r.cells[1].textContent)")
        check("sorting by port orders the rows", ports_in_order == sorted(ports_in_order), str(ports_in_order))
        driver.find_element("css selector", '#objtable th[data-sort="tma"]').click()

        tab(driver, "station")
        counters = wait_for("the station's counters", lambda: js(
            driver, "return document.querySelector('#ports tr[data-port=\"16,1,1\"]').cells[3].textContent"), 10)
        check("the station shows its ports and counters", bool(counters and counters.isdigit()), str(counters))
        driver.save_screenshot(os.path.join(shots, "console-station.png"))

        tab(driver, "time")
        # The decisions the demo's summary counts (corrected on Linux, not-taken where the PC clock is real).
        decisions = {"first-packet", "unstable", "within-tolerance", "too-big", "corrected", "failed", "not-taken"}
        counted = {d for e in host.find(lambda e: e.get("event") == "time-summary") for d in decisions if e.get(d)}
        marks = wait_for("every decision on the chart", lambda: (lambda m: m if counted <= m else None)(set(js(
            driver, "return [...document.querySelectorAll('#charts circle.decision')].map(c => c.classList[1])"))), 10)
        check("the time chart marks the demo's decisions", bool(counted) and marks is not None,
              "summary %s, page %s" % (sorted(counted), marks))
        driver.save_screenshot(os.path.join(shots, "console-time.png"))

        # Refused: no token, a wrong one, another origin, another Host; each logged by the bench host.
        commands_before = len(host.find(lambda e: e.get("event") == "command"))
        body = "tma=3:7:12&cmd=on"
        form = {"Content-Type": "application/x-www-form-urlencoded"}
        status, _ = request(base + "api/control", "POST", body, form)
        check("a control without the token is refused", status == 403, str(status))
        status, _ = request(base + "api/control", "POST", body, dict(form, **{"X-Console-Token": "0" * 32}))
        check("a control with a wrong token is refused", status == 403, str(status))
        status, _ = request(base + "api/control", "POST", body,
                            dict(form, **{"X-Console-Token": token, "Origin": "http://attacker.invalid"}))
        check("a control from another origin is refused", status == 403, str(status))
        port = base.rstrip("/").rsplit(":", 1)[1]
        status = raw_request(base, "GET / HTTP/1.1\r\nHost: attacker.invalid:%s\r\nConnection: close\r\n\r\n" % port)
        check("a request naming another Host is refused", status == 403, str(status))
        logged = wait_for("the refusals in the output", lambda: len(host.find(
            lambda e: e.get("command") == "web" and e.get("text", "").startswith("refused control"))) >= 3, 5)
        check("every refused request is logged with what sent it", bool(logged) and all(
            e.get("remote") for e in host.find(lambda e: e.get("text", "").startswith("refused"))))
        check("nothing refused went out", len(host.find(lambda e: e.get("event") == "command")) == commands_before)

        # ON for 3:7:12 once the demo's additional control no longer holds the device's lock-out.
        tab(driver, "controls")
        lock = host.find(lambda e: e.get("event") == "command" and e.get("lockOutMs"))
        held_until = max(e["t"] + e["lockOutMs"] / 1000.0 for e in lock) if lock else 0
        wait_for("the demo's lock-out to end", lambda: js(driver, "return hostNow()") > held_until + 0.5, 40)
        button = wait_for("the ON button", lambda: driver.find_element(
            "css selector", '#ctltable tr[data-tma="3:7:12"] button.on'), 10)
        button.click()
        text = wait_for("the confirmation", lambda: js(driver, "return document.querySelector('#confirm').open && "
                                                       "document.querySelector('#confirm-text').textContent"), 5)
        check("the confirmation names the control and the command", bool(text and "3:7:12" in text and "ON" in text),
              str(text))
        before = len(host.find(lambda e: e.get("event") == "command"))
        driver.find_element("css selector", "#confirm-yes").click()
        progress = lambda: js(driver, "return document.querySelector('#ctltable tr[data-tma=\"3:7:12\"] .progress')"
                                      ".textContent")
        seen = set()
        done = wait_for("done on the page", lambda: seen.add(progress()) or progress() == "done", 15)
        driver.save_screenshot(os.path.join(shots, "console-control.png"))
        check("ON, confirmed, ends done on the page", bool(done), "progress seen: %s" % sorted(seen))
        sent = [e for e in host.find(lambda e: e.get("event") == "command")][before:]
        result = sent and host.find(lambda e: e.get("event") == "result" and e.get("cmdRef") == sent[0]["cmdRef"])
        check("... and in the bench host's output, one command for one click", bool(
            len(sent) == 1 and sent[0]["tma"] == "3:7:12" and result and result[0]["success"] == 1), str(sent))
        check("the web's command is logged with what sent it", bool(host.find(
            lambda e: e.get("command") == "web" and e.get("text") == "control 3:7:12 on" and "Chrome" in
            e.get("userAgent", ""))))

        field_checks(driver, host, base)

        # Record from now on, stop, download: a pcapng.
        driver.find_element("css selector", "#record").click()
        check("Record starts a recording", bool(wait_for("recording", lambda: js(
            driver, "return document.querySelector('#record').textContent") == "Stop recording", 5)))
        mark = len(host.find(lambda e: e.get("event") == "trace" and e.get("frame")))
        wait_for("packets to record", lambda: len(host.find(lambda e: e.get("event") == "trace" and e.get("frame")))
                 > mark + 2, 10)
        driver.find_element("css selector", "#record").click()
        wait_for("the recording to stop", lambda: js(driver, "return document.querySelector('#record').textContent")
                 == "Record", 5)
        href = js(driver, "return document.querySelector('#download').hidden ? null : "
                          "document.querySelector('#download').href")
        status, data = (0, b"")
        if href:
            with urllib.request.urlopen(href, timeout=10) as res:
                status, data = res.status, res.read()
        check("the download link gives the pcapng", status == 200 and data[:4] == b"\x0a\x0d\x0d\x0a" and len(data) > 200,
              "%s %r" % (status, data[:8]))
        check("recording is logged", bool(host.find(lambda e: e.get("command") == "web" and
                                                    e.get("text", "").startswith("recording every packet to"))))

        tab(driver, "log")
        rows = wait_for("the trace", lambda: js(driver, "return document.querySelectorAll('#logtable tbody tr').length"),
                        5)
        check("messages and trace stream in", bool(rows))
        js(driver, "const s = document.querySelector('#log-kind'); s.value = 'trace';"
                   "s.dispatchEvent(new Event('input'))")
        kinds = js(driver, "return [...new Set([...document.querySelectorAll('#logtable tbody tr')]"
                           ".filter(r => !r.hidden).map(r => r.dataset.kind))]")
        check("the kind filter shows traces only", kinds == ["trace"], str(kinds))
        frames = js(driver, "return [...document.querySelectorAll('#logtable tbody tr:not([hidden]) td.frame')]"
                            ".filter(td => /^[0-9A-F]{2}( [0-9A-F]{2})+$/.test(td.textContent)).length")
        check("frames show their hex beside the text", bool(frames))
        driver.save_screenshot(os.path.join(shots, "console-log.png"))
        log_checks(driver, host)

        errors = console_errors(driver)
        check("the page logged no console error", not errors, str(errors))

        simulator_checks(driver, tmhost, shots)
        read_only_checks(driver, tmhost)
    finally:
        if driver:
            driver.quit()
        host.stop()
        shutil.rmtree(work, ignore_errors=True)

    host_port, field_port = free_udp_ports(2)
    ro = Host(tmhost, ["simulate", "rqbus", "127.0.0.1:%d" % field_port, "127.0.0.1:%d" % host_port, "--json",
                       "--web", "127.0.0.1:0", "--web-read-only"])
    try:
        url = ro.url()
        status, _ = request((url or "") + "api/field", "POST", "line=silent+on",
                            {"Content-Type": "application/x-www-form-urlencoded", "X-Console-Token": "x"})
        check("a read-only simulator's console makes no field action", bool(url) and status == 403, str(status))
        check("... and says so in its output", bool(wait_for("the refusal", lambda: ro.find(
            lambda e: e.get("command") == "web" and "read-only" in e.get("text", "")), 5)))
        check("... and nothing reached the device", not ro.find(lambda e: e.get("event") == "field"))
    finally:
        ro.stop()

    memory(tmhost)
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


def read_only_checks(driver, tmhost):
    """Read-only: everything shown, nothing sent, whatever the request carries. This one speaks Russian
    (--lang ru), and so does its page, though --json keeps the bench host's own texts English."""
    ro = Host(tmhost, ["--lang", "ru", "demo", "--json", "--web", "127.0.0.1:0", "--web-read-only"])
    try:
        url = ro.url()
        check("a read-only console's URL carries no token", bool(url and "token=" not in url), str(url))
        if not url:
            return
        status, _ = request(url + "api/control", "POST", "tma=3:7:12&cmd=on",
                            {"Content-Type": "application/x-www-form-urlencoded", "X-Console-Token": "x"})
        check("a read-only console sends nothing", status == 403, str(status))
        status, _ = request(url + "api/field", "POST", "line=16,1,1+silent+on",
                            {"Content-Type": "application/x-www-form-urlencoded", "X-Console-Token": "x"})
        check("a read-only console makes no field action", status == 403, str(status))
        status, page = request(url)
        check("a read-only console shows the page", status == 200 and "tmhost console" in page, str(status))

        # The demo's own ON for 3:7:12 ends with its result; the page shows it, and its words, in Russian.
        wait_for("the demo's result", lambda: ro.find(lambda e: e.get("event") == "result"), 30)
        console_errors(driver)  # read, so that what the pages before said when their hosts ended is not counted
        driver.get(url)
        wait_for("the stream", lambda: js(driver, "return document.body.dataset.stream") == "open", 20)
        tab(driver, "controls")
        progress = lambda: js(driver, "const r = document.querySelector('#ctltable tr[data-tma=\"3:7:12\"] .progress');"
                                      "return r ? r.textContent : ''")
        done = wait_for("выполнено", lambda: progress() == "выполнено", 10)
        labels = js(driver, "return [document.documentElement.lang, document.querySelector('#mode').textContent,"
                            "...[...document.querySelectorAll('#tabs button, #ctltable th')].map(e => e.textContent)]")
        check("a page of a bench host run with --lang ru speaks Russian: labels and a control's outcome",
              bool(done) and labels[:4] == ["ru", "только просмотр", "Станция", "Объекты"] and "ход" in labels,
              "progress %r, labels %s" % (progress(), labels))
        tab(driver, "objects")
        age = wait_for("an age", lambda: js(driver, "const c = document.querySelector('#objtable tbody tr .age');"
                                                  "return c && c.textContent"), 5)
        check("... and its figures' units", bool(age and age.endswith(" с")), str(age))
        errors = console_errors(driver)
        check("the Russian page logged no console error", not errors, str(errors))
    finally:
        ro.stop()


def field_send(driver, host, action, button, inputs=None):
    """One line through the Field panel; the simulator's `field` event the bench host wrote for it."""
    tab(driver, "field")
    js(driver, "const s = document.querySelector('#field-port'); s.value = '16,1,1'")
    for name, value in (inputs or {}).items():
        js(driver, "document.querySelector('#fieldtable tr[data-field=\"%s\"] input[name=\"%s\"]').value = '%s'"
           % (action, name, value))
    before = len(host.find(lambda e: e.get("event") == "field"))
    driver.find_element("css selector", '#fieldtable tr[data-field="%s"] button[data-action="%s"]'
                        % (action, button)).click()
    said = wait_for("the simulator's field line", lambda: host.find(lambda e: e.get("event") == "field")[before:], 10)
    return said[0] if said else None


def field_checks(driver, host, base):
    # control refuse through the panel, then ON for 3:7:12 confirmed: failed on the page and in the output.
    said = field_send(driver, host, "control", "refuse")
    check("the panel's control refuse reaches the simulator", bool(said and "refused" in said.get("text", "")),
          str(said))
    shown = wait_for("the field line on the panel", lambda: js(
        driver, "return [...document.querySelectorAll('#fieldlog td.outcome')].map(td => td.textContent)"
        ".find(t => t.includes('refused'))"), 5)
    check("the simulator's field line is the panel's outcome", bool(said and shown == said["text"]), str(shown))
    check("the field request is logged with what sent it", bool(host.find(
        lambda e: e.get("command") == "web" and e.get("text") == "field 16,1,1 control refuse" and "Chrome" in
        e.get("userAgent", ""))))
    tab(driver, "controls")
    lock = host.find(lambda e: e.get("event") == "command" and e.get("lockOutMs"))
    held_until = max(e["t"] + e["lockOutMs"] / 1000.0 for e in lock) if lock else 0
    wait_for("any lock-out to end", lambda: js(driver, "return hostNow()") > held_until + 0.5, 40)
    before = len(host.find(lambda e: e.get("event") == "command"))
    driver.find_element("css selector", '#ctltable tr[data-tma="3:7:12"] button.on').click()
    wait_for("the confirmation", lambda: js(driver, "return document.querySelector('#confirm').open"), 5)
    driver.find_element("css selector", "#confirm-yes").click()
    progress = lambda: js(driver, "return document.querySelector('#ctltable tr[data-tma=\"3:7:12\"] .progress')"
                                  ".textContent")
    seen = set()
    failed = wait_for("failed on the page", lambda: seen.add(progress()) or progress() == "failed", 15)
    check("a refused control, confirmed, ends failed on the page", bool(failed), "progress seen: %s" % sorted(seen))
    sent = host.find(lambda e: e.get("event") == "command")[before:]
    result = sent and wait_for("the result", lambda: host.find(
        lambda e: e.get("event") == "result" and e.get("cmdRef") == sent[0]["cmdRef"]), 5)
    check("... and in the bench host's output", bool(
        len(sent) == 1 and sent[0]["tma"] == "3:7:12" and result and result[0]["success"] == 0), str(sent))
    field_send(driver, host, "control", "normal")

    # A status held through the panel: the bench host's next value of it is on the page within a second.
    for value, button in [(1, "on"), (0, "off")]:
        said = field_send(driver, host, "status", button, {"n": "3"})
        nxt = said and wait_for("3:7:3 %s after the field action" % button, lambda: host.find(
            lambda e: e.get("event") == "value" and e.get("tma") == "3:7:3" and e.get("value") == value
            and e["_seen"] > said["_seen"]), 10)
    tab(driver, "objects")
    shown = None
    if nxt:
        deadline = nxt[0]["_seen"] + 1.0
        while time.monotonic() < deadline and shown is None:
            text = js(driver, "const r = document.querySelector('#objtable tr[data-key=\"3:7:3|status\"]');"
                              "return r ? r.querySelector('.value').textContent : null")
            shown = text if text == "0" else None
            time.sleep(0.02)
    check("a status flipped through the panel shows within a second", shown is not None, str(nxt))
    field_send(driver, host, "status", "auto", {"n": "3"})

    # Refused: no token, another origin; nothing reaches the simulator.
    form = {"Content-Type": "application/x-www-form-urlencoded"}
    before = len(host.find(lambda e: e.get("event") == "field"))
    status, _ = request(base + "api/field", "POST", "line=16,1,1+silent+on", form)
    check("a field request without the token is refused", status == 403, str(status))
    check("... and logged", bool(wait_for("the refusal in the output", lambda: host.find(
        lambda e: e.get("command") == "web" and e.get("text", "").startswith("refused field 16,1,1 silent on")
        and e.get("remote")), 5)))
    check("... and nothing reached the simulator", len(host.find(lambda e: e.get("event") == "field")) == before)


def log_checks(driver, host):
    """The messages stream: search shows the rows that hold the text; pause holds the stream, unpausing shows
    what came meanwhile."""
    js(driver, "for (const id of ['#log-kind', '#log-search']) { const s = document.querySelector(id); s.value = '';"
               "s.dispatchEvent(new Event('input')) }")
    js(driver, "const s = document.querySelector('#log-search'); s.value = 'systime'; s.dispatchEvent(new Event('input'))")
    texts = js(driver, "return [...document.querySelectorAll('#logtable tbody tr:not([hidden])')].map(r => r.textContent)")
    every = js(driver, "return document.querySelectorAll('#logtable tbody tr').length")
    check("the search shows the rows holding the text, and only those", bool(texts) and len(texts) < every and all(
        "systime" in t.lower() for t in texts), "%d of %d rows: %s" % (len(texts or []), every, (texts or [])[:3]))
    js(driver, "const s = document.querySelector('#log-search'); s.value = ''; s.dispatchEvent(new Event('input'))")

    newest = "const r = document.querySelector('#logtable tbody tr'); return r ? r.cells[0].textContent + r.textContent : ''"
    js(driver, "const p = document.querySelector('#log-pause'); p.checked = true; p.dispatchEvent(new Event('change'))")
    top = js(driver, newest)
    mark = len(host.find(lambda e: e.get("event") == "trace"))
    # Held: the bench host goes on tracing, the page's newest row stays and the page holds what came.
    came = wait_for("traces while paused", lambda: len(host.find(lambda e: e.get("event") == "trace")) > mark + 3 and
                    js(driver, "return held.length") > 3, 10)
    check("pause holds the stream", bool(came) and js(driver, newest) == top, "newest %r, was %r" % (js(driver, newest), top))
    js(driver, "const p = document.querySelector('#log-pause'); p.checked = false; p.dispatchEvent(new Event('change'))")
    check("... and unpausing shows what came meanwhile", js(driver, newest) != top and js(driver, "return held.length") == 0)


SIM_STATION = """<station name="bench">
  <port d="0x20" a="1" p="1">
    <transport kind="udp" local="127.0.0.1:%d" remote="127.0.0.1:%d" silence="60"/>
    <objects class="status" a="3" b="7" numbers="1-4,50"/>
    <objects class="analog" a="3" b="7" numbers="101-102"/>
    <config>
      <TMO_QRBUS qrbBaseTma="3:7" qrbPassw="bench-secret">
        <TMO_QRB_CTRLS><TMO_QRB_CTRL qrbCtlNum="12" qrbCtlTma="3:7:12"/></TMO_QRB_CTRLS>
      </TMO_QRBUS>
    </config>
  </port>
</station>
"""


def free_udp_ports(n):
    socks = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(n)]
    for s in socks:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in socks]
    for s in socks:
        s.close()
    return ports


def confirm_control(driver, tma, cmd):
    driver.find_element("css selector", '#ctltable tr[data-tma="%s"] button.%s' % (tma, cmd)).click()
    wait_for("the confirmation", lambda: js(driver, "return document.querySelector('#confirm').open"), 5)
    driver.find_element("css selector", "#confirm-yes").click()


def simulator_checks(driver, tmhost, shots):
    """`tmhost simulate --web`: the simulator's own page makes its device misbehave, seen by a bench host run
    against it over UDP; that bench host's page shows a control never answered (no result, on the bench clock
    moved by `advance`), one refused by the lock-out (likely refused), and an object configured, never received."""
    host_port, field_port = free_udp_ports(2)
    work = tempfile.mkdtemp(prefix="rqb-console-sim-")
    station = os.path.join(work, "bench.xml")
    with open(station, "w") as f:
        f.write(SIM_STATION % (host_port, field_port))
    sim = Host(tmhost, ["simulate", "rqbus", "127.0.0.1:%d" % field_port, "127.0.0.1:%d" % host_port, "--set",
                        "password=bench-secret", "--set", "interval=300", "--json", "--web", "127.0.0.1:0"])
    bench = Host(tmhost, ["run", station, "--json", "--web", "127.0.0.1:0"], commands=True)
    try:
        sim_url, bench_url = sim.url(), bench.url()
        check("the simulator says its console's URL", bool(sim_url and "token=" in sim_url), str(sim_url))
        if not sim_url or not bench_url:
            return
        driver.get(sim_url)
        check("the simulator's page opens its stream", bool(wait_for("the stream", lambda: js(
            driver, "return document.body.dataset.stream") == "open", 20)))
        tabs = js(driver, "return [...document.querySelectorAll('#tabs button')].filter(b => !b.hidden)"
                          ".map(b => b.dataset.tab)")
        check("the simulator's page has its field actions and messages only", sorted(tabs or []) == ["field", "log"], str(tabs))

        # An analog held through the simulator's page: the bench host receives that very value.
        js(driver, "document.querySelector('#fieldtable tr[data-field=\"analog\"] input[name=\"n\"]').value = '101';"
                   "document.querySelector('#fieldtable tr[data-field=\"analog\"] input[name=\"value\"]').value = '12345'")
        driver.find_element("css selector", '#fieldtable tr[data-field="analog"] button[data-action="set"]').click()
        said = wait_for("the simulator's field line", lambda: sim.find(
            lambda e: e.get("event") == "field" and "12345" in e.get("text", "")), 10)
        check("the simulator's page holds an analog on the simulated device", bool(said), str(sim.events[-3:]))
        check("... logged by the simulator with what sent it", bool(sim.find(
            lambda e: e.get("command") == "web" and e.get("text") == "field analog 101 12345" and "Chrome" in
            e.get("userAgent", ""))))
        shown = wait_for("the outcome on the simulator's page", lambda: js(
            driver, "return [...document.querySelectorAll('#fieldlog td.outcome')].map(td => td.textContent)"
            ".find(t => t.includes('12345'))"), 5)
        check("the simulator's own line is its page's outcome", bool(said and shown == said[0]["text"]), str(shown))
        columns = js(driver, "return [...document.querySelectorAll('#fieldlog th')].filter(th => th.offsetWidth)"
                             ".map(th => th.textContent)")
        check("the simulator's outcome has no port column (it plays one device)", columns == ["t", "sent", "outcome"],
              str(columns))
        got = wait_for("the held value at the bench host", lambda: bench.find(
            lambda e: e.get("event") == "value" and e.get("tma") == "3:7:101" and e.get("value") == 12345), 15)
        check("... and the bench host run against it receives that value", bool(got))
        before = len(sim.find(lambda e: e.get("event") == "field"))
        driver.find_element("css selector", '#fieldtable tr[data-field="control"] button[data-action="ignore"]').click()
        check("the simulator's page makes its controls go unanswered", bool(wait_for("control ignore", lambda: sim.find(
            lambda e: e.get("event") == "field")[before:], 10)))
        driver.save_screenshot(os.path.join(shots, "console-simulator.png"))
        base, token = sim_url.split("?token=")
        form = {"Content-Type": "application/x-www-form-urlencoded"}
        status, _ = request(base + "api/field", "POST", "line=silent+on", form)
        check("the simulator's console refuses a field action without the token", status == 403, str(status))
        status, _ = request(base + "api/control", "POST", "tma=3:7:12&cmd=on", dict(form, **{"X-Console-Token": token}))
        check("the simulator's console has no station requests", status == 404, str(status))

        # The bench host's page: a never received object, a control never answered, one refused by the lock-out.
        driver.get(bench_url)
        wait_for("the stream", lambda: js(driver, "return document.body.dataset.stream") == "open", 20)
        tab(driver, "objects")
        never = wait_for("3:7:50 marked", lambda: js(
            driver, "const r = document.querySelector('#objtable tr[data-key=\"3:7:50|never\"]');"
            "return r && r.classList.contains('never') && r.querySelector('.quality').textContent"), 15)
        check("an object configured, never received is marked so", never == "configured, never received", str(never))
        received = js(driver, "return !!document.querySelector('#objtable tr[data-key=\"3:7:3|status\"]') && "
                              "!document.querySelector('#objtable tr[data-key=\"3:7:3|never\"]')")
        check("... and one received is not", bool(received))
        tab(driver, "controls")
        wait_for("the control's row", lambda: driver.find_element("css selector", '#ctltable tr[data-tma="3:7:12"] button.on'), 15)
        commands = lambda: [e for e in bench.find(lambda e: e.get("event") == "command" and e.get("tma") == "3:7:12")]
        confirm_control(driver, "3:7:12", "on")
        on = wait_for("ON sent", lambda: commands(), 10)
        confirm_control(driver, "3:7:12", "off")
        off = wait_for("OFF sent", lambda: commands()[1:], 10)
        row = lambda ref: js(driver, "const r = document.querySelector('#cmdtable tr[data-ref=\"%s\"]');"
                                     "return r ? r.querySelector('.progress').textContent : ''" % ref)
        refused = off and wait_for("likely refused on the page", lambda: row(off[0]["cmdRef"]).startswith("likely refused"), 10)
        check("a control sent within the lock-out of one unanswered shows likely refused",
              bool(refused and off[0].get("lockedBy")), "%s, page %r" % (off, off and row(off[0]["cmdRef"])))
        check("... with the lock-out's countdown", "lock-out" in (row(on[0]["cmdRef"]) if on else ""),
              row(on[0]["cmdRef"]) if on else "no ON")
        tab(driver, "controls")
        driver.save_screenshot(os.path.join(shots, "console-control-progress.png"))
        bench.send("advance 21")  # the bench clock past the driver's 20 s for a result
        ended = on and wait_for("no result on the page", lambda: row(on[0]["cmdRef"]) == "no result", 15)
        check("a control never answered ends no result on the page", bool(ended),
              "page %r" % (row(on[0]["cmdRef"]) if on else "no ON"))
        check("... as the bench host says", bool(on and bench.find(
            lambda e: e.get("event") == "watch" and e.get("what") == "no result" and e.get("cmdRef") == on[0]["cmdRef"])))
        errors = console_errors(driver)
        check("neither page logged a console error", not errors, str(errors))
    finally:
        try:
            bench.send("quit")
        except OSError:  # it ended already
            pass
        bench.stop()
        sim.stop()
        shutil.rmtree(work, ignore_errors=True)


FLOOD = """<station name="flood">
  <port d="0x10" a="1" p="1">
    <transport kind="sim-rqbus" password="p" sender="0x2A" interval="10" statuses="1-200" analogs="301-500"/>
    <objects class="status" a="3" b="7" numbers="1-200"/>
    <objects class="analog" a="3" b="7" numbers="301-500"/>
    <config><TMO_QRBUS qrbBaseTma="3:7" qrbPassw="p"/></config>
  </port>
</station>
"""


def stalled(base):
    """A page that asks for the stream and then never reads it."""
    host, port = base.split("//")[1].rstrip("/").split(":")
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect((host, int(port)))
    s.sendall(("GET /events HTTP/1.1\r\nHost: %s:%s\r\n\r\n" % (host, port)).encode())
    return s


def flood_values(base):
    """A value event on a page's stream within a few seconds."""
    host, port = base.split("//")[1].rstrip("/").split(":")
    with socket.create_connection((host, int(port)), timeout=5) as s:
        s.sendall(("GET /events HTTP/1.1\r\nHost: %s:%s\r\n\r\n" % (host, port)).encode())
        deadline, seen = time.monotonic() + 5, b""
        while time.monotonic() < deadline and b'"event":"value"' not in seen:
            seen = seen[-64:] + s.recv(65536)
        return b'"event":"value"' in seen


def sanitized_by_tsan(program):
    """Whether the program was built with ThreadSanitizer (its runtime is linked in)."""
    if program.endswith(".exe"):
        return False
    try:
        return b"__tsan_init" in subprocess.run(["nm", "-D", program], capture_output=True,
                                               timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return False


def memory(tmhost):
    """A flood of values with three pages that stopped reading: the bench host's memory stays flat."""
    work = tempfile.mkdtemp(prefix="rqb-flood-")
    station = os.path.join(work, "flood.xml")
    with open(station, "w") as f:
        f.write(FLOOD)
    env = dict(os.environ)
    # AddressSanitizer's quarantine keeps freed memory for a while: small here, so the figure is the program's.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=4:thread_local_quarantine_size_kb=64"
                           ).lstrip(":")
    flood = Host(tmhost, ["run", station, "--json", "--only", "results", "--web", "127.0.0.1:0", "--seconds", "120"],
                 env=env)
    sockets = []
    try:
        url = flood.url()
        if not url:
            check("the flood's console starts", False)
            return
        base = url.split("?")[0]
        sockets = [stalled(base) for _ in range(3)]
        check("the flood floods a page with values", flood_values(base))
        # The pages' queues fill to their bounds until the bench host says a page fell behind or was dropped
        # (slower on a loaded machine); from then on nothing may grow.
        warm = 0
        told = lambda: flood.find(lambda e: e.get("text") in ("fell behind", "dropped"))
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not told():
            warm = max(warm, flood.rss_kb())
            time.sleep(0.2)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            warm = max(warm, flood.rss_kb())
            time.sleep(0.2)
        start = peak = warm
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            peak = max(peak, flood.rss_kb())
            time.sleep(0.2)
        status, _ = request(base + "api/info")
        grew = peak - start
        print("     bench host memory with three stalled pages in a flood: %d kB once their queues were full, at "
              "most %d kB over the next 15 s" % (start, peak))
        # Unbounded, three stalled pages would hold some 50 MB more after 15 s of this flood; the sanitizers'
        # own bookkeeping moves by a few MB, more on a loaded machine.
        if sanitized_by_tsan(tmhost):
            # ThreadSanitizer's own shadow and history memory grows with the threads' work: no bound to judge.
            print("     (not judged: a ThreadSanitizer build)")
        else:
            check("pages that stop reading do not grow the bench host's memory", grew < 16 * 1024,
                  "grew %d kB" % grew)
        check("the console still answers during the flood", status == 200, str(status))
        check("a stalled page is told it fell behind or is dropped, in the output", bool(wait_for(
            "fell behind or dropped", lambda: flood.find(lambda e: e.get("text") in ("fell behind", "dropped")), 10)))
    finally:
        for s in sockets:
            s.close()
        flood.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
