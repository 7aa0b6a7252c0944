/*
 * Turns a packet, the PC clock around it and the driver's messages into one record, which is shown
 * and added to running totals. receiving() opens the record when timePacket() knows the packet,
 * trace() gathers messages while it is open, and received() closes it with a decision, the amount
 * moved, a hold-off and a likely cause. They share a single open record under the mutex, so they
 * must come in that order, and one packet's calls must end before the next begin.
 */
#include "timeview.h"

#include "lang.h"
#include "output.h"

#include <cmath>
#include <cstdlib>

namespace tmhost {

namespace {

// Lowest byte first; the caller checks that four bytes lie at `at`. The casts precede the shifts
// so that a high top byte does not shift into the sign of an int.
uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

bool has(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

// The SYSTIME messages of the driver, in both of its languages.
ClockDecision decisionOf(const std::string& text) {
    // The first match wins. The text must be in UTF-8 by now, since the Russian literals are
    // compared byte for byte.
    if (has(text, "First packet received") || has(text, "Первый принятый пакет"))
        return ClockDecision::FirstPacket;
    if (has(text, "timestamps not stable") || has(text, "Задержка пакета")) return ClockDecision::Unstable;
    if (has(text, "Time difference less than") || has(text, "Различие времени"))
        return ClockDecision::WithinTolerance;
    // The first letter is left out so that "Correction" and "correction" both match.
    if (has(text, "orrection value is too big") || has(text, "Величина коррекции"))
        return ClockDecision::TooBig;
    if (has(text, "Time correction made") || has(text, "Произведена коррекция"))
        return ClockDecision::Corrected;
    if (has(text, "Cannot correct time") || has(text, "Cannot get system time") ||
        has(text, "Ошибка коррекции") || has(text, "Ошибка получения"))
        return ClockDecision::Failed;
    return ClockDecision::NotTaken;
}

// The amount a correction message names: "(2497 ms)", "(2497 мс)"; false for none.
bool namedAmount(const std::string& text, int64_t* ms) {
    // Takes the last bracket, so earlier ones in the message do not matter. strtoll stops at the
    // unit, so either language works; with no digits after the bracket `*ms` stays as it was.
    const size_t open = text.rfind('(');
    if (open == std::string::npos) return false;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str() + open + 1, &end, 10);
    if (end == text.c_str() + open + 1) return false;
    *ms = v;
    return true;
}

std::string signedMs(int64_t ms) {
    return trf("%s%lld ms", ms > 0 ? "+" : "", (long long)ms);
}

} // namespace

const char* decisionName(ClockDecision d) {
    switch (d) {
    case ClockDecision::FirstPacket:
        return "first-packet";
    case ClockDecision::Unstable:
        return "unstable";
    case ClockDecision::WithinTolerance:
        return "within-tolerance";
    case ClockDecision::TooBig:
        return "too-big";
    case ClockDecision::Corrected:
        return "corrected";
    case ClockDecision::Failed:
        return "failed";
    case ClockDecision::NotTaken:
        break;
    }
    return "not-taken";
}

// The outputs are written only on true. The two kinds exclude each other whatever the order of the
// tests: one needs 0x01 at byte 0 or 0x18 at byte 7, the other 0xFA and 4 there.
bool timePacket(const Bytes& b, std::string* device, int64_t* deviceMs) {
    static const uint8_t kSig[4] = {0x01, 0x18, 0x80, 0x01};
    auto korvenAt = [&](size_t at) {
        return b.size() >= at + 11 && b[at] == kSig[0] && b[at + 1] == kSig[1] && b[at + 2] == kSig[2] &&
               b[at + 3] == kSig[3];
    };
    // KORVEN-IP-T: bare, or behind the unit header; milliseconds past 999 count modulo 1000.
    for (size_t at : {size_t(0), size_t(6)}) {
        if (!korvenAt(at) || (at == 6 && b.size() < 17)) continue;
        *device = "KORVEN-IP-T";
        *deviceMs = int64_t(le32(b, at + 5)) * 1000 + le16(b, at + 9) % 1000;
        return true;
    }
    // RQ-BUS: a frame of type 4, its seconds and (with six payload bytes) milliseconds.
    if (b.size() >= 17 && b[0] == 0xFA && b[1] == 0xCE && b[2] != 0x08 && b[2] != 0xCC && b[7] == 4) {
        *device = "RQ-BUS";
        // A frame of 17 or 18 bytes counts as whole seconds. With 19 or more, seconds 100 and
        // milliseconds 250 give 100250.
        uint16_t ms = b.size() >= 19 ? le16(b, 13) : 0;
        *deviceMs = int64_t(le32(b, 9)) * 1000 + ms;
        return true;
    }
    return false;
}

std::string likelyCause(int64_t offsetMs) {
    return likelyCauseSaid(offsetMs).english;
}

// Tests the size of the offset from the largest distance down; the sign only picks the wording. An
// empty result means that nothing fits.
Said likelyCauseSaid(int64_t offsetMs) {
    const int64_t a = std::llabs(offsetMs);
    if (a < 1000) return {};
    const bool ahead = offsetMs > 0;
    const int64_t weeks1024 = 1024LL * 7 * 86400 * 1000;
    if (std::llabs(a - weeks1024) <= 60000)
        return trBoth(ahead ? "1024 weeks, PC ahead: GPS week rollover"
                            : "1024 weeks, PC behind: GPS week rollover");
    // Rounds to the nearest hour, then checks the distance from it: 3601500 ms gives 1 h with 1500
    // ms over and fits, while 1800000 ms also gives 1 h but misses by half an hour.
    const int64_t hours = (a + 1800000) / 3600000;
    if (hours >= 1 && hours <= 26 && std::llabs(a - hours * 3600000) <= 2000)
        return trBoth(ahead ? "%d h, PC ahead: time zone or daylight saving set wrong"
                            : "%d h, PC behind: time zone or daylight saving set wrong",
                      int(hours));
    // 18030 ms rounds to 18 s and is 30 ms off, so it fits; 18300 ms is 300 ms off and gets no
    // cause.
    const int64_t seconds = (a + 500) / 1000;
    if (std::llabs(a - seconds * 1000) <= 50) {
        if (seconds == 1)
            return trBoth(ahead ? "1 s, PC ahead: a leap second" : "1 s, PC behind: a leap second");
        if (seconds <= 20)
            return trBoth(ahead ? "%d s, PC ahead: GPS-UTC leap seconds"
                                : "%d s, PC behind: GPS-UTC leap seconds",
                          int(seconds));
    }
    return {};
}

void TimeView::ports(const std::vector<PortConfig>&, const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_ = names;
}

void TimeView::receiving(size_t port, const Bytes& packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the packet is looked at, so that received() finds nothing to finish after a
    // packet without a time.
    pending_ = false;
    TimeEntry e;
    if (!timePacket(packet, &e.device, &e.deviceMs)) return;
    e.port = port < names_.size() ? names_[port] : std::to_string(port);
    e.pcMs = pcClockMs();
    e.runMs = runClockMs();
    e.offsetMs = e.pcMs - e.deviceMs;
    // Read before the driver handles the packet; received() sees a setting of the clock as a
    // change of this count.
    setCalls_ = pcClockSetCalls();
    current_ = e;
    texts_.clear();
    pending_ = true;
}

void TimeView::trace(const th::TraceRec& trace) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The search can come before the conversion because SYSTIME is ASCII, the same bytes in both
    // encodings; decisionOf() needs UTF-8.
    if (pending_ && trace.text.find("SYSTIME") != std::string::npos)
        texts_.push_back(cp1251ToUtf8(trace.text));
}

void TimeView::received(size_t) {
    TimeEntry e;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pending_) return;
        pending_ = false;
        e = current_;
        const int64_t after = pcClockMs();
        const bool set = pcClockSetCalls() != setCalls_;
        // The decision is the driver's own: its message, or a setting of the PC clock it made while it
        // took the packet (seen where the bench host keeps the clock); never one inferred from offsets.
        bool named = false;
        for (const std::string& text : texts_) {
            // The first message that names a decision settles it; later ones are not read.
            if (e.decision != ClockDecision::NotTaken) break;
            e.decision = decisionOf(text);
            if (e.decision == ClockDecision::Corrected) named = namedAmount(text, &e.movedMs);
        }
        // A setting seen on the clock makes up for a missing message, but does not overrule
        // another decision such as Failed.
        if (set && (e.decision == ClockDecision::NotTaken || e.decision == ClockDecision::Corrected)) {
            e.decision = ClockDecision::Corrected;
            // The message names the step by its low 32 bits, exactly; the clock's own step, read around
            // the packet, also holds the time that passed meanwhile.
            const int64_t stepped = after - e.pcMs, wrap = int64_t(1) << 32;
            // Adds back the whole multiples of 2^32 ms that the message lost. A step of 5000000000
            // is named 705032704; with 5000000012 measured, the difference rounds to one multiple
            // and gives 5000000000. With 2497 named and 2500 measured it rounds to none, and 2497
            // stays.
            e.movedMs =
                named ? e.movedMs + std::llround(double(stepped - e.movedMs) / double(wrap)) * wrap : stepped;
        }
        // The key joins both names, so two kinds of device on one port have separate totals and
        // guards.
        Device& d = devices_[e.port + " " + e.device];
        d.port = e.port;
        d.device = e.device;
        // The driver's step guard: a step of a second or more is recorded when it is let through, and
        // holds the next one off for kStepGuardMs by the PC clock of before the step.
        if (d.guardMs && e.pcMs - d.guardMs < kStepGuardMs) e.holdOffMs = d.guardMs + kStepGuardMs - e.pcMs;
        // Must follow the hold-off test above, which needs the guard of an earlier packet: with
        // that at 1000000 and the PC at 1040000, 260000 ms are left. A failed attempt arms the
        // guard like a correction, and the size tested is the offset, not the amount moved.
        if ((e.decision == ClockDecision::Corrected || e.decision == ClockDecision::Failed) &&
            std::llabs(e.offsetMs) >= 1000) {
            d.guardMs = e.pcMs;
            e.holdOffMs = kStepGuardMs;
        }
        const Said cause = likelyCauseSaid(e.offsetMs);
        e.cause = cause.english;
        e.causeShown = cause.shown;
        ++d.packets;
        ++d.decisions[int(e.decision)];
        d.lastOffsetMs = e.offsetMs;
        // Compared by size but kept with its sign; of two equal sizes the earlier stays.
        if (std::llabs(e.offsetMs) > std::llabs(d.largestOffsetMs)) d.largestOffsetMs = e.offsetMs;
        d.movedMs += e.movedMs;
        // Dropping the oldest 10000 at once means the vector is shifted down once in 10000
        // packets, not for each one.
        if (entries_.size() >= kMaxEntries)
            entries_.erase(entries_.begin(), entries_.begin() + kMaxEntries / 10);
        entries_.push_back(e);
    }
    // Runs on a copy with the mutex released, so the callback may call devices() or entries()
    // without blocking itself.
    if (show_) show_(e);
}

void TimeView::summary() {
    // No lock is held here, because devices() takes it and one thread cannot lock a std::mutex
    // twice.
    showTimeSummary(*this);
}

std::vector<TimeView::Device> TimeView::devices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Device> out;
    for (const auto& [key, d] : devices_)
        out.push_back(d);
    return out;
}

std::vector<TimeEntry> TimeView::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

// The line for people is translated; the event's decision and cause fields stay in English,
// whatever the language.
void showTimeEntry(const TimeEntry& e) {
    std::string line = trf("%s %s  device %s  pc %s  offset %s  %s", e.port.c_str(), e.device.c_str(),
                           dateText(e.deviceMs).c_str(), dateText(e.pcMs).c_str(),
                           signedMs(e.offsetMs).c_str(), tr(decisionName(e.decision)));
    if (e.decision == ClockDecision::Corrected) line += trf(" (clock moved %s)", signedMs(e.movedMs).c_str());
    if (e.holdOffMs) line += trf("  hold-off %lld ms", (long long)e.holdOffMs);
    if (!e.cause.empty()) line += trf("  likely: %s", e.causeShown.c_str());
    Output::get().event("time", line,
                        {{"device", e.device},
                         {"deviceTime", dateText(e.deviceMs)},
                         {"pcTime", dateText(e.pcMs)},
                         {"offsetMs", std::to_string(e.offsetMs), true},
                         {"decision", decisionName(e.decision)},
                         {"movedMs", std::to_string(e.movedMs), true},
                         {"holdOffMs", std::to_string(e.holdOffMs), true},
                         {"cause", e.cause}},
                        e.port);
}

void showTimeSummary(const TimeView& view) {
    for (const TimeView::Device& d : view.devices()) {
        std::string counts;
        std::vector<Output::Field> fields{{"device", d.device},
                                          {"packets", std::to_string(d.packets), true},
                                          {"lastOffsetMs", std::to_string(d.lastOffsetMs), true},
                                          {"largestOffsetMs", std::to_string(d.largestOffsetMs), true},
                                          {"movedMs", std::to_string(d.movedMs), true}};
        // Zero counts go into the fields, so the set is the same for every device, but stay out of
        // the text, which reads like "corrected 2, not-taken 5".
        for (int i = 0; i < kClockDecisions; ++i) {
            fields.push_back({decisionName(ClockDecision(i)), std::to_string(d.decisions[i]), true});
            if (d.decisions[i])
                counts += std::string(counts.empty() ? "" : ", ") + tr(decisionName(ClockDecision(i))) + " " +
                          std::to_string(d.decisions[i]);
        }
        Output::get().event(
            "time-summary",
            trf("%s %s: %u time packets (%s), last offset %s, largest %s, clock moved %s in all",
                d.port.c_str(), d.device.c_str(), unsigned(d.packets), counts.c_str(),
                signedMs(d.lastOffsetMs).c_str(), signedMs(d.largestOffsetMs).c_str(),
                signedMs(d.movedMs).c_str()),
            fields, d.port);
    }
}

} // namespace tmhost
