-- Wireshark and tshark (4.0) dissectors for the two field protocols of rqbdrv:
--   rqbus   RQ-BUS frames (FA CE, sender id, N, type, COT, payload, check word)
--   korven  KORVEN-IP-T unit packets (optional 6-byte unit header; time, analog blocks, status words)
-- Both register as heuristics on UDP and under "Decode As" for any UDP port. Every read is bounded by
-- the captured length first: a short or malformed packet gets expert info, never a Lua error.
--
-- Install: copy into the personal plugin folder (Help > About > Folders), or run
--   tshark -X lua_script:tools/wireshark/rqbdrv.lua -r capture.pcapng
-- The RQ-BUS password is a preference of the rqbus protocol; Wireshark keeps it in its own preference
-- file, this plugin stores it nowhere else.

local CHECK_MASK = 0x5A3C96E1

-- ---- shared helpers ----------------------------------------------------------------------------------

local crc_table = {}
for i = 0, 255 do
    local c = i
    for _ = 1, 8 do
        if bit32.band(c, 1) == 1 then
            c = bit32.bxor(0xEDB88320, bit32.rshift(c, 1))
        else
            c = bit32.rshift(c, 1)
        end
    end
    crc_table[i] = c
end

-- CRC-32 (reflected 0xEDB88320, initial and final 0xFFFFFFFF) of a Lua string or ByteArray range.
local function crc32_bytes(get, count)
    local crc = 0xFFFFFFFF
    for i = 0, count - 1 do
        crc = bit32.bxor(crc_table[bit32.band(bit32.bxor(crc, get(i)), 0xFF)], bit32.rshift(crc, 8))
    end
    return bit32.bxor(crc, 0xFFFFFFFF)
end

local function crc32_string(s)
    return crc32_bytes(function(i) return s:byte(i + 1) end, #s)
end

local function days_from_civil(y, m, d)
    if m <= 2 then y = y - 1 end
    local era = math.floor(y / 400)
    local yoe = y - era * 400
    local mp = (m + 9) % 12
    local doy = math.floor((153 * mp + 2) / 5) + d - 1
    local doe = yoe * 365 + math.floor(yoe / 4) - math.floor(yoe / 100) + doy
    return era * 146097 + doe - 719468
end

local function month_length(y, m)
    local lengths = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 }
    if m == 2 and ((y % 4 == 0 and y % 100 ~= 0) or y % 400 == 0) then return 29 end
    return lengths[m]
end

-- Dates as the driver's traces write them: DD.MM.YYYY hh:mm:ss.mmm (GMT).
local function format_date(when)
    return os.date("!%d.%m.%Y %H:%M:%S", when.secs) .. string.format(".%03u", math.floor(when.nsecs / 1000000))
end

local function le16(tvb, at) return tvb(at, 2):le_uint() end
local function le32(tvb, at) return tvb(at, 4):le_uint() end

-- ---- rqbus --------------------------------------------------------------------------------------------

local rqbus = Proto("rqbus", "RQ-BUS")

local type_names = {
    [1] = "ANALOGs", [2] = "STATUSes", [3] = "CONTROL", [4] = "TIME", [5] = "SILENCE", [6] = "MESSAGE",
}

local rf = {
    signature = ProtoField.uint16("rqbus.signature", "Signature", base.HEX),
    sender = ProtoField.uint32("rqbus.sender", "Sender id", base.HEX_DEC),
    n = ProtoField.uint8("rqbus.n", "N", base.DEC),
    type = ProtoField.uint8("rqbus.type", "Type", base.DEC, type_names),
    type_name = ProtoField.string("rqbus.type_name", "Type name"),
    cot = ProtoField.uint8("rqbus.cot", "COT", base.DEC),
    cot_name = ProtoField.string("rqbus.cot_name", "Cause of transmission"),
    direction = ProtoField.string("rqbus.direction", "Direction"),
    payload_len = ProtoField.uint16("rqbus.payload_len", "Payload length", base.DEC),
    check = ProtoField.uint32("rqbus.check", "Check word", base.HEX),
    check_status = ProtoField.string("rqbus.check.status", "Check word status"),
    check_good = ProtoField.bool("rqbus.check.good", "Check word good"),
    item = ProtoField.none("rqbus.item", "Item"),
    item_number = ProtoField.uint16("rqbus.item.number", "Object number", base.DEC),
    q = ProtoField.uint8("rqbus.q", "Quality", base.HEX),
    q_status = ProtoField.uint8("rqbus.q.status", "Status bit", base.DEC, nil, 0x01),
    q_state = ProtoField.uint8("rqbus.q.state", "Two-bit state", base.DEC,
        { [0] = "B! (between)", [1] = "0 (off)", [2] = "1 (on)", [3] = "M! (faulty)" }, 0x03),
    q_double = ProtoField.bool("rqbus.q.double", "Two-bit status", 8, nil, 0x04),
    q_stamped = ProtoField.bool("rqbus.q.stamped", "Time stamp follows", 8, nil, 0x08),
    q_flag4 = ProtoField.bool("rqbus.q.flag4", "Flag bit 4", 8, nil, 0x10),
    q_flag5 = ProtoField.bool("rqbus.q.flag5", "Flag bit 5", 8, nil, 0x20),
    q_nv = ProtoField.bool("rqbus.q.nv", "Not valid (bit 6)", 8, nil, 0x40),
    q_iv = ProtoField.bool("rqbus.q.iv", "Invalid (bit 7)", 8, nil, 0x80),
    q_flagged = ProtoField.bool("rqbus.q.flagged", "Published flagged"),
    q_valid = ProtoField.bool("rqbus.q.valid", "Published valid"),
    status_value = ProtoField.string("rqbus.status.value", "Status"),
    analog_value = ProtoField.float("rqbus.analog.value", "Value"),
    stamp = ProtoField.absolute_time("rqbus.stamp", "Time stamp", base.UTC),
    stamp_ms = ProtoField.uint16("rqbus.stamp.ms", "Milliseconds within the minute", base.DEC),
    stamp_iv = ProtoField.bool("rqbus.stamp.iv", "Stamp invalid (iv)"),
    stamp_r1 = ProtoField.bool("rqbus.stamp.r1", "Stamp reserved bit (r1)"),
    stamp_ok = ProtoField.bool("rqbus.stamp.ok", "Stamp accepted"),
    control_number = ProtoField.uint16("rqbus.control.number", "Control number", base.DEC),
    control_command = ProtoField.uint8("rqbus.control.command", "Command byte", base.HEX),
    control_select = ProtoField.bool("rqbus.control.select", "Select", 8, { "select", "execute" }, 0x80),
    control_ignore = ProtoField.bool("rqbus.control.ignore", "Ignore", 8, nil, 0x04),
    control_on = ProtoField.bool("rqbus.control.on", "On", 8, { "ON", "OFF" }, 0x01),
    control_kind = ProtoField.string("rqbus.control.kind", "Control"),
    time = ProtoField.absolute_time("rqbus.time", "Device time", base.UTC),
    time_seconds = ProtoField.uint32("rqbus.time.seconds", "Seconds", base.DEC),
    time_ms = ProtoField.uint16("rqbus.time.ms", "Milliseconds", base.DEC),
    data = ProtoField.bytes("rqbus.data", "Data"),
}
rqbus.fields = {}
for _, f in pairs(rf) do table.insert(rqbus.fields, f) end

local re = {
    malformed = ProtoExpert.new("rqbus.malformed", "Malformed RQ-BUS frame", expert.group.MALFORMED,
        expert.severity.ERROR),
    truncated = ProtoExpert.new("rqbus.truncated", "Frame cut short by the capture", expert.group.MALFORMED,
        expert.severity.WARN),
    bad_check = ProtoExpert.new("rqbus.check.bad", "Check word does not match", expert.group.CHECKSUM,
        expert.severity.WARN),
    stamp_rejected = ProtoExpert.new("rqbus.stamp.rejected", "Time stamp out of range", expert.group.PROTOCOL,
        expert.severity.NOTE),
    trailing = ProtoExpert.new("rqbus.trailing", "Bytes after the last item", expert.group.PROTOCOL,
        expert.severity.NOTE),
}
rqbus.experts = {}
for _, e in pairs(re) do table.insert(rqbus.experts, e) end

rqbus.prefs.password = Pref.string("Password", "", "The bus password; when given, every check word is " ..
    "verified against it (with none, against a bus without password)")
rqbus.prefs.verify = Pref.bool("Verify check words", true, "Compare each check word with the one the " ..
    "frame's bytes and the password give")

-- Cached so the password is not re-hashed per frame; kept only in this closure.
local passw_cache_text, passw_cache_crc = nil, 0
local function passw_crc()
    local p = rqbus.prefs.password or ""
    if p ~= passw_cache_text then
        passw_cache_text = p
        passw_cache_crc = (#p == 0) and 0 or crc32_string(p)
    end
    return passw_cache_crc
end

-- CP56Time2a: returns (NSTime or nil, iv, r1).
local function cp56(tvb, at)
    local msec = le16(tvb, at)
    local b2 = tvb(at + 2, 1):uint()
    local minute = bit32.band(b2, 0x3F)
    local hour = bit32.band(tvb(at + 3, 1):uint(), 0x1F)
    local day = bit32.band(tvb(at + 4, 1):uint(), 0x1F)
    local month = bit32.band(tvb(at + 5, 1):uint(), 0x0F)
    local year = bit32.band(tvb(at + 6, 1):uint(), 0x7F)
    local iv = bit32.band(b2, 0x80) ~= 0
    local r1 = bit32.band(b2, 0x40) ~= 0
    if minute > 59 or msec > 59999 or hour > 23 or day == 0 or month == 0 or month > 12 or year > 99 then
        return nil, iv, r1
    end
    year = 2000 + year
    if day > month_length(year, month) then return nil, iv, r1 end
    local secs = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + math.floor(msec / 1000)
    return NSTime.new(secs, (msec % 1000) * 1000000), iv, r1
end

local function add_quality(tree, tvb, at, is_status)
    local q = tvb(at, 1):uint()
    local qt = tree:add(rf.q, tvb(at, 1))
    if is_status then
        if bit32.band(q, 0x04) ~= 0 then qt:add(rf.q_state, tvb(at, 1)) else qt:add(rf.q_status, tvb(at, 1)) end
        qt:add(rf.q_double, tvb(at, 1))
    end
    qt:add(rf.q_stamped, tvb(at, 1))
    qt:add(rf.q_flag4, tvb(at, 1))
    qt:add(rf.q_flag5, tvb(at, 1))
    qt:add(rf.q_nv, tvb(at, 1))
    qt:add(rf.q_iv, tvb(at, 1))
    qt:add(rf.q_flagged, tvb(at, 1), bit32.band(q, 0x30) == 0x30):set_generated()
    qt:add(rf.q_valid, tvb(at, 1), bit32.band(q, 0xC0) == 0):set_generated()
    return q
end

local function status_text(q)
    if bit32.band(q, 0x04) == 0 then return tostring(bit32.band(q, 1)) end
    local s = bit32.band(q, 0x03)
    return ({ [0] = "B!", [1] = "0", [2] = "1", [3] = "M!" })[s]
end

-- Items of types 1 and 2, as the driver walks them: stops at object 0, at a short item, or at a stamp
-- that does not fit. Returns a short summary for the Info column.
local function dissect_items(tvb, tree, at, stop, is_status, cut)
    local fixed = is_status and 3 or 7
    local count, first = 0, nil
    while stop - at >= fixed do
        local number = le16(tvb, at)
        if number == 0 then break end
        local q = tvb(at + 2, 1):uint()
        local stamped = bit32.band(q, 0x08) ~= 0
        local size = fixed + (stamped and 7 or 0)
        if stop - at < size then
            local t = tree:add(rf.item, tvb(at, stop - at)):set_text("Item cut short")
            if cut then
                t:add_proto_expert_info(re.truncated)
                return count, first, false
            end
            t:add_proto_expert_info(re.malformed, "Item announces a time stamp that does not fit")
            return count, first, true
        end
        local it = tree:add(rf.item, tvb(at, size))
        it:add_le(rf.item_number, tvb(at, 2))
        add_quality(it, tvb, at + 2, is_status)
        local text
        if is_status then
            text = status_text(q)
            it:add(rf.status_value, tvb(at + 2, 1), text)
        else
            local v = tvb(at + 3, 4):le_float()
            it:add_le(rf.analog_value, tvb(at + 3, 4))
            text = string.format("%g", v)
        end
        local summary = string.format("%u: %s Q%02X", number, text, q)
        if stamped then
            local s = at + fixed
            local when, iv, r1 = cp56(tvb, s)
            if when then
                it:add(rf.stamp, tvb(s, 7), when)
                summary = summary .. " " .. format_date(when)
            else
                it:add(rf.stamp_ok, tvb(s, 7), false):add_proto_expert_info(re.stamp_rejected)
                summary = summary .. " TIME=?"
            end
            it:add_le(rf.stamp_ms, tvb(s, 2))
            it:add(rf.stamp_iv, tvb(s + 2, 1), iv)
            it:add(rf.stamp_r1, tvb(s + 2, 1), r1)
        end
        it:set_text("Item " .. summary)
        count = count + 1
        first = first or summary
        at = at + size
    end
    if at < stop and not cut and not (stop - at >= 2 and le16(tvb, at) == 0) then
        tree:add(rf.data, tvb(at, stop - at)):add_proto_expert_info(re.trailing)
    end
    return count, first, false
end

-- Causes of transmission of CONTROL frames: 6 and 16 on the host's commands, every other on a device's
-- answers (any but 7, 10 and 17 a refusal). The COT of every other type is not looked at.
local command_cots = { [6] = "activation", [16] = "additional command" }
local answer_cots = { [7] = "confirmation", [10] = "termination", [17] = "additional acknowledgement" }

local function cot_name(typ, cot)
    if typ ~= 3 then return "not looked at" end
    return command_cots[cot] or answer_cots[cot] or "refusal"
end

-- Only the host sends, and only commands: the direction follows from the type and COT, never from the
-- sender id (a device may carry the host's own id).
local function from_host(typ, cot)
    return typ == 3 and command_cots[cot] ~= nil
end

-- The texts of the driver's own trace of each command it sends and each answer it receives.
local function control_kind(cmd, cot)
    local on = bit32.band(cmd, 0x01) ~= 0 and "ON" or "OFF"
    local select = bit32.band(cmd, 0x80) ~= 0
    if cot == 16 then return "ADDITIONAL " .. on end
    if cot == 6 then return (select and "SELECT " or "EXECUTE ") .. on end
    -- An answer with the ignore bit is dropped untraced.
    if bit32.band(cmd, 0x04) ~= 0 then return "ignored" end
    if cot == 7 then return (select and "ACK SELECT " or "ACK EXEC ") .. on end
    if cot == 10 then return "TERMINATION" end
    if cot == 17 then return "ADDITIONAL ACK" end
    return "ERROR"
end

local function dissect_control(tvb, tree, at, stop, cot)
    if stop - at < 3 then
        tree:add_proto_expert_info(re.malformed, "Control payload shorter than 3 bytes")
        return "short"
    end
    local number = le16(tvb, at)
    local cmd = tvb(at + 2, 1):uint()
    tree:add_le(rf.control_number, tvb(at, 2))
    local ct = tree:add(rf.control_command, tvb(at + 2, 1))
    ct:add(rf.control_select, tvb(at + 2, 1))
    ct:add(rf.control_on, tvb(at + 2, 1))
    ct:add(rf.control_ignore, tvb(at + 2, 1))
    local kind = control_kind(cmd, cot)
    tree:add(rf.control_kind, tvb(at, 3), kind):set_generated()
    return string.format("%u: %s", number, kind)
end

local function dissect_time(tvb, tree, at, stop)
    if stop - at < 4 then
        tree:add_proto_expert_info(re.malformed, "Time payload shorter than 4 bytes")
        return "short"
    end
    local secs = le32(tvb, at)
    local ms = 0
    tree:add_le(rf.time_seconds, tvb(at, 4))
    if stop - at >= 6 then
        ms = le16(tvb, at + 4)
        tree:add_le(rf.time_ms, tvb(at + 4, 2))
    end
    if ms >= 1000 then
        tree:add_proto_expert_info(re.malformed, "Milliseconds of 1000 or more: the driver drops the frame")
        return "ms out of range"
    end
    local when = NSTime.new(secs, ms * 1000000)
    tree:add(rf.time, tvb(at, stop - at >= 6 and 6 or 4), when):set_generated()
    return format_date(when)
end

local function is_rqbus(tvb)
    return tvb:reported_len() >= 13 and tvb:len() >= 3 and tvb(0, 1):uint() == 0xFA and tvb(1, 1):uint() == 0xCE and
        tvb(2, 1):uint() ~= 0x08 and tvb(2, 1):uint() ~= 0xCC
end

local function rqbus_dissect(tvb, pinfo, tree)
    local len, rlen = tvb:len(), tvb:reported_len()
    if rlen < 13 then
        tree:add_proto_expert_info(re.malformed, string.format("%u bytes: a frame has at least 13", rlen))
        pinfo.cols.info = "RQ-BUS malformed (too short)"
        return
    end
    if len < 9 then
        tree:add_proto_expert_info(re.truncated, string.format("Captured %u of %u bytes", len, rlen))
        pinfo.cols.info = "RQ-BUS (cut short by the capture)"
        return
    end
    local b2 = tvb(2, 1):uint()
    if tvb(0, 1):uint() ~= 0xFA or tvb(1, 1):uint() ~= 0xCE or b2 == 0x08 or b2 == 0xCC then
        tree:add_proto_expert_info(re.malformed, "Not an RQ-BUS frame (signature or sender)")
        pinfo.cols.info = "RQ-BUS malformed (signature)"
        return
    end
    tree:add(rf.signature, tvb(0, 2))
    tree:add_le(rf.sender, tvb(2, 4))
    tree:add(rf.n, tvb(6, 1))
    local typ = tvb(7, 1):uint()
    local cot = tvb(8, 1):uint()
    local sender = le32(tvb, 2)
    local name = type_names[typ] or "??"
    tree:add(rf.type, tvb(7, 1))
    tree:add(rf.type_name, tvb(7, 1), name):set_generated()
    local cname = cot_name(typ, cot)
    tree:add(rf.cot, tvb(8, 1)):append_text(" (" .. cname .. ")")
    tree:add(rf.cot_name, tvb(8, 1), cname):set_generated()
    local host = from_host(typ, cot)
    tree:add(rf.direction, tvb(2, 4), host and "host to device" or "device to host"):set_generated()
    tree:add(rf.payload_len, tvb(7, 1), rlen - 13):set_generated()
    -- The payload ends at the check word; a frame cut short by the capture is read as far as it goes.
    local stop = math.min(rlen - 4, len)
    local cut = len < rlen
    if cut then
        tree:add_proto_expert_info(re.truncated, string.format("Captured %u of %u bytes", len, rlen))
    end

    local info
    if typ == 1 or typ == 2 then
        local count, first, bad = dissect_items(tvb, tree, 9, stop, typ == 2, cut)
        info = string.format("%u item%s", count, count == 1 and "" or "s")
        if first then info = info .. " (" .. first .. (count > 1 and ", ..." or "") .. ")" end
        if bad then info = info .. " [malformed]" end
    elseif typ == 3 then
        info = dissect_control(tvb, tree, 9, stop, cot)
    elseif typ == 4 then
        info = dissect_time(tvb, tree, 9, stop)
    elseif stop > 9 then
        tree:add(rf.data, tvb(9, stop - 9))
    end

    -- The check word: the CRC of everything before it, the password's CRC and the mask, or 0 on a bus
    -- without check words.
    local status
    if cut then
        status = "not verified (frame cut short)"
    else
        local check = le32(tvb, stop)
        local ct = tree:add_le(rf.check, tvb(stop, 4))
        if check == 0 then
            status = "none (0)"
        elseif not rqbus.prefs.verify then
            status = "not verified"
        else
            local bytes = tvb(0, stop):bytes()
            local expected = bit32.bxor(crc32_bytes(function(i) return bytes:get_index(i) end, stop),
                passw_crc(), CHECK_MASK)
            local good = expected == check
            ct:add(rf.check_good, tvb(stop, 4), good):set_generated()
            if good then
                status = "good"
            else
                status = "bad"
                if #(rqbus.prefs.password or "") == 0 then
                    ct:add_proto_expert_info(re.bad_check,
                        "Check word does not match (no password set in the rqbus preferences)")
                else
                    ct:add_proto_expert_info(re.bad_check)
                end
            end
        end
        ct:add(rf.check_status, tvb(stop, 4), status):set_generated()
    end

    local head = string.format("%s 0x%X N=%u COT=%u %s", host and "host" or "device", sender, tvb(6, 1):uint(),
        cot, name)
    pinfo.cols.info = head .. (info and (" " .. info) or "") .. (status == "bad" and " [BAD CHECK]" or "") ..
        (cut and " [cut short]" or "")
    tree:append_text(string.format(", %s, %s, N=%u, COT=%u (%s)", host and "host" or "device", name, tvb(6, 1):uint(),
        cot, cname))
end

-- A fault in the code above is shown as expert info on the packet, never as a Lua error.
local function guarded(proto, fault, body)
    return function(tvb, pinfo, root)
        pinfo.cols.protocol = proto.description
        local tree = root:add(proto, tvb())
        local ok, err = pcall(body, tvb, pinfo, tree)
        if not ok then tree:add_proto_expert_info(fault, "Dissector fault: " .. tostring(err)) end
        return tvb:len()
    end
end

local rqbus_entry = guarded(rqbus, re.malformed, rqbus_dissect)
rqbus.dissector = rqbus_entry

-- ---- korven -------------------------------------------------------------------------------------------

local korven = Proto("korven", "KORVEN-IP-T")

local kf = {
    unit = ProtoField.bytes("korven.unit", "Unit address", base.SPACE),
    unit_kind = ProtoField.uint8("korven.unit.kind", "Unit address byte 2", base.HEX),
    kind = ProtoField.string("korven.kind", "Message"),
    time = ProtoField.absolute_time("korven.time", "Unit time", base.UTC),
    time_seconds = ProtoField.uint32("korven.time.seconds", "Seconds", base.DEC),
    time_ms = ProtoField.uint16("korven.time.ms", "Milliseconds", base.DEC),
    block = ProtoField.uint8("korven.block", "Block", base.DEC),
    first = ProtoField.uint8("korven.first", "First index", base.DEC, nil, 0x3F),
    count = ProtoField.uint8("korven.count", "Value bytes", base.DEC),
    analog = ProtoField.none("korven.analog", "Analog"),
    index = ProtoField.uint8("korven.index", "Index", base.DEC),
    value = ProtoField.int16("korven.value", "Value", base.DEC),
    word = ProtoField.uint32("korven.word", "Status word", base.HEX),
    status = ProtoField.uint8("korven.status", "Status", base.DEC),
    status_value = ProtoField.uint8("korven.status.value", "Value", base.DEC),
    data = ProtoField.bytes("korven.data", "Data"),
}
korven.fields = {}
for _, f in pairs(kf) do table.insert(korven.fields, f) end

local ke = {
    malformed = ProtoExpert.new("korven.malformed", "Malformed KORVEN-IP-T packet", expert.group.MALFORMED,
        expert.severity.ERROR),
    truncated = ProtoExpert.new("korven.truncated", "Packet cut short by the capture", expert.group.MALFORMED,
        expert.severity.WARN),
    dropped = ProtoExpert.new("korven.dropped", "Values past index 63 are dropped", expert.group.PROTOCOL,
        expert.severity.NOTE),
}
korven.experts = {}
for _, e in pairs(ke) do table.insert(korven.experts, e) end

local function sig_at(tvb, at, sig)
    if tvb:len() < at + #sig then return false end
    for i, b in ipairs(sig) do
        if tvb(at + i - 1, 1):uint() ~= b then return false end
    end
    return true
end

local TIME_SIG = { 0x01, 0x18, 0x80, 0x01 }
local STATUS_SIG = { 0x44, 0x20, 0x00, 0x00, 0x08 }

local function has_header(tvb)
    return tvb:len() >= 6 and tvb(0, 1):uint() == 0xFA and tvb(1, 1):uint() == 0xCE and
        (tvb(2, 1):uint() == 0xCC or tvb(2, 1):uint() == 0x08)
end

-- The form the driver sees, in its order of tests: "time", "analogs", "statuses" and whether the unit
-- header is in front, or nil.
local function korven_form(tvb)
    local len = tvb:len()
    if len < 7 then return nil end
    if len >= 11 and sig_at(tvb, 0, TIME_SIG) then return "time", false end
    if len >= 17 and sig_at(tvb, 6, TIME_SIG) then return "time", true end
    if len >= 11 and tvb(6, 1):uint() == 0x48 and bit32.band(tvb(9, 1):uint(), 0xC0) == 0x80 then
        return "analogs", true
    end
    if tvb(0, 1):uint() == 0x48 and bit32.band(tvb(3, 1):uint(), 0xC0) == 0x80 then return "analogs", false end
    if len >= 12 and sig_at(tvb, 6, STATUS_SIG) then return "statuses", true end
    if len >= 6 and sig_at(tvb, 0, STATUS_SIG) then return "statuses", false end
    return nil
end

local function korven_dissect(tvb, pinfo, tree)
    local len = tvb:len()
    local cut = len < tvb:reported_len()
    -- A message too short for its fields: malformed, or only cut short by the capture.
    local function short(what)
        if cut then
            tree:add_proto_expert_info(ke.truncated)
            return "(cut short)"
        end
        tree:add_proto_expert_info(ke.malformed, what)
        return "(short)"
    end
    local form, headed = korven_form(tvb)
    if not form then
        tree:add_proto_expert_info(ke.malformed, "No KORVEN-IP-T message form")
        pinfo.cols.info = "KORVEN-IP-T malformed"
        return
    end
    local at = 0
    local unit = ""
    if headed then
        local ut = tree:add(kf.unit, tvb(0, 6))
        ut:add(kf.unit_kind, tvb(2, 1))
        unit = tvb(0, 6):bytes():tohex(false, " ") .. " "
        if not has_header(tvb) then
            ut:add_proto_expert_info(ke.malformed, "Unit header does not start FA CE CC or FA CE 08: refused")
        end
        at = 6
    end
    local msg = len - at
    tree:add(kf.kind, tvb(at, 1), form):set_generated()
    local info
    if form == "time" then
        if msg < 11 then
            info = "time " .. short("Time message shorter than 11 bytes")
        else
            local secs = le32(tvb, at + 5)
            local ms = le16(tvb, at + 9)
            tree:add_le(kf.time_seconds, tvb(at + 5, 4))
            tree:add_le(kf.time_ms, tvb(at + 9, 2))
            local when = NSTime.new(secs + math.floor(ms / 1000), (ms % 1000) * 1000000)
            tree:add(kf.time, tvb(at + 5, 6), when):set_generated()
            info = "time " .. format_date(when)
        end
    elseif form == "analogs" then
        local block = tvb(at + 2, 1):uint()
        local first = bit32.band(tvb(at + 3, 1):uint(), 0x3F)
        tree:add(kf.block, tvb(at + 2, 1))
        tree:add(kf.first, tvb(at + 3, 1))
        if msg < 7 then
            info = "analogs " .. short("Analog message shorter than 7 bytes")
        else
            local n = tvb(at + 4, 1):uint()
            local nt = tree:add(kf.count, tvb(at + 4, 1))
            if cut and n % 2 == 0 and 5 + n > msg then
                nt:add_proto_expert_info(ke.truncated)
                info = string.format("analogs block %u (cut short)", block)
            elseif n % 2 == 1 or n + 1 > msg - 4 then
                nt:add_proto_expert_info(ke.malformed, string.format(
                    "%u value bytes: must be even and fit in the packet (%u)", n, msg - 5))
                info = string.format("analogs block %u (malformed)", block)
            else
                local shown = {}
                for i = 0, n / 2 - 1 do
                    local vat = at + 5 + 2 * i
                    local index = first + i
                    if index > 63 then
                        tree:add(kf.data, tvb(vat, n - 2 * i)):add_proto_expert_info(ke.dropped)
                        break
                    end
                    local v = tvb(vat, 2):le_int()
                    local a = tree:add(kf.analog, tvb(vat, 2)):set_text(string.format("Analog <%u,%u> = %d",
                        block, index, v))
                    a:add(kf.index, tvb(vat, 2), index):set_generated()
                    a:add_le(kf.value, tvb(vat, 2))
                    table.insert(shown, string.format("<%u,%u>=%d", block, index, v))
                end
                info = string.format("analogs block %u: %s", block, table.concat(shown, " "))
            end
        end
    else
        if msg < 9 then
            info = "statuses " .. short("Status message shorter than 9 bytes")
        else
            local word = le32(tvb, at + 5)
            local wt = tree:add_le(kf.word, tvb(at + 5, 4))
            local on = {}
            for i = 0, 31 do
                local v = bit32.band(bit32.rshift(word, i), 1)
                local st = wt:add(kf.status, tvb(at + 5 + math.floor(i / 8), 1), i)
                st:set_text(string.format("Status %u = %u", i, v))
                st:add(kf.status_value, tvb(at + 5 + math.floor(i / 8), 1), v)
                if v == 1 then table.insert(on, tostring(i)) end
            end
            info = string.format("statuses 0x%08X (on: %s)", word, #on > 0 and table.concat(on, ",") or "none")
        end
    end
    pinfo.cols.info = unit .. info
    tree:append_text(", " .. form)
end

local korven_entry = guarded(korven, ke.malformed, korven_dissect)
korven.dissector = korven_entry

-- ---- registration -------------------------------------------------------------------------------------

local function rqbus_heuristic(tvb, pinfo, root)
    if not is_rqbus(tvb) then return false end
    rqbus_entry(tvb, pinfo, root)
    return true
end

local function korven_heuristic(tvb, pinfo, root)
    local form, headed = korven_form(tvb)
    if not form then return false end
    if headed and not has_header(tvb) then return false end
    -- A bare analog message is tested like the unit does, and must also be self-consistent here.
    local at = headed and 6 or 0
    if form == "analogs" then
        local n = tvb:len() >= at + 5 and tvb(at + 4, 1):uint() or 1
        if n % 2 == 1 or at + 5 + n > tvb:len() then return false end
    end
    korven_entry(tvb, pinfo, root)
    return true
end

rqbus:register_heuristic("udp", rqbus_heuristic)
korven:register_heuristic("udp", korven_heuristic)
DissectorTable.get("udp.port"):add_for_decode_as(rqbus)
DissectorTable.get("udp.port"):add_for_decode_as(korven)
