// A STATUSes or ANALOGs frame whose k-th item meets a host routine that faults (its value entry, the trace,
// a stamp's conversion or its text), and what the host must have after it: the items before k stored,
// published and traced, item k as far as it got, none after it. Shared by the tests of the linked driver
// and of rqbdrv.dll, which build the same frames and read the same host records.
#pragma once

#include "common/fault_reports.h"
#include "common/faulting_entries.h"
#include "common/host_view.h"
#include "common/rqbus_frames.h"
#include "host/abi.h"
#include "host/qvs.h"
#include "qvshare/qvshare_ref.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tif {

using th::Bytes;

constexpr int kItems = 16;                      // numbers 1..16, each stamped with a second of its own
constexpr uint32_t kMinuteSeconds = 1710506700; // 15.03.2024 12:45:00 GMT: item i at second i

enum Where { kValueEntry, kTrace, kConversion, kStampText };
struct Case {
    const char* name;
    bool analogs;
    Where where;
    int at; // the item whose host call faults; for the trace, the last item of the line that faults
};
// The first trace line holds items 1..10 of statuses, 1..9 of analogs (lines are traced from 400
// characters on); the other routines fault at item 12, which is never the last of its line.
inline const Case kCases[] = {
    {"StatusValueEntry", false, kValueEntry, 12}, {"StatusTrace", false, kTrace, 10},
    {"StatusConversion", false, kConversion, 12}, {"StatusStampText", false, kStampText, 12},
    {"AnalogValueEntry", true, kValueEntry, 12},  {"AnalogTrace", true, kTrace, 9},
    {"AnalogConversion", true, kConversion, 12},  {"AnalogStampText", true, kStampText, 12},
};

inline uint32_t secondsOf(int item) {
    return kMinuteSeconds + uint32_t(item);
}
inline uint16_t msOf(int item) {
    return uint16_t(5 * item);
}
inline float valueOf(int item) {
    return float(item) + 0.5f;
}

// The payload: items 1..kItems, statuses on (q 09), analogs valid (q 08), all stamped.
inline Bytes payload(bool analogs) {
    Bytes b;
    for (int i = 1; i <= kItems; ++i) {
        tf::putLe16(b, uint16_t(i));
        b.push_back(analogs ? 0x08 : 0x09);
        if (analogs) {
            uint32_t bits;
            const float v = valueOf(i);
            std::memcpy(&bits, &v, 4);
            tf::putLe32(b, bits);
        }
        tf::putLe16(b, uint16_t(i * 1000 + msOf(i)));
        b.insert(b.end(), {0x2D, 0x0C, 0x0F, 0x03, 0x18});
    }
    return b;
}

inline std::string fragment(bool analogs, int item) {
    char text[32] = "";
    sprint_uxtime(secondsOf(item), text);
    char out[128];
    if (analogs)
        std::snprintf(out, sizeof out, " (%d: %f Q08 TIME=%s.%03u)", item, double(valueOf(item)), text,
                      unsigned(msOf(item)));
    else
        std::snprintf(out, sizeof out, " (%d: 1 Q09 TIME=%s.%03u)", item, text, unsigned(msOf(item)));
    return out;
}

inline std::string header(bool analogs) {
    return analogs ? "• ANALOGs " : "• STATUSes";
}

// The lines the frame's items give, each with the number of its last item.
struct Line {
    std::string text;
    int last;
};
inline std::vector<Line> lines(bool analogs) {
    std::vector<Line> out;
    std::string text = header(analogs);
    for (int i = 1; i <= kItems; ++i) {
        text += fragment(analogs, i);
        if (text.size() >= 400 || i == kItems) {
            out.push_back({text, i});
            text = header(analogs);
        }
    }
    return out;
}

// What the host must hold after the frame: the items stored, those published, the item lines traced, and
// the guard that reports the fault.
struct Outcome {
    int storedTo;    // items 1..storedTo stored
    int publishedTo; // items 1..publishedTo published
    std::vector<std::string> traced;
    const char* guard;
};
inline Outcome expected(const Case& c) {
    Outcome o{};
    const std::vector<Line> all = lines(c.analogs);
    if (c.where == kTrace) {
        // The trace's own guard takes the fault: that line is lost, the rest of the frame goes on.
        o.storedTo = o.publishedTo = kItems;
        for (const Line& l : all)
            if (l.last != c.at) o.traced.push_back(l.text);
        o.guard = "ktTrace";
        return o;
    }
    o.storedTo = c.where == kConversion ? c.at - 1 : c.at;
    o.publishedTo = c.where == kStampText ? c.at : c.at - 1;
    // The fault ends the frame: the text gathered for the line is never traced.
    for (const Line& l : all)
        if (l.last < c.at) o.traced.push_back(l.text);
    o.guard = c.analogs ? "rqbRecvAnalogS" : "rqbGotPacket";
    return o;
}

// Host routines that fault at their n-th call from arming: the value entry and the trace in front of the
// host's own, the calendar routines through the reference library.
inline std::atomic<int> callsLeft{0};
inline DftPutValueFn realPut = nullptr;
inline DftTraceFn realTrace = nullptr;
inline bool faultNow() {
    return callsLeft.fetch_sub(1) == 1;
}
inline int HOST_DFT_CC putFaultingAt(const ValueRecord* v, const ValueTime* t, uint16_t s, RqbSubscriber* c) {
    if (faultNow()) return tf::fault();
    return realPut(v, t, s, c);
}
inline int HOST_DFT_CC traceFaultingAt(const int32_t* addr, int direction, const char* text, const char* type,
                                       const uint8_t* frame, uint32_t length) {
    if (faultNow()) return tf::fault();
    return realTrace(addr, direction, text, type, frame, length);
}

// Numbers 1..kItems, as the host configures them under a device's base.
inline std::vector<uint16_t> allNumbers() {
    std::vector<uint16_t> all;
    for (int i = 1; i <= kItems; ++i)
        all.push_back(uint16_t(i));
    return all;
}

// The entry of the host's table at the 32-bit layout's offset.
inline void* entryOf(th::Host& host, uint32_t offset) {
    void* function;
    std::memcpy(&function, static_cast<uint8_t*>(host.table()) + hostDftEntryPos(offset), sizeof function);
    return function;
}

// Makes the case's routine fault at its call; heal() puts the host back.
class Breaker {
  public:
    Breaker(th::Host& host, const Case& c) : host_(host) {
        put_ = entryOf(host, HOST_DFT_PUT_VALUE);
        trace_ = entryOf(host, HOST_DFT_TRACE);
        realPut = reinterpret_cast<DftPutValueFn>(put_);
        realTrace = reinterpret_cast<DftTraceFn>(trace_);
        switch (c.where) {
        case kValueEntry:
            callsLeft = c.at;
            host.setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&putFaultingAt));
            break;
        case kTrace:
            callsLeft = 2; // the frame's own trace first, then the first line of items
            host.setEntry(HOST_DFT_TRACE, reinterpret_cast<void*>(&traceFaultingAt));
            break;
        case kConversion:
            qvsRefFaultCalendar(c.at, 0);
            break;
        case kStampText:
            qvsRefFaultCalendar(0, c.at);
            break;
        }
    }
    ~Breaker() { heal(); }
    void heal() {
        qvsRefFaultCalendar(0, 0);
        host_.setEntry(HOST_DFT_PUT_VALUE, put_);
        host_.setEntry(HOST_DFT_TRACE, trace_);
    }

  private:
    th::Host& host_;
    void* put_;
    void* trace_;
};

// The seconds each object's row shows (0: none stored), from the rows of the node at `path`.
inline std::vector<uint32_t> rowTimes(th::Port& port, const th::Path& path) {
    port.clearSends();
    EXPECT_EQ(port.fill(path), 0);
    std::vector<uint32_t> times(kItems + 1, 0);
    for (const th::Bytes& r : port.userData()) {
        if (r.size() < 8) continue;
        const unsigned number = r[2] | r[3] << 8;
        if (number <= unsigned(kItems)) times[number] = r[4] | r[5] << 8 | r[6] << 16 | uint32_t(r[7]) << 24;
    }
    return times;
}

// The item lines among the host's traces.
inline std::vector<std::string> itemLines(th::Host& host, bool analogs) {
    std::vector<std::string> lines;
    for (const std::string& t : tc::traceTexts(host))
        if (t.rfind(header(analogs), 0) == 0) lines.push_back(t);
    return lines;
}

// What the host holds after the frame, against `want`: the rows, the records published, the item lines
// and the one report.
inline void expectOutcome(th::Host& host, const Case& c, const Outcome& want,
                          const std::vector<uint32_t>& times) {
    for (int i = 1; i <= kItems; ++i)
        EXPECT_EQ(times[i], i <= want.storedTo ? secondsOf(i) : 0u) << "row of item " << i;
    std::vector<int> published;
    for (const th::ValueRec& v : host.values()) {
        const int number = v.value.tmaC; // copies: the records are packed
        const uint32_t time = v.time.time;
        const unsigned kind = v.value.kind;
        published.push_back(number);
        EXPECT_EQ(kind & 0xF0u, unsigned(c.analogs ? HOST_KIND_FLOAT : HOST_KIND_STATUS));
        EXPECT_TRUE(v.hasTime);
        EXPECT_EQ(time, secondsOf(number));
    }
    std::vector<int> first;
    for (int i = 1; i <= want.publishedTo; ++i)
        first.push_back(i);
    EXPECT_EQ(published, first);
    EXPECT_EQ(itemLines(host, c.analogs), want.traced);
    const std::string errors = host.errors();
    EXPECT_EQ(tc::countReports(errors, want.guard), 1u) << errors;
    EXPECT_EQ(errors.find("EXCEPTION"), errors.rfind("EXCEPTION")) << errors;
}

// After the mended host has the same frame again: every item published and traced, nothing reported.
inline void expectWhole(th::Host& host, const Case& c) {
    EXPECT_EQ(host.values().size(), size_t(kItems));
    std::vector<std::string> whole;
    for (const Line& l : lines(c.analogs))
        whole.push_back(l.text);
    EXPECT_EQ(itemLines(host, c.analogs), whole);
    EXPECT_EQ(host.errors(), "");
}

} // namespace tif
