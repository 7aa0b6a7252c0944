// The commissioning console: every figure here comes from the bench host's own events (the objects
// `tmhost --json` writes), pushed over one server-sent event stream. Nothing is polled or guessed.
"use strict";

const $ = (sel, root) => (root || document).querySelector(sel);
const el = (tag, attrs, ...kids) => {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === "class") e.className = v;
    else if (k === "text") e.textContent = v;
    else e.setAttribute(k, v);
  }
  for (const kid of kids) e.append(kid);
  return e;
};

// ---- the token and the page's requests ---------------------------------------------------------

const params = new URLSearchParams(location.search);
if (params.has("token")) {
  sessionStorage.setItem("tmhost-token", params.get("token"));
  history.replaceState(null, "", location.pathname + location.hash); // not kept in history or screenshots
}
const token = sessionStorage.getItem("tmhost-token") || "";
let readOnly = false;
let simulator = ""; // `tmhost simulate --web`: the device it plays; its page has the field and the messages only

function canSend() { return !readOnly && token !== ""; }

async function post(path, fields) {
  const body = new URLSearchParams(fields || {});
  const res = await fetch(path, {
    method: "POST",
    headers: { "X-Console-Token": token, "Content-Type": "application/x-www-form-urlencoded" },
    body,
  });
  let answer = {};
  try { answer = await res.json(); } catch (e) { answer = { text: res.statusText }; }
  if (!res.ok) notice(path + ": " + (answer.text || res.status));
  return { ok: res.ok, text: answer.text || "" };
}

function notice(text) {
  const n = $("#notice");
  n.textContent = text;
  n.hidden = !text;
}

// ---- the bench host's clock --------------------------------------------------------------------

// Host seconds (the `t` of every event) now: the last event's t plus the time since it came.
let lastT = 0, lastArrival = performance.now();
function hostNow() { return lastT + (performance.now() - lastArrival) / 1000; }

function ageText(seconds) {
  if (seconds < 0) seconds = 0;
  if (seconds < 60) return T("{s} s", { s: seconds.toFixed(1) });
  if (seconds < 3600) return T("{m} min {s} s", { m: Math.floor(seconds / 60), s: Math.floor(seconds % 60) });
  return T("{h} h {m} min", { h: Math.floor(seconds / 3600), m: Math.floor((seconds % 3600) / 60) });
}

// ---- tabs ------------------------------------------------------------------------------------------

for (const b of document.querySelectorAll("#tabs button")) {
  b.addEventListener("click", () => {
    for (const x of document.querySelectorAll("#tabs button")) x.classList.toggle("active", x === b);
    for (const s of document.querySelectorAll(".tab")) s.classList.toggle("active", s.id === b.dataset.tab);
    if (b.dataset.tab === "time") drawCharts();
  });
}

// ---- the station -----------------------------------------------------------------------------------

const ports = new Map(); // "D,A,P" -> { devices, link, framesIn, framesOut, badChecks, lastT, never, row }

function port(name) {
  if (!ports.has(name)) {
    fieldPort(name);
    const row = el("tr", { "data-port": name });
    for (let i = 0; i < 8; i++) row.append(el("td"));
    row.cells[0].textContent = name;
    for (const i of [3, 4, 5]) row.cells[i].className = "num";
    $("#ports tbody").append(row);
    ports.set(name, { devices: [], link: null, lastT: null, row });
    for (const sel of ["#obj-port", "#log-port"]) $(sel).append(el("option", { text: name }));
  }
  return ports.get(name);
}

function drawPort(name) {
  const p = port(name), c = p.row.cells;
  c[1].textContent = p.devices.join(", ");
  if (p.link !== null) {
    c[2].textContent = T(p.link ? "up ({n})" : "down ({n})", { n: p.link });
    c[2].className = p.link ? "up" : "down";
  }
  if (p.framesIn !== undefined) {
    c[3].textContent = p.framesIn;
    c[4].textContent = p.framesOut;
    c[5].textContent = p.badChecks;
    c[7].textContent = p.never && p.never.length
      ? p.never.map((n) => T(n.class) + " " + n.objects).join("; ") : T("none");
  }
}

function onHost(o) {
  if (o.command === "attach" && o.port) {
    const p = port(o.port);
    const d = o.ok ? o.tag : T("{tag} (FAILED)", { tag: o.tag });
    if (!p.devices.includes(d)) p.devices.push(d);
    drawPort(o.port);
  }
}

function onSummary(o) {
  const p = port(o.port);
  p.framesIn = o.framesIn;
  p.framesOut = o.framesOut;
  p.badChecks = o.badChecks;
  p.never = o.neverReceived;
  drawPort(o.port);
  neverReceived(o.port, o.neverReceived);
}

function onSubscribe(o) {
  const key = o.addr + "|" + o.class + "|" + o.count;
  let row = document.querySelector('#subscriptions tr[data-key="' + key + '"]');
  if (!row) {
    row = el("tr", { "data-key": key }, el("td"), el("td"), el("td"), el("td"));
    $("#subscriptions tbody").append(row);
  }
  row.cells[0].textContent = o.port || "";
  row.cells[1].textContent = o.addr;
  row.cells[2].textContent = T(o.class);
  row.cells[3].textContent = o.objects.map((x) => (x.mode ? T("{tma} (mode {mode})", x) : x.tma)).join(", ");
  for (const x of o.objects) {
    if (x.class === "status" && (x.mode === 2 || x.mode === 4)) control(x.tma, o.port, x.mode === 4);
  }
}

// ---- objects ---------------------------------------------------------------------------------------

const objects = new Map(); // "tma|kind" -> { data, row }
let sortKey = "tma", sortDir = 1, resort = false;

function tmaOrder(tma) { return tma.split(":").map((n) => n.padStart(6, "0")).join(":"); }

function qualityClass(o) {
  if (o.never) return "";
  if (o.quality === 0) return "q-good";
  return o.quality & 1 ? "q-bad" : "q-flagged";
}

function objectRow(key) {
  let entry = objects.get(key);
  if (!entry) {
    const row = el("tr", { "data-key": key });
    for (let i = 0; i < 8; i++) row.append(el("td"));
    row.cells[3].className = "num value";
    row.cells[4].classList.add("quality");
    row.cells[7].className = "num age";
    $("#objtable tbody").append(row);
    entry = { row, data: null };
    objects.set(key, entry);
    resort = true;
  }
  return entry;
}

function drawObject(entry) {
  const o = entry.data, c = entry.row.cells;
  c[0].textContent = o.tma;
  c[1].textContent = o.port || "";
  c[2].textContent = T(o.kind);
  c[3].textContent = o.never ? "—" : o.value === null ? T("no value") : String(o.value);
  c[4].textContent = o.never ? T("configured, never received") : T(o.qualityText) + (o.quality ? " (" + o.quality + ")" : "");
  c[4].className = "quality " + qualityClass(o);
  c[5].textContent = o.time || (o.never ? "" : T("none"));
  const flags = [];
  if (o.timeFlags !== null && o.timeFlags !== undefined) flags.push(T(o.timeFlags & 4 ? "time invalid" : "time valid"));
  if (o.stateCode) flags.push(T("state {code}", { code: o.stateCode }));
  c[6].textContent = flags.join(", ");
  entry.row.classList.toggle("never", !!o.never);
  filterObject(entry);
}

function onValue(o) {
  const neverKey = o.tma + "|never";
  if (objects.has(neverKey)) {
    objects.get(neverKey).row.remove();
    objects.delete(neverKey);
  }
  const entry = objectRow(o.tma + "|" + o.kind);
  const changed = !entry.data || entry.data.value !== o.value || entry.data.quality !== o.quality;
  entry.data = o;
  drawObject(entry);
  if (changed && !stateLoading) {
    const cell = entry.row.cells[3];
    cell.classList.add("flash");
    setTimeout(() => cell.classList.remove("flash"), 300);
  }
  if (sortKey !== "tma" && sortKey !== "port" && sortKey !== "kind") resort = true;
}

// "3:7:1-4,9" -> ["3:7:1", "3:7:2", ...]
function expand(ranges) {
  const [a, b, rest] = ranges.split(/:(?=[^:]*$)|:/).length === 3 ? ranges.split(":") : [null, null, null];
  if (a === null) return [];
  const out = [];
  for (const part of rest.split(",")) {
    const [lo, hi] = part.split("-").map(Number);
    for (let n = lo; n <= (hi === undefined ? lo : hi) && out.length < 65536; n++) out.push(a + ":" + b + ":" + n);
  }
  return out;
}

function neverReceived(portName, list) {
  for (const n of list || []) {
    for (const tma of expand(n.objects)) {
      const received = [...objects.keys()].some((k) => k.startsWith(tma + "|") && !k.endsWith("|never"));
      if (received) continue;
      const entry = objectRow(tma + "|never");
      entry.data = { tma, port: portName, kind: n.class, never: true, value: null, quality: 0 };
      drawObject(entry);
    }
  }
}

function filterObject(entry) {
  const o = entry.data, text = $("#obj-text").value.toLowerCase();
  const p = $("#obj-port").value, k = $("#obj-kind").value, q = $("#obj-quality").value;
  let show = true;
  if (p && o.port !== p) show = false;
  if (k === "never" ? !o.never : k && o.kind !== k) show = false;
  if (q === "good" && (o.never || o.quality !== 0)) show = false;
  if (q === "bad" && (o.never || o.quality === 0)) show = false;
  if (text && !entry.row.textContent.toLowerCase().includes(text)) show = false;
  entry.row.hidden = !show;
}

function filterObjects() {
  let shown = 0;
  for (const entry of objects.values()) {
    filterObject(entry);
    shown += !entry.row.hidden;
  }
  $("#obj-count").textContent = T("{shown} of {all}", { shown, all: objects.size });
}
for (const id of ["#obj-text", "#obj-port", "#obj-kind", "#obj-quality"]) $(id).addEventListener("input", filterObjects);

function sortValue(entry) {
  const o = entry.data;
  switch (sortKey) {
    case "tma": return tmaOrder(o.tma) + o.kind;
    case "port": return (o.port || "") + tmaOrder(o.tma);
    case "kind": return o.kind + tmaOrder(o.tma);
    case "value": return o.never || o.value === null ? -Infinity : o.value;
    case "quality": return o.never ? -1 : o.quality;
    case "time": return o.seconds ? o.seconds * 1000 + o.ms : 0;
    case "flags": return (o.timeFlags || 0) * 65536 + (o.stateCode || 0);
    case "age": return o.never ? Infinity : -o.t;
  }
  return 0;
}

function sortObjects() {
  const list = [...objects.values()].sort((x, y) => {
    const a = sortValue(x), b = sortValue(y);
    return (a < b ? -1 : a > b ? 1 : 0) * sortDir;
  });
  const body = $("#objtable tbody");
  for (const entry of list) body.append(entry.row);
  resort = false;
}

for (const th of document.querySelectorAll("#objtable th[data-sort]")) {
  th.addEventListener("click", () => {
    sortDir = sortKey === th.dataset.sort ? -sortDir : 1;
    sortKey = th.dataset.sort;
    for (const x of document.querySelectorAll("#objtable th")) x.classList.remove("asc", "desc");
    th.classList.add(sortDir > 0 ? "asc" : "desc");
    sortObjects();
  });
}

// ---- telecontrol -----------------------------------------------------------------------------------

const controls = new Map(); // tma -> { row, port, additional, last }
const commands = new Map(); // "cmdRef|tma" -> command

function control(tma, portName, additional) {
  if (controls.has(tma)) return;
  const on = el("button", { class: "on", text: T("ON") }), off = el("button", { class: "off", text: T("OFF") });
  const row = el("tr", { "data-tma": tma }, el("td", { text: tma }), el("td", { text: portName || "" }),
    el("td", { text: T(additional ? "additional" : "ordinary") }), el("td"), el("td", { class: "last" }),
    el("td", { class: "progress" }));
  row.cells[3].append(on, off);
  $("#ctltable tbody").append(row);
  controls.set(tma, { row, port: portName, additional, last: null });
  on.addEventListener("click", () => ask(tma, "on"));
  off.addEventListener("click", () => ask(tma, "off"));
  enableControls();
}

function sendTitle() {
  return readOnly ? T("the console is read-only") : token ? "" : T("open the console with the ?token= link tmhost said");
}

function enableControls() {
  for (const c of controls.values())
    for (const b of c.row.querySelectorAll("button")) {
      b.disabled = !canSend();
      b.title = sendTitle();
    }
}

let asking = null;
function ask(tma, cmd) {
  const c = controls.get(tma), withRef = $("#ctl-ref").checked;
  asking = { tma, cmd, withRef };
  $("#confirm-text").textContent = T("Send {cmd} to control {tma} (port {port}, {kind}, {ref})?", {
    cmd: T(cmd.toUpperCase()), tma, port: c.port || "?", kind: T(c.additional ? "an additional control" : "an ordinary control"),
    ref: T(withRef ? "with a reference" : "without a reference: no result is reported") });
  $("#confirm").showModal();
}

$("#confirm").addEventListener("close", async () => {
  const a = asking;
  asking = null;
  if (!a || $("#confirm").returnValue !== "yes") return;
  const c = controls.get(a.tma);
  c.row.querySelector(".progress").textContent = T("asked");
  const r = await post("/api/control", { tma: a.tma, cmd: a.cmd, ref: a.withRef ? "" : "0" });
  if (!r.ok) c.row.querySelector(".progress").textContent = T("not sent: {why}", { why: r.text });
});

// "likely refused" is not final: a result the device sends after all still ends the command.
const FINAL = new Set(["done", "failed", "no result", "no result expected"]);

function drawCommand(cmd) {
  if (!cmd.row) {
    cmd.row = el("tr", { "data-ref": String(cmd.cmdRef), "data-tma": cmd.tma }, el("td"), el("td"), el("td"),
      el("td", { class: "num" }), el("td", { class: "progress" }), el("td"));
    $("#cmdtable tbody").prepend(cmd.row);
    const rows = $("#cmdtable tbody").rows;
    if (rows.length > 200) rows[rows.length - 1].remove();
  }
  const c = cmd.row.cells;
  c[0].textContent = cmd.t.toFixed(3);
  c[1].textContent = cmd.tma;
  c[2].textContent = T(cmd.on ? "ON" : "OFF");
  c[3].textContent = cmd.cmdRef;
  c[4].textContent = progressText(cmd);
  c[4].className = "progress p-" + cmd.state.replace(/ /g, "-");
  c[5].textContent = cmd.detail || "";
  const ctl = controls.get(cmd.tma);
  if (ctl && ctl.last === cmd) {
    ctl.row.querySelector(".last").textContent = T("{cmd}, cmdRef {ref}", { cmd: T(cmd.on ? "ON" : "OFF"), ref: cmd.cmdRef });
    const p = ctl.row.querySelector(".progress");
    p.textContent = progressText(cmd);
    p.className = "progress p-" + cmd.state.replace(/ /g, "-");
  }
}

function progressText(cmd) {
  let text = T(cmd.state);
  if (cmd.lockOutMs && !cmd.lockOver) {
    const left = cmd.lockOutMs / 1000 - (hostNow() - cmd.t);
    if (left > 0 && !FINAL.has(cmd.state)) text += T(" (lock-out {n} s)", { n: Math.ceil(left) });
  }
  return text;
}

function onCommand(o) {
  const cmd = { tma: o.tma, on: o.on, cmdRef: o.cmdRef, t: o.t, port: o.port, lockOutMs: o.lockOutMs || 0,
    state: o.lockedBy ? "likely refused" : "sent", detail: "", steps: [] };
  if (o.lockedBy) cmd.detail = T("the lock-out of the earlier command {command}", { command: T(o.lockedBy) });
  else if (!o.expectsResult) cmd.detail = T(o.cmdRef === 0 ? "cmdRef 0: the host asks for no result" : "an additional control: one frame, no result expected");
  commands.set(o.cmdRef + "|" + o.tma, cmd);
  const ctl = controls.get(o.tma);
  if (ctl) ctl.last = cmd;
  drawCommand(cmd);
}

// The driver's trace of the control frames: select, execute and their confirmations.
const STEPS = [[/ACK SELECT/, "select confirmed"], [/ACK EXEC/, "execute confirmed"], [/TERMINATION/, "terminated"],
  [/SELECT/, "selected"], [/EXECUTE/, "executed"], [/ADDITIONAL/, "sent (additional)"]];

function onControlTrace(o) {
  const m = /CONTROL\s+\((\d+): ([A-Z ]+?)\)/.exec(o.text);
  if (!m) return;
  let cmd = null;
  for (const c of commands.values()) if (c.port === o.port && !FINAL.has(c.state)) cmd = c;
  if (!cmd) return;
  for (const [re, state] of STEPS) {
    if (re.test(m[2])) {
      if (cmd.steps[cmd.steps.length - 1] !== state) cmd.steps.push(state);
      if (cmd.state !== "likely refused") cmd.state = state;
      cmd.detail = cmd.steps.map((step) => T(step)).join(" → ");
      break;
    }
  }
  drawCommand(cmd);
}

function onResult(o) {
  for (const cmd of commands.values()) {
    if (cmd.cmdRef === o.cmdRef && cmd.port === o.port && !FINAL.has(cmd.state)) {
      cmd.state = o.success ? "done" : "failed";
      cmd.lockOver = true;
      drawCommand(cmd);
      return;
    }
  }
}

function onWatch(o) {
  if (o.what !== "no result") return;
  const cmd = commands.get(o.cmdRef + "|" + o.tma);
  if (!cmd) return;
  cmd.state = "no result";
  cmd.detail = T("likely {reason}", { reason: T(o.reason) });
  cmd.lockOver = true;
  drawCommand(cmd);
}

// The summary's outcomes, in case the page missed the events that ended a command.
const OUTCOMES = { success: "done", failure: "failed", "no result": "no result", "no result expected": "no result expected" };
function onOutcome(o) {
  const cmd = commands.get(o.cmdRef + "|" + o.tma);
  const state = OUTCOMES[o.outcome];
  if (!cmd || !state || FINAL.has(cmd.state)) return;
  if (state === "no result expected" && cmd.lockOutMs && hostNow() - cmd.t < cmd.lockOutMs / 1000) {
    cmd.state = "sent";
  } else {
    cmd.state = state;
  }
  drawCommand(cmd);
}

// ---- the tree --------------------------------------------------------------------------------------

const nodes = new Map(); // path -> { details, rows, lastDataT }

function onTree(o) {
  const path = o.line.split(";")[0];
  const rest = o.line.slice(path.length + 1);
  const comma = rest.indexOf(",");
  const type = comma >= 0 ? rest.slice(0, comma) : "";
  const name = comma >= 0 ? rest.slice(comma + 1) : rest;
  let n = nodes.get(path);
  if (!n) {
    const details = el("details", { class: "node", "data-node": path });
    const summary = el("summary");
    const rows = el("div", { class: "rows" });
    details.append(summary, rows);
    n = { details, summary, rows, lastDataT: -1 };
    nodes.set(path, n);
    const parentPath = path.split(",").slice(0, -1).join(",");
    const parent = nodes.get(parentPath);
    (parent ? parent.details : $("#treeview")).append(details);
    details.addEventListener("toggle", () => { if (details.open) fill(path); });
  }
  n.summary.textContent = name + "  ";
  n.summary.append(el("small", { text: T("[{path}; type {type}]", { path, type }) }));
  n.summary.title = o.line;
}

function fill(path) { post("/api/fill", { node: path }); }

function dataText(d) {
  if (d.text !== undefined) return d.text;
  return Object.entries(d).filter(([k]) => k !== "type").map(([k, v]) => k + " " + v).join(", ");
}

function onData(o) {
  const n = nodes.get(o.node);
  if (!n) return;
  if (o.fill !== n.fill) { // a new fill: its rows replace the last
    n.rows.replaceChildren();
    n.fill = o.fill;
  }
  n.expect = o.rows; // how many rows the bench host said this fill has
  n.lastDataT = o.t;
  n.rows.append(el("div", { text: dataText(o.decoded || {}), title: o.record }));
}

setInterval(() => {
  if (!streamOpen) return;
  for (const [path, n] of nodes) if (n.details.open && isVisible("tree")) fill(path);
}, 2000);

$("#tree-refresh").addEventListener("click", () => post("/api/describe"));

function isVisible(tab) { return $("#" + tab).classList.contains("active"); }

// ---- time ------------------------------------------------------------------------------------------

const devices = new Map(); // "port|device" -> { points, chart }
const DECISIONS = { "first-packet": "#667", unstable: "#b26a00", "within-tolerance": "#1b7f3b", "too-big": "#b3261e",
  corrected: "#1f5fbf", failed: "#8e24aa", "not-taken": "#999" };
let chartsDirty = false;

function onTime(o) {
  const key = o.port + "|" + o.device;
  if (!devices.has(key)) {
    const box = el("div", { class: "chart", "data-device": key });
    box.append(el("h3", { text: T("{device} on port {port}", o) }), el("div", { class: "legend" }),
      document.createElementNS("http://www.w3.org/2000/svg", "svg"), el("div", { class: "facts" }));
    $("#charts").append(box);
    devices.set(key, { points: [], box });
  }
  const d = devices.get(key);
  d.points.push(o);
  if (d.points.length > 1200) d.points.shift();
  chartsDirty = true;
}

// A signed log scale: readable from milliseconds to hours on one axis.
function slog(ms) { return Math.sign(ms) * Math.log10(1 + Math.abs(ms)); }
const TICKS = [[1, "1 ms"], [10, "10 ms"], [100, "100 ms"], [1000, "1 s"], [10000, "10 s"], [60000, "1 min"],
  [600000, "10 min"], [3600000, "1 h"], [36000000, "10 h"], [604800000, "1 week"], [619315200000, "1024 weeks"]];

function drawCharts() {
  if (!isVisible("time")) return;
  chartsDirty = false;
  const NS = "http://www.w3.org/2000/svg";
  for (const d of devices.values()) {
    const svg = d.box.querySelector("svg"), W = 900, H = 240, L = 70, R = 10, TOP = 10, B = 28;
    svg.setAttribute("viewBox", "0 0 " + W + " " + H);
    svg.replaceChildren();
    const pts = d.points;
    const t0 = pts[0].t, t1 = Math.max(pts[pts.length - 1].t, t0 + 1);
    let maxAbs = 20;
    for (const p of pts) maxAbs = Math.max(maxAbs, Math.abs(p.offsetMs));
    const top = slog(maxAbs) * 1.1;
    const x = (t) => L + ((t - t0) / (t1 - t0)) * (W - L - R);
    const y = (ms) => TOP + ((top - slog(ms)) / (2 * top)) * (H - TOP - B);
    const line = (x1, y1, x2, y2, stroke, dash) => {
      const l = document.createElementNS(NS, "line");
      for (const [k, v] of Object.entries({ x1, y1, x2, y2, stroke })) l.setAttribute(k, v);
      if (dash) l.setAttribute("stroke-dasharray", dash);
      svg.append(l);
    };
    const text = (tx, ty, s, anchor) => {
      const t = document.createElementNS(NS, "text");
      t.setAttribute("x", tx); t.setAttribute("y", ty); t.setAttribute("font-size", "11");
      t.setAttribute("text-anchor", anchor || "end"); t.setAttribute("fill", "#445");
      t.textContent = s;
      svg.append(t);
    };
    line(L, y(0), W - R, y(0), "#99a");
    text(L - 4, y(0) + 4, "0");
    let lastY = y(0);
    for (const [ms, label] of TICKS) {
      if (slog(ms) > top) break;
      if (lastY - y(ms) < 14) continue; // too close to the last label to read
      lastY = y(ms);
      for (const s of [1, -1]) {
        line(L, y(s * ms), W - R, y(s * ms), "#e3e6ec", "3,3");
        text(L - 4, y(s * ms) + 4, (s < 0 ? "−" : "+") + T(label));
      }
    }
    for (let i = 0; i <= 5; i++) {
      const t = t0 + ((t1 - t0) * i) / 5;
      text(x(t), H - 8, T("{s} s", { s: t.toFixed(t1 - t0 < 10 ? 1 : 0) }), "middle");
    }
    let path = "";
    for (const p of pts) path += (path ? "L" : "M") + x(p.t).toFixed(1) + "," + y(p.offsetMs).toFixed(1);
    const trend = document.createElementNS(NS, "path");
    trend.setAttribute("d", path); trend.setAttribute("fill", "none"); trend.setAttribute("stroke", "#8893a8");
    svg.append(trend);
    const seen = new Set();
    for (const p of pts) {
      seen.add(p.decision);
      const c = document.createElementNS(NS, "circle");
      c.setAttribute("cx", x(p.t)); c.setAttribute("cy", y(p.offsetMs)); c.setAttribute("r", p.decision === "corrected" ? 5 : 3.5);
      c.setAttribute("fill", DECISIONS[p.decision] || "#000");
      c.setAttribute("class", "decision " + p.decision);
      const title = document.createElementNS(NS, "title");
      title.textContent = T("{decision}: offset {ms} ms at {t} s", { decision: T(p.decision), ms: p.offsetMs, t: p.t.toFixed(3) }) +
        (p.movedMs ? T(", clock moved {ms} ms", { ms: p.movedMs }) : "") + (p.cause ? T("; likely {cause}", { cause: T(p.cause) }) : "");
      c.append(title);
      svg.append(c);
    }
    const legend = d.box.querySelector(".legend");
    legend.replaceChildren(...[...seen].map((s) => {
      const span = el("span", { text: "● " + T(s) });
      span.style.color = DECISIONS[s] || "#000";
      return span;
    }));
    const last = pts[pts.length - 1];
    d.box.querySelector(".facts").textContent = T("last: offset {ms} ms, {decision}", { ms: last.offsetMs, decision: T(last.decision) }) +
      (last.holdOffMs ? T(", step guard hold-off {ms} ms", { ms: last.holdOffMs }) : "") +
      (last.cause ? T("; likely cause: {cause}", { cause: T(last.cause) }) : "") + T("; {n} time packets shown", { n: pts.length });
  }
}

// ---- messages and the frame trace ------------------------------------------------------------------

const LOG_KINDS = new Set(["message", "trace", "field", "error", "host", "command", "result", "watch"]);
const MAX_LOG = 2000;
let held = [];

function logText(o) {
  switch (o.event) {
    case "trace": return (o.dir === "tx" ? ">> " : "<< ") + o.addr + " " + o.type + "  " + o.text;
    case "message": return T(o.level) + "  " + o.text;
    case "command": return T(o.on ? "control {tma} ON, cmdRef {cmdRef}" : "control {tma} OFF, cmdRef {cmdRef}", o);
    case "result": return T("result: cmdRef {cmdRef}, success {success}", o) + (o.command ? " (" + T(o.command) + ")" : "");
    case "watch": return T(o.what) + (o.tma ? " " + o.tma : "") + (o.reason ? ": " + T(o.reason) : "") + (o.peer ? " " + o.peer : "");
    case "host": return (o.command === "web" ? T("web: ") : o.command + ": ") + (o.text || "");
    default: return o.text || JSON.stringify(o);
  }
}

function logRow(o) {
  const row = el("tr", { "data-kind": o.event, "data-level": o.level || "", "data-port": o.port || "" },
    el("td", { text: (o.t || 0).toFixed(3) }), el("td", { text: T(o.event) + (o.dir ? " " + o.dir : "") }),
    el("td", { text: o.port || "" }), el("td", { text: logText(o) }), el("td", { class: "frame", text: o.frame || "" }));
  if (o.level === "error" || o.event === "error") row.classList.add("lvl-error");
  filterLogRow(row);
  return row;
}

function filterLogRow(row) {
  const k = $("#log-kind").value, l = $("#log-level").value, p = $("#log-port").value;
  const s = $("#log-search").value.toLowerCase();
  row.hidden = (k && row.dataset.kind !== k) || (l && row.dataset.level !== l) || (p && row.dataset.port !== p) ||
    (s && !row.textContent.toLowerCase().includes(s));
}

function onLog(o) {
  if ($("#log-pause").checked) {
    held.push(o);
    if (held.length > MAX_LOG) held.shift();
    return;
  }
  const body = $("#logtable tbody");
  body.prepend(logRow(o));
  while (body.rows.length > MAX_LOG) body.rows[body.rows.length - 1].remove();
}

function filterLog() {
  let shown = 0;
  for (const row of $("#logtable tbody").rows) {
    filterLogRow(row);
    shown += !row.hidden;
  }
  $("#log-count").textContent = T("{n} shown", { n: shown });
}
for (const id of ["#log-search", "#log-kind", "#log-level", "#log-port"]) $(id).addEventListener("input", filterLog);
$("#log-pause").addEventListener("change", () => {
  if ($("#log-pause").checked) return;
  const h = held;
  held = [];
  for (const o of h) onLog(o);
});

// ---- recording -------------------------------------------------------------------------------------

let recording = false;
function drawRecord(file) {
  $("#record").textContent = T(recording ? "Stop recording" : "Record");
  $("#record").disabled = !canSend();
  if (file) {
    $("#download").hidden = false;
    $("#download").textContent = T("download {file}", { file });
  }
}
$("#record").addEventListener("click", async () => {
  const r = await post("/api/record", { action: recording ? "stop" : "start" });
  if (r.ok) {
    recording = !recording;
    drawRecord(r.text);
  }
});

// ---- the field on purpose ------------------------------------------------------------------------

// One row per action: its inputs (name, placeholder, default) and its buttons, each making one line.
const FIELD_ACTIONS = [
  ["status", [["n", "object", "1"]], [["on", (v) => "status " + v.n + " on"], ["off", (v) => "status " + v.n + " off"],
    ["auto", (v) => "status " + v.n + " auto"]]],
  ["analog", [["n", "object (KORVEN-IP-T: BLOCK:INDEX)", "1"], ["value", "value", "100"]],
    [["set", (v) => "analog " + v.n + " " + v.value], ["auto", (v) => "analog " + v.n + " auto"]]],
  ["quality", [["n", "object", "1"], ["bits", "bits", "0x80"]],
    [["set", (v) => "quality " + v.n + " " + v.bits], ["auto", (v) => "quality " + v.n + " auto"]]],
  ["stamp", [["minutes", "minutes", "1"]], [["invalid", () => "stamp invalid"],
    ["minute", (v) => "stamp minute " + v.minutes], ["normal", () => "stamp normal"]]],
  ["control", [["ms", "delay ms", "5000"]], [["refuse", () => "control refuse"],
    ["delay", (v) => "control delay " + v.ms], ["ignore", () => "control ignore"], ["normal", () => "control normal"]]],
  ["clock", [["ms", "ms", "1500"], ["h", "hours", "3"]], [["+ms", (v) => "clock +" + v.ms + "ms"],
    ["-ms", (v) => "clock -" + v.ms + "ms"], ["+h", (v) => "clock +" + v.h + "h"], ["-h", (v) => "clock -" + v.h + "h"],
    ["+1024 weeks", () => "clock +1024w"], ["-1024 weeks", () => "clock -1024w"], ["reset", () => "clock reset"]]],
  ["jitter", [["ms", "ms", "200"]], [["set", (v) => "jitter " + v.ms], ["none", () => "jitter 0"]]],
  ["bad check words", [["n", "frames", "3"]], [["send", (v) => "badcrc " + v.n]]],
  ["silent", [], [["on", () => "silent on"], ["off", () => "silent off"]]],
];

const fieldSent = []; // lines sent, waiting for their outcome, oldest first

function fieldPort(name) {
  const sel = $("#field-port");
  if (name && !sel.querySelector('option[value="' + name + '"]')) sel.append(el("option", { value: name, text: name }));
}

function fieldOutcome(portName, sent, text, bad) {
  const row = el("tr", bad ? { class: "lvl-error" } : {}, el("td", { text: hostNow().toFixed(3) }),
    el("td", { class: "port", text: portName || "" }), el("td", { text: sent || "" }), el("td", { class: "outcome", text }));
  const body = $("#fieldlog tbody");
  body.prepend(row);
  while (body.rows.length > 200) body.deleteRow(-1);
}

// Built once the language is known: its labels are the page's words, its lines are commands.
function buildField() {
for (const [label, inputs, buttons] of FIELD_ACTIONS) {
  const row = el("tr", { "data-field": label }, el("th", { text: T(label) }), el("td"), el("td"));
  const fields = {};
  for (const [name, hint, value] of inputs) {
    fields[name] = el("input", { name, placeholder: T(hint), title: T(hint), value, size: "8" });
    row.cells[1].append(fields[name], " ");
  }
  for (const [text, make] of buttons) {
    const b = el("button", { class: "field-action", "data-action": text, text: T(text) });
    b.addEventListener("click", async () => {
      const values = {};
      for (const [name, input] of Object.entries(fields)) values[name] = input.value.trim();
      const portName = simulator ? "" : $("#field-port").value, line = (simulator ? "" : portName + " ") + make(values);
      fieldSent.push({ port: portName, line });
      const r = await post("/api/field", { line });
      if (!r.ok) {
        fieldSent.splice(fieldSent.findIndex((f) => f.line === line), 1);
        fieldOutcome(portName, line, T("not sent: {why}", { why: r.text }), true);
      }
    });
    row.cells[2].append(b, " ");
  }
  $("#fieldtable tbody").append(row);
}
}

// The simulator's `field` line, or the bench host's error for a line it did not take.
function onField(o) {
  const i = fieldSent.findIndex((f) => f.port === (o.port || ""));
  const sent = i >= 0 ? fieldSent.splice(i, 1)[0].line : "";
  fieldOutcome(o.port, sent, o.text, false);
}

function onFieldError(o) {
  if (!/^web: (field|no port)/.test(o.text || "") || !fieldSent.length) return;
  const f = fieldSent.shift();
  fieldOutcome(f.port, f.line, o.text.replace(/^web: /, ""), true);
}

function enableField() {
  for (const b of document.querySelectorAll("#fieldtable button")) {
    b.disabled = !canSend();
    b.title = sendTitle();
  }
}

// ---- the stream ------------------------------------------------------------------------------------

let stateLoading = false, streamOpen = false, described = false;

function dispatch(o) {
  if (typeof o.t === "number") {
    lastT = o.t;
    lastArrival = performance.now();
  }
  if (o.port && o.event !== "state") {
    const p = port(o.port);
    if (o.event === "trace" || o.event === "value") {
      p.lastT = o.t;
    }
  }
  switch (o.event) {
    case "state":
      stateLoading = o.begin;
      if (o.begin) {
        $("#logtable tbody").replaceChildren();
        for (const d of devices.values()) d.points = [];
        if (o.skipped) notice(T("This page fell behind the bench host: {n} events skipped; it shows the latest value of each object.", { n: o.skipped }));
      } else {
        sortObjects();
        filterObjects();
        chartsDirty = true;
        if (!described && nodes.size === 0 && !simulator) post("/api/describe");
        described = true;
      }
      return;
    case "host": onHost(o); break;
    case "field": if (!stateLoading) onField(o); break;
    case "error": if (!stateLoading) onFieldError(o); break;
    case "link": port(o.port).link = o.state; drawPort(o.port); break;
    case "summary": onSummary(o); return;
    case "subscribe": onSubscribe(o); return;
    case "value": onValue(o); return;
    case "command": onCommand(o); break;
    case "result": onResult(o); break;
    case "watch": onWatch(o); break;
    case "outcome": onOutcome(o); return;
    case "tree": onTree(o); return;
    case "data": onData(o); return;
    case "time": onTime(o); return;
    case "trace": onControlTrace(o); break;
  }
  if (LOG_KINDS.has(o.event)) onLog(o);
}

function connect() {
  const source = new EventSource("/events");
  source.onopen = () => {
    streamOpen = true;
    document.body.dataset.stream = "open";
    $("#stream").textContent = T("live");
  };
  source.onmessage = (m) => dispatch(JSON.parse(m.data));
  source.onerror = () => {
    streamOpen = false;
    document.body.dataset.stream = source.readyState === EventSource.CLOSED ? "closed" : "connecting";
    $("#stream").textContent = T(source.readyState === EventSource.CLOSED ? "closed" : "reconnecting");
  };
}

// Ages, countdowns and charts move on between events.
setInterval(() => {
  const now = hostNow();
  for (const entry of objects.values()) {
    if (!entry.row.hidden && entry.data && !entry.data.never) entry.row.cells[7].textContent = ageText(now - entry.data.t);
  }
  for (const p of ports.values()) if (p.lastT !== null) p.row.cells[6].textContent = T("{age} ago", { age: ageText(now - p.lastT) });
  for (const cmd of commands.values()) if (cmd.lockOutMs && !FINAL.has(cmd.state)) drawCommand(cmd);
  if (resort) sortObjects();
  if (chartsDirty) drawCharts();
}, 500);

// A simulator's own console: its field actions and its messages, nothing of a station.
function simulatorPage(kind) {
  simulator = kind;
  document.body.dataset.mode = "simulator";
  document.title = "tmhost simulate " + kind;
  $("h1").textContent = "tmhost simulate " + kind;
  for (const b of document.querySelectorAll("#tabs button")) {
    b.hidden = b.dataset.tab !== "field" && b.dataset.tab !== "log";
    b.classList.toggle("active", b.dataset.tab === "field");
  }
  for (const s of document.querySelectorAll(".tab")) s.classList.toggle("active", s.id === "field");
  $("#record").hidden = true;
  $("#field-port").parentElement.hidden = true;
  $("#field-hint").textContent = T("Make this simulated {kind} device misbehave on purpose: each button sends one " +
    "field action, as on the simulator's standard input. Its own line says what it does from then on.", { kind });
}

fetch("/api/info").then((r) => r.json()).then((info) => {
  setLanguage(info.lang);
  buildField();
  readOnly = info.readOnly;
  if (info.simulator) simulatorPage(info.simulator);
  recording = info.recording;
  $("#mode").textContent = readOnly ? T("read-only") : token ? "" : T("no token: view only");
  enableControls();
  enableField();
  drawRecord(info.recordFile);
  connect();
});
