#include "display.h"

#include "output.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace tmhost {

namespace {

uint32_t le16(const th::Bytes& b, size_t at) {
    return at + 2 <= b.size() ? uint32_t(b[at] | b[at + 1] << 8) : 0;
}
uint32_t le32(const th::Bytes& b, size_t at) {
    return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                    uint32_t(b[at + 3]) << 24
                              : 0;
}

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

std::string timeText(uint32_t seconds) {
    if (!seconds) return "never";
    char buffer[64] = {};
    sprint_uxtime(seconds, buffer);
    return buffer;
}

std::string msText(unsigned ms) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, ".%03u", ms % 1000);
    return buffer;
}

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

void showSink(int level, const char* text) {
    Output::get().event("message", std::string(levelName(level)) + "  " + trimNewline(text),
                        {{"level", levelName(level)}, {"text", trimNewline(text)}});
}

void showTrace(const th::TraceRec& t) {
    std::string line =
        std::string(t.direction == 4 ? ">> " : "<< ") + pathText(t.addr) + " " + t.typeName + "  " + t.text;
    if (!t.frame.empty()) line += "  [" + hexBytes(t.frame.data(), t.frame.size()) + "]";
    Output::get().event("trace", line,
                        {{"dir", t.direction == 4 ? "tx" : "rx"},
                         {"addr", pathText(t.addr)},
                         {"type", t.typeName},
                         {"text", t.text},
                         {"frame", hexBytes(t.frame.data(), t.frame.size())}});
}

void showValue(const th::ValueRec& v) {
    std::string value = valueText(v.value);
    std::string tma = tmaText(v.value.tmaA, v.value.tmaB, v.value.tmaC);
    std::string line = tma + " kind " + std::to_string(v.value.kind) + " value " + value + " quality " +
                       std::to_string(v.value.quality);
    if (v.hasTime) line += " time " + timeText(v.time.time) + msText(v.time.ms);
    if (v.stateCode) line += " state " + std::to_string(v.stateCode);
    Output::get().event("value", line,
                        {{"tma", tma},
                         {"kind", std::to_string(v.value.kind), true},
                         {"value", value},
                         {"quality", std::to_string(v.value.quality), true}});
}

void showSubscription(const th::SubscribeRec& s) {
    std::string list;
    for (const SubscriptionEntry& e : s.entries) {
        if (list.size() > 300) {
            list += " ...";
            break;
        }
        list += " " + tmaText(e.a, e.b, e.c) + (e.mode ? "/m" + std::to_string(e.mode) : "");
    }
    const char* cls =
        s.entries.empty() || s.entries[0].objectClass == HOST_CLASS_STATUS ? "status" : "analog";
    Output::get().event("subscribe",
                        pathText(s.addr) + " " + std::to_string(s.entries.size()) + " objects of class " +
                            cls + ":" + list,
                        {{"addr", pathText(s.addr)}, {"count", std::to_string(s.entries.size()), true}});
}

void showPortMessage(const th::PortMessageRec& m) {
    Output::get().event(
        "message", std::string(levelName(m.level)) + "  " + pathText(m.addr) + " " + trimNewline(m.text),
        {{"level", levelName(m.level)}, {"addr", pathText(m.addr)}, {"text", trimNewline(m.text)}});
}

void showResult(const ResultRecord& r) {
    Output::get().event("result",
                        "result record: msgCode " + std::to_string(r.msgCode) + ", cmdRef " +
                            number(r.cmdRef) + ", success " + number(r.success),
                        {{"msgCode", std::to_string(r.msgCode), true},
                         {"cmdRef", number(r.cmdRef), true},
                         {"success", number(r.success), true}});
}

std::string describeUserData(const th::Bytes& r) {
    if (r.size() < 2) return "(empty record)";
    uint8_t type = r[0];
    std::ostringstream out;
    switch (type) {
    case 0:
        return "text  " + quoted(r, 2);
    case 2:
    case 3:
    case 6: {
        const char* kind = type == 2 ? "status" : type == 3 ? "analog16" : "analog";
        out << kind << " " << le16(r, 2) << ": object " << tmaText(le16(r, 10), le16(r, 12), le16(r, 14))
            << ", time " << timeText(le32(r, 4)) << ", flags " << le16(r, 8) << ", value ";
        if (type == 2) {
            out << unsigned(r.size() > 16 ? r[16] : 0);
        } else if (type == 3) {
            out << int32_t(le32(r, 16));
        } else {
            uint32_t bits = le32(r, 16);
            float f;
            std::memcpy(&f, &bits, 4);
            out << f;
        }
        size_t recordLen = type == 2 ? 17 : 20;
        if (r.size() > recordLen + 1) out << ", " << quoted(r, recordLen + 1);
        return out.str();
    }
    case 5:
        out << "control " << le16(r, 2) << ": object " << tmaText(le16(r, 10), le16(r, 12), le16(r, 14))
            << ", flags " << le16(r, 8);
        return out.str();
    default:
        return "record type " + std::to_string(type) + ": " + hexBytes(r.data(), r.size());
    }
}

} // namespace tmhost
