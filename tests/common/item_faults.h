// A STATUSes or ANALOGs frame whose k-th item meets a host routine that faults (its value entry, the trace,
// a stamp's conversion or its text), and what the host must have after it: the items before k stored,
// published and traced, item k as far as it got, none after it. Shared by the tests of the linked driver
// and of rqbdrv.dll, which build the same frames and read the same host records.
#pragma once

#include "common/faulting_entries.h"
#include "common/rqbus_frames.h"
#include "host/abi.h"
#include "host/qvs.h"
#include "qvshare/qvshare_ref.h"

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

} // namespace tif
