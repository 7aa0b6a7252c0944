/*
 * Turns the driver's records into what the operator reads and what machine-readable output
 * carries. The show functions each build one translated line and a set of fields whose names and
 * words stay English, then pass both to Output as one event. Values already in JSON form, such as
 * numbers, null and arrays, are marked with true in their field. User data records are raw bytes,
 * decoded by offset twice, once as text and once as JSON, through the same small readers.
 */
#include "display.h"

#include "lang.h"
#include "said.h"
#include "output.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace tmhost {

namespace {

// Low byte first: 34 12 gives 0x1234. A record too short for the number gives 0, here and in le32,
// which lets the decoders below read any offset without checking the length themselves.
uint32_t le16(const th::Bytes& b, size_t at) {
    return at + 2 <= b.size() ? uint32_t(b[at] | b[at + 1] << 8) : 0;
}
uint32_t le32(const th::Bytes& b, size_t at) {
    return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                    uint32_t(b[at + 3]) << 24
                              : 0;
}

// Ends at the first zero byte or at the record's end, whichever comes first; a start beyond the
// end gives an empty string.
std::string quoted(const th::Bytes& record, size_t from) {
    std::string text;
    for (size_t i = from; i < record.size() && record[i]; ++i)
        text += char(record[i]);
    return text;
}

std::string number(uint32_t v) {
    return std::to_string(v);
}

} // namespace

const char* levelName(int level) {
    return level == 0 ? "error" : level == 1 ? "info" : "debug";
}

// Zero stands for no time at all, not for the start of 1970. The result is English, so translated
// lines have to handle zero themselves.
std::string timeText(uint32_t seconds) {
    if (!seconds) return "never";
    char buffer[64] = {};
    sprint_uxtime(seconds, buffer);
    return buffer;
}

// The remainder keeps the text at three digits whatever comes in: 7 gives ".007", and 1007 does
// too.
std::string msText(unsigned ms) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, ".%03u", ms % 1000);
    return buffer;
}

// The lowest bit is masked off, so a kind and the same kind with that bit set share one name. The
// exact code is still given by showValue as kindCode.
const char* kindName(uint8_t kind) {
    switch (kind & ~1) {
    case HOST_KIND_STATUS:
        return "status";
    case HOST_KIND_ANALOG16:
        return "analog16";
    case HOST_KIND_FLOAT:
        return "float";
    default:
        return "?";
    }
}

// The width in bits selects how the value bytes are read. Sixteen bits are signed with the low
// byte first, so FE FF gives -2. Thirty-two bits are a float in the machine's own byte order,
// copied out because the bytes need not be aligned for one. Other widths have no value to show and
// give "-".
std::string valueText(const ValueRecord& v) {
    switch (v.bits) {
    case 1:
        return std::to_string(v.value[0]);
    case 16:
        return std::to_string(int16_t(v.value[0] | v.value[1] << 8));
    case 32: {
        float f;
        std::memcpy(&f, v.value, 4);
        return std::to_string(f);
    }
    default:
        return "-";
    }
}

// Follows valueText's choice of widths, but the result must be valid JSON: a missing value is null
// rather than "-".
std::string valueJson(const ValueRecord& v) {
    switch (v.bits) {
    case 1:
        return std::to_string(v.value[0]);
    case 16:
        return std::to_string(int16_t(v.value[0] | v.value[1] << 8));
    case 32: {
        float f;
        std::memcpy(&f, v.value, 4);
        // JSON has no way to write infinity or NaN.
        if (!std::isfinite(f)) return "null";
        char buffer[32];
        // Nine significant digits are enough to get the same float back; std::to_string's six
        // decimals would turn 0.0000001 into zero.
        std::snprintf(buffer, sizeof buffer, "%.9g", double(f));
        return buffer;
    }
    default:
        return "null";
    }
}

static Said qualitySaid(uint8_t quality) {
    if (quality == 0) return trBoth("good");
    // Both bits together must be tested before either alone, or 9 would be reported as merely "not
    // valid". Other bits are named only when neither of these is set: 3 gives "not valid", while 2
    // gives "code 2".
    if ((quality & 9) == 9) return trBoth("not valid flagged");
    if (quality & 1) return trBoth("not valid");
    if (quality & 8) return trBoth("flagged");
    return trBoth("code %u", unsigned(quality));
}

// The English half, for fields that programs read; qualityShown gives the translated half for the
// screen.
std::string qualityText(uint8_t quality) {
    return qualitySaid(quality).english;
}

std::string qualityShown(uint8_t quality) {
    return qualitySaid(quality).shown;
}

const char* kindShown(uint8_t kind) {
    return tr(kindName(kind));
}

// Any state but 0 counts as up, and the number is kept in the text: 0 gives "down (0)", 2 gives
// "up (2)".
std::string linkText(int32_t state) {
    return trf(state ? "up (%d)" : "down (%d)", int(state));
}

// ON and OFF are two whole sentences instead of one with a word filled in, so that each can be
// translated on its own. Both languages are kept, since showResult prints one and records the
// other.
Said controlSaid(uint32_t a, uint32_t b, uint32_t c, bool on) {
    return trBoth(on ? "control %s ON" : "control %s OFF", tmaText(a, b, c).c_str());
}

void showSink(int level, const char* text) {
    Output::get().event("message", std::string(tr(levelName(level))) + "  " + trimNewline(text),
                        {{"level", levelName(level)}, {"text", trimNewline(text)}});
}

void showTrace(const th::TraceRec& t, const std::string& port) {
    // Direction 4 is sending; every other value is shown as received, in the line and in the "dir"
    // field alike.
    std::string line =
        std::string(t.direction == 4 ? ">> " : "<< ") + pathText(t.addr) + " " + t.typeName + "  " + t.text;
    if (!t.frame.empty()) line += "  [" + hexBytes(t.frame.data(), t.frame.size()) + "]";
    Output::get().event("trace", line,
                        {{"dir", t.direction == 4 ? "tx" : "rx"},
                         {"addr", pathText(t.addr)},
                         {"type", t.typeName},
                         {"text", t.text},
                         {"frame", hexBytes(t.frame.data(), t.frame.size())}},
                        port);
}

// The line mentions time, state and time flags only when they are there, whereas the fields are
// always all present, with null for the four that depend on a time. That is why the time passes
// through jsonString first: its field is taken as finished JSON, where text needs its quotes.
void showValue(const th::ValueRec& v, const std::string& port) {
    std::string value = valueText(v.value);
    std::string tma = tmaText(v.value.tmaA, v.value.tmaB, v.value.tmaC);
    std::string line = trf("%s kind %u value %s quality %u", tma.c_str(), unsigned(v.value.kind),
                           value.c_str(), unsigned(v.value.quality));
    std::string time = v.hasTime ? timeText(v.time.time) + msText(v.time.ms) : "";
    if (v.hasTime) line += trf(" time %s", time.c_str());
    if (v.stateCode) line += trf(" state %u", unsigned(v.stateCode));
    // The time part's own flags: set only where the driver publishes a value invalid.
    if (v.hasTime && v.time.flags) line += trf(" time-flags %u (invalid)", unsigned(v.time.flags));
    Output::get().event("value", line,
                        {{"tma", tma},
                         {"kind", kindName(v.value.kind)},
                         {"kindCode", std::to_string(v.value.kind), true},
                         {"value", valueJson(v.value), true},
                         {"quality", std::to_string(v.value.quality), true},
                         {"qualityText", qualityText(v.value.quality)},
                         {"time", v.hasTime ? jsonString(time) : "null", true},
                         {"seconds", v.hasTime ? std::to_string(v.time.time) : "null", true},
                         {"ms", v.hasTime ? std::to_string(v.time.ms) : "null", true},
                         {"stateCode", std::to_string(v.stateCode), true},
                         {"timeFlags", v.hasTime ? std::to_string(v.time.flags) : "null", true}},
                        port);
}

void showSubscription(const th::SubscribeRec& s, const std::string& port) {
    std::string list, objects = "[";
    for (size_t i = 0; i < s.entries.size(); ++i) {
        const SubscriptionEntry& e = s.entries[i];
        std::string item = tmaText(e.a, e.b, e.c) + (e.mode ? "/m" + std::to_string(e.mode) : "");
        // The readable list takes no more objects once it is past 300 characters; the JSON array
        // built beside it holds every entry.
        if (list.size() <= 300)
            list += " " + item;
        else if (list.size() < 305)
            list += " ...";
        if (i) objects += ",";
        objects += "{\"tma\":\"" + tmaText(e.a, e.b, e.c) + "\",\"class\":\"" +
                   (e.objectClass == HOST_CLASS_STATUS ? "status" : "analog") +
                   "\",\"mode\":" + std::to_string(e.mode) + "}";
    }
    objects += "]";
    // The first entry's class speaks for the whole subscription, and an empty one is called
    // status. The format below repeats the test because each class has a complete sentence for
    // translation.
    const char* cls =
        s.entries.empty() || s.entries[0].objectClass == HOST_CLASS_STATUS ? "status" : "analog";
    Output::get().event("subscribe",
                        trf(s.entries.empty() || s.entries[0].objectClass == HOST_CLASS_STATUS
                                ? "%s %u objects of class status:%s"
                                : "%s %u objects of class analog:%s",
                            pathText(s.addr).c_str(), unsigned(s.entries.size()), list.c_str()),
                        {{"addr", pathText(s.addr)},
                         {"class", cls},
                         {"count", std::to_string(s.entries.size()), true},
                         {"objects", objects, true}},
                        port);
}

void showPortMessage(const th::PortMessageRec& m, const std::string& port) {
    Output::get().event(
        "message", std::string(tr(levelName(m.level))) + "  " + pathText(m.addr) + " " + trimNewline(m.text),
        {{"level", levelName(m.level)}, {"addr", pathText(m.addr)}, {"text", trimNewline(m.text)}}, port);
}

void showResult(const ResultRecord& r, const std::string& port, const Said& command) {
    std::string line = (port.empty() ? "" : port + " ") +
                       trf("result record: msgCode %u, cmdRef %s, success %s", unsigned(r.msgCode),
                           number(r.cmdRef).c_str(), number(r.success).c_str());
    // Without a known command the line ends after the numbers and the "command" field is null. Any
    // success code but 0 counts as done.
    if (!command.english.empty())
        line += trf(r.success ? " (%s: done)" : " (%s: FAILED)", command.shown.c_str());
    Output::get().event("result", line,
                        {{"msgCode", std::to_string(r.msgCode), true},
                         {"cmdRef", number(r.cmdRef), true},
                         {"success", number(r.success), true},
                         {"command", command.english.empty() ? "null" : jsonString(command.english), true}},
                        port);
}

// The type is in byte 0. Types 2, 3 and 6 share a layout: index at 2, seconds at 4, flags at 8,
// the object's three numbers at 10, 12 and 14, and the value at 16. Type 5 has the same places but
// no time or value is shown, and type 0 is text from byte 2. Fields missing from a short record
// read as 0. userDataJson uses the same offsets, so a change of layout has to be made in both.
std::string describeUserData(const th::Bytes& r) {
    if (r.size() < 2) return tr("(empty record)");
    uint8_t type = r[0];
    std::ostringstream value;
    switch (type) {
    case 0:
        return trf("text  %s", quoted(r, 2).c_str());
    case 2:
    case 3:
    case 6: {
        const char* format = type == 2   ? "status %u: object %s, time %s, flags %u, value %s"
                             : type == 3 ? "analog16 %u: object %s, time %s, flags %u, value %s"
                                         : "analog %u: object %s, time %s, flags %u, value %s";
        if (type == 2) {
            value << unsigned(r.size() > 16 ? r[16] : 0);
        } else if (type == 3) {
            // Four bytes are read as a signed number here, although the type is labelled analog16.
            value << int32_t(le32(r, 16));
        } else {
            // Assembled from low-first bytes and then copied bit for bit, so the float comes out
            // right whatever the machine's byte order.
            uint32_t bits = le32(r, 16);
            float f;
            std::memcpy(&f, &bits, 4);
            value << f;
        }
        const uint32_t seconds = le32(r, 4);
        // Zero seconds are caught here because timeText would put its English "never" into a
        // translated line.
        std::string out =
            trf(format, unsigned(le16(r, 2)), tmaText(le16(r, 10), le16(r, 12), le16(r, 14)).c_str(),
                seconds ? timeText(seconds).c_str() : tr("never"), unsigned(le16(r, 8)), value.str().c_str());
        // A status has a one-byte value and ends at 17, the analogs have four bytes and end at 20.
        // The byte after that is passed over, so a trailing text starts at 18 or 21 and is added
        // only if the record reaches that far.
        size_t recordLen = type == 2 ? 17 : 20;
        if (r.size() > recordLen + 1) out += ", " + quoted(r, recordLen + 1);
        return out;
    }
    case 5:
        return trf("control %u: object %s, flags %u", unsigned(le16(r, 2)),
                   tmaText(le16(r, 10), le16(r, 12), le16(r, 14)).c_str(), unsigned(le16(r, 8)));
    default:
        return trf("record type %u: %s", unsigned(type), hexBytes(r.data(), r.size()).c_str());
    }
}

} // namespace tmhost

namespace tmhost {

// The JSON counterpart of describeUserData. A record under two bytes has a null type, and an
// unknown type gives its number alone, without the bytes that the text version prints.
std::string userDataJson(const th::Bytes& r) {
    if (r.size() < 2) return "{\"type\":null}";
    uint8_t type = r[0];
    std::string out = "{\"type\":" + std::to_string(type);
    switch (type) {
    case 0:
        return out + ",\"text\":" + jsonString(quoted(r, 2)) + "}";
    case 2:
    case 3:
    case 6: {
        out += std::string(",\"kind\":\"") +
               (type == 2   ? "status"
                : type == 3 ? "analog16"
                            : "analog") +
               "\"";
        out += ",\"index\":" + std::to_string(le16(r, 2));
        out += ",\"tma\":\"" + tmaText(le16(r, 10), le16(r, 12), le16(r, 14)) + "\"";
        // A time of zero appears as the string "never", not as null.
        out += ",\"time\":" + jsonString(timeText(le32(r, 4)));
        out += ",\"flags\":" + std::to_string(le16(r, 8));
        if (type == 2) {
            out += ",\"value\":" + std::to_string(unsigned(r.size() > 16 ? r[16] : 0));
        } else if (type == 3) {
            out += ",\"value\":" + std::to_string(int32_t(le32(r, 16)));
        } else {
            uint32_t bits = le32(r, 16);
            float f;
            std::memcpy(&f, &bits, 4);
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.9g", double(f));
            // A value that is not finite becomes null to keep the object valid JSON.
            out += std::string(",\"value\":") + (std::isfinite(f) ? buffer : "null");
        }
        size_t recordLen = type == 2 ? 17 : 20;
        // The "name" key is left out altogether when the record ends before any trailing text.
        if (r.size() > recordLen + 1) out += ",\"name\":" + jsonString(quoted(r, recordLen + 1));
        return out + "}";
    }
    case 5:
        return out + ",\"kind\":\"control\",\"index\":" + std::to_string(le16(r, 2)) + ",\"tma\":\"" +
               tmaText(le16(r, 10), le16(r, 12), le16(r, 14)) + "\",\"flags\":" + std::to_string(le16(r, 8)) +
               "}";
    default:
        return out + "}";
    }
}

} // namespace tmhost
