// STATUSes and ANALOGs items: decoding, storing, publishing and their trace lines.
#include "rqb_fixture.h"

#include "common/host_view.h"
#include "host/qvs.h"
#ifndef _WIN32
#include "platform/posix/emu.h"
#endif

#include <cstring>

namespace rqbt {
namespace {

// Stamp of 15.03.2024 12:45:<second>.<ms>.
Bytes stamp(unsigned msInMinute = 10000, uint8_t minuteByte = 0x2D) {
    // Milliseconds within the minute come first, low byte first: 10000 is 0x2710, sent as 10 27,
    // and means second 10. Then follow minute 45 (0x2D), hour 12, day 15, month 3 and year 24. The
    // minute byte is a parameter because its two high bits carry flags.
    return {(uint8_t)msInMinute, (uint8_t)(msInMinute >> 8), minuteByte, 0x0C, 0x0F, 0x03, 0x18};
}
constexpr uint32_t kStampSeconds = 1710506710; // 15.03.2024 12:45:10 GMT

std::string hostTime(uint32_t seconds) {
    char text[64] = "";
    // The host's own formatter makes the expected text, so the checks do not depend on its date
    // format or time zone.
    sprint_uxtime(seconds, text);
    return text;
}

Bytes floatBytes(float value) {
    uint32_t bits;
    // Copies the float's bit pattern without breaking the aliasing rules; putLe32 then fixes the
    // byte order whatever the machine's own is.
    std::memcpy(&bits, &value, 4);
    Bytes b;
    putLe32(b, bits);
    return b;
}

// Reads a word at a small address, which no process maps: a fault inside the host's value entry.
int HOST_DFT_CC faultingPutValue(const ValueRecord*, const ValueTime*, uint16_t, RqbSubscriber*) {
    // Volatile on the address and on the read keeps the compiler from folding or dropping an
    // access whose result has no meaning.
    volatile uintptr_t address = 0x34;
    return *reinterpret_cast<volatile int*>(address);
}

// An entry as the status or analog node's row shows it.
struct Row {
    // False when no row was found. An object that is listed but has had no value yet shows time 0,
    // which has() relies on.
    bool listed = false;
    uint32_t time = 0, value = 0;
    uint16_t c = 0; // the address's last part, set for an object the host configured
    std::string q;  // "q=.."
};

class ItemsTest : public RqbTest {
  protected:
    RqbData* dev = nullptr;
    // Stays null unless a base address and at least one object are configured, because the host
    // gets no subscription otherwise.
    RqbSubscriber* mainRecord = nullptr; // as the host learns it from the values' subscription
    // Packet number of the next frame from statuses() or analogs(); it wraps from 255 to 0 like
    // the one-byte field it fills.
    uint8_t n = 0;

    // The host's configured objects under the base (under 0:0 without one), which the device marks when it
    // renews its subscriptions on link-up.
    void configured(const char* baseTma, const std::vector<uint16_t>& statusObjects = {},
                    const std::vector<uint16_t>& analogObjects = {}) {
        // The properties, the host's objects and the link state are all in place before the device
        // is attached and the port started, so that the worker finds them on its first link check.
        if (baseTma) node->prop("qrbBaseTma", baseTma);
        node->prop("rqbTcorCorrTime", "-");
        configureObjects(baseTma != nullptr, statusObjects, analogObjects);
        port->setLinkState(1);
        dev = attachData();
        ASSERT_EQ(port->start(), 0);
        renewed(baseTma != nullptr, statusObjects, analogObjects);
    }
    void configureObjects(bool base, const std::vector<uint16_t>& statusObjects,
                          const std::vector<uint16_t>& analogObjects) {
        host.configureObjects(HOST_CLASS_STATUS, base ? 3 : 0, base ? 7 : 0, statusObjects);
        host.configureObjects(HOST_CLASS_ANALOG, base ? 3 : 0, base ? 7 : 0, analogObjects);
    }
    // The renewal is through once the nodes show the objects marked and the host has their subscription.
    void renewed(bool base, const std::vector<uint16_t>& statusObjects,
                 const std::vector<uint16_t>& analogObjects) {
        // An object counts as marked once its row is listed and, under a base address, shows its
        // own number as the last address part. Without a base the address stays 0, so being listed
        // has to do.
        auto marked = [&](uint16_t cls, const std::vector<uint16_t>& numbers) {
            for (uint16_t number : numbers) {
                const Row r = row(cls, number);
                if (!r.listed || (base && r.c != number)) return false;
            }
            return true;
        };
        // Without a base address or without objects no subscription will come, and waiting for one
        // would end in a timeout.
        const bool subscribed = base && !(statusObjects.empty() && analogObjects.empty());
        // The renewal runs on the worker's thread, so its result is polled for. When the wait
        // fails, ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(tc::eventually([&] {
            return marked(HOST_CLASS_STATUS, statusObjects) && marked(HOST_CLASS_ANALOG, analogObjects) &&
                   (!subscribed || !host.subscriptions().empty());
        }));
        // Read before the records are cleared below. Published values carry the same pointer as
        // their context, which StatusStateTable checks.
        if (subscribed)
            mainRecord = static_cast<RqbSubscriber*>(host.subscriptions()[0].entries[0].subscriber);
        host.clearRecords();
    }
    // Sender 1, type 2, cause 20. A status item is the object number, low byte first, and a
    // quality byte that also holds the state.
    void statuses(const Bytes& payload) { port->recv(frame(1, n++, 2, 20, payload)); }
    // Type 1, cause 3. An analog item is the number, the quality byte and four bytes of float.
    void analogs(const Bytes& payload) { port->recv(frame(1, n++, 1, 3, payload)); }
    Row row(uint16_t cls, uint16_t number) {
        const bool status = cls == HOST_CLASS_STATUS;
        // A row begins with binary fields that end with the value at offset 16: one byte for a
        // status makes 17, four for an analog make 20. Text follows after one more byte.
        const size_t len = status ? 17 : 20;
        for (const Bytes& r : rowsAt(childPath(status ? 1 : 2))) {
            // The length is tested first, so a row too short for the number, the value or the
            // quality text is skipped before anything is read from it.
            if (r.size() < len + 5 || le16(r, 2) != number) continue;
            Row out;
            out.listed = true;
            out.time = le32(r, 4);
            out.c = le16(r, 14);
            out.value = status ? r[16] : le32(r, 16);
            // Four characters after the separating byte, such as "q=C4": offsets 18 to 21 for a
            // status, 21 to 24 for an analog.
            out.q.assign(r.begin() + len + 1, r.begin() + len + 5);
            return out;
        }
        return {};
    }
    Row read(uint16_t cls, uint16_t number) {
        const Row r = row(cls, number);
        EXPECT_TRUE(r.listed) << number;
        return r;
    }
    // Configured objects are listed before any value arrives, so the time and not the listing
    // tells whether a value was stored.
    bool has(uint16_t cls, uint16_t number) { return row(cls, number).time != 0; }
    // The milliseconds kept with a value the host is not handed: neither its rows nor its values show them.
    uint16_t stampMs(uint16_t cls, uint16_t number) {
        RqbValue v{};
        EXPECT_TRUE(rqbReadValue(dev, cls, number, &v)) << number;
        return v.ms;
    }
};

TEST_F(ItemsTest, StatusItemsAndTheirTrace) {
    configured("3:7");
    statuses({7, 0, 1});
    host.clearRecords();
    // Items of three bytes: 5 with quality 01, 6 with 06 and 7 with C4. The number 0 then ends the
    // list, although three more bytes follow.
    statuses({5, 0, 1, 6, 0, 6, 7, 0, 0xC4, 0, 0, 8, 0, 1});
    auto traces = tracesAt(childPath(1));
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].text, "• STATUSes (5: 1 Q01) (6: 1 Q06) (7: B! QC4)");
    EXPECT_EQ(traces[0].direction, 3);
    EXPECT_TRUE(traces[0].frame.empty());
    EXPECT_EQ(read(HOST_CLASS_STATUS, 5).value, 1u);
    EXPECT_EQ(read(HOST_CLASS_STATUS, 6).value, 1u);
    const Row v7 = read(HOST_CLASS_STATUS, 7);
    EXPECT_EQ(v7.value, 1u); // kept from before
    EXPECT_EQ(v7.q, "q=C4");
    EXPECT_FALSE(has(HOST_CLASS_STATUS, 8)); // after the terminating 0
    EXPECT_TRUE(host.values().empty());      // nothing configured in the host
}

TEST_F(ItemsTest, StatusStateTable) {
    configured("3:7", {101, 102, 103, 104, 105, 106, 107, 108});
    struct Case {
        uint8_t q;
        const char* shown;
        uint32_t stored; // 9: unchanged
        uint8_t published;
        uint16_t stateCode;
    };
    // Bit 0x04 selects a two-bit state: 04 and 07 are undecided, shown as B! and M!, while 05 is
    // off and 06 is on. Without that bit the lowest bit alone decides, so 02 is off and 03 is on.
    // An undecided state keeps the stored value but is published as 0xFF with its own state code.
    const Case cases[] = {{0x00, "0", 0, 0, 0}, {0x01, "1", 1, 1, 0}, {0x04, "B!", 9, 0xFF, 0x8001},
                          {0x05, "0", 0, 0, 0}, {0x06, "1", 1, 1, 0}, {0x07, "M!", 9, 0xFF, 0x8002},
                          {0x03, "1", 1, 1, 0}, {0x02, "0", 0, 0, 0}};
    uint16_t number = 100;
    for (const Case& c : cases) {
        ++number;
        // Preset the other value than the one stored (or than the state's own bit), to see whether it stays.
        const uint8_t preset = uint8_t((c.stored == 9 ? c.q & 1 : c.stored) ^ 1);
        statuses({(uint8_t)number, 0, preset});
        host.clearRecords();
        statuses({(uint8_t)number, 0, c.q});
        EXPECT_EQ(read(HOST_CLASS_STATUS, number).value, c.stored == 9 ? preset : c.stored) << (int)c.q;
        char expected[64];
        snprintf(expected, sizeof expected, "• STATUSes (%u: %s Q%02X)", number, c.shown, c.q);
        EXPECT_EQ(traceTexts(childPath(1)), std::vector<std::string>{expected});
        auto values = host.values();
        // The preset was published as well, but its record was cleared, so the one value left
        // belongs to the case itself.
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].value.value[0], c.published);
        EXPECT_EQ(values[0].stateCode, c.stateCode);
        EXPECT_EQ(values[0].value.kind, 16);
        EXPECT_EQ(values[0].value.bits, 1);
        // The unary plus hands the macro a copy promoted to int instead of a reference to the
        // record's member.
        EXPECT_EQ(+values[0].value.tmaA, 3);
        EXPECT_EQ(+values[0].value.tmaB, 7);
        EXPECT_EQ(+values[0].value.tmaC, number);
        EXPECT_EQ(values[0].context, mainRecord);
    }
}

TEST_F(ItemsTest, QualityDecidesHowValuesArePublished) {
    configured("3:7", {20}, {21});
    struct Case {
        uint8_t q;
        uint8_t kind, quality;
        bool hasTime;
        uint16_t timeFlags;
    };
    // The lowest bit is set throughout so that the status is on. 0x10 alone changes nothing, 0x10
    // with 0x20 gives quality 8, and 0x40 and 0x80 each give quality 1. With 0x80 a time record
    // goes along too, carrying flag 4 and no time.
    const Case cases[] = {{0x01, 16, 0, false, 0},
                          {0x31, 17, 8, false, 0},
                          {0x11, 16, 0, false, 0},
                          {0x41, 17, 1, false, 0},
                          {0x81, 17, 1, true, 4}};
    for (const Case& c : cases) {
        host.clearRecords();
        statuses({20, 0, c.q});
        analogs(cat({{21, 0, c.q}, floatBytes(1.0f)}));
        // The status frame was received first, so its value is at index 0 and the analog's at 1.
        auto values = host.values();
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[0].value.kind, c.kind) << (int)c.q;
        EXPECT_EQ(values[0].value.quality, c.quality) << (int)c.q;
        EXPECT_EQ(values[0].hasTime, c.hasTime);
        // The analog kinds lie 176 above the status ones: 192 for a good value and 193 for a
        // doubtful one.
        EXPECT_EQ(values[1].value.kind, c.kind + 176) << (int)c.q;
        EXPECT_EQ(values[1].value.quality, c.quality);
        EXPECT_EQ(values[1].value.bits, 32);
        EXPECT_EQ(Bytes(values[1].value.value, values[1].value.value + 4), floatBytes(1.0f));
        EXPECT_EQ(+values[1].value.tmaC, 21);
        if (c.hasTime) {
            EXPECT_EQ(+values[1].time.flags, c.timeFlags);
            EXPECT_EQ(+values[1].time.time, 0u); // the receive time is never published
        }
    }
}

TEST_F(ItemsTest, PublishedOnlyWhenMarkedAndBaseSet) {
    configured("3:7");
    statuses({30, 0, 1});
    analogs(cat({{31, 0, 0}, floatBytes(2.5f)}));
    EXPECT_TRUE(host.values().empty());
    // Storing does not depend on publishing: both values are in the device's table although the
    // host was handed nothing.
    EXPECT_TRUE(has(HOST_CLASS_STATUS, 30));
    EXPECT_TRUE(has(HOST_CLASS_ANALOG, 31));
    // The host configures them; the next link-up value renews and marks them.
    configureObjects(true, {30}, {31});
    port->setLinkState(2);
#ifndef _WIN32
    // The link is asked for its state every 2000 ms, and on this platform the tick is emulated, so
    // it is moved past that interval by hand. Without the step the renewal would have to wait.
    emuAdvanceTick(2001);
#endif
    renewed(true, {30}, {31});
    statuses({30, 0, 1});
    analogs(cat({{31, 0, 0}, floatBytes(2.5f)}));
    EXPECT_EQ(host.values().size(), 2u);
    // Statuses and analogs share one address space under the base.
    EXPECT_EQ(+host.values()[0].value.tmaC, 30);
    EXPECT_EQ(+host.values()[1].value.tmaC, 31);
}

TEST_F(ItemsTest, NoBaseAddressPublishesNothing) {
    configured(nullptr, {}, {9});
    analogs(cat({{9, 0, 0}, floatBytes(1.5f)}));
    EXPECT_TRUE(host.values().empty());
    EXPECT_EQ(traceTexts(childPath(2)), std::vector<std::string>{"• ANALOGs  (9: 1.500000 Q00)"});
    const Row v = read(HOST_CLASS_ANALOG, 9);
    // The row holds the raw float bits: 1.5 is 0x3FC00000.
    EXPECT_EQ(v.value, 0x3FC00000u);
    EXPECT_EQ(v.q, "q=00");
    EXPECT_EQ(v.c, 0); // no address without a base
    EXPECT_EQ(stampMs(HOST_CLASS_ANALOG, 9), 0);
}

TEST_F(ItemsTest, StampedItems) {
    configured("3:7", {5}, {6});
    const std::string when = hostTime(kStampSeconds);
    // Quality 0x08 announces a stamp of seven bytes after the item. Minute byte 0xAD is 45 with
    // bit 0x80, traced as iv, and 0x6D is 45 with bit 0x40, traced as r1. 10250 ms is second 10
    // and 250 ms. The flags alter the trace, yet the time still goes to the host.
    statuses(cat({{5, 0, 0x09}, stamp(10250, 0xAD)}));
    analogs(cat({{6, 0, 0x08}, floatBytes(-2.0f), stamp(10999, 0x6D)}));
    EXPECT_EQ(traceTexts(childPath(1)),
              std::vector<std::string>{"• STATUSes (5: 1 Q09 TIME(iv)=" + when + ".250)"});
    EXPECT_EQ(traceTexts(childPath(2)),
              std::vector<std::string>{"• ANALOGs  (6: -2.000000 Q08 TIME(r1)=" + when + ".999)"});
    EXPECT_EQ(read(HOST_CLASS_STATUS, 5).time, kStampSeconds);
    auto values = host.values();
    ASSERT_EQ(values.size(), 2u);
    ASSERT_TRUE(values[0].hasTime);
    EXPECT_EQ(+values[0].time.time, kStampSeconds);
    EXPECT_EQ(+values[0].time.ms, 250);
    ASSERT_TRUE(values[1].hasTime);
    EXPECT_EQ(+values[1].time.ms, 999);
}

TEST_F(ItemsTest, RejectedStampFallsBackToTheReceiveTime) {
    configured("3:7", {5});
    const uint32_t before = uxtime();
    // A minute ends at 59999 ms, so 60000 makes the stamp invalid. The state itself is still
    // taken, stored under a receive time that must lie between the two readings of the clock.
    statuses(cat({{5, 0, 0x09}, stamp(60000)}));
    const uint32_t after = uxtime();
    EXPECT_EQ(traceTexts(childPath(1)), std::vector<std::string>{"• STATUSes (5: 1 Q09 TIME=?)"});
    const Row v = read(HOST_CLASS_STATUS, 5);
    EXPECT_GE(v.time, before);
    EXPECT_LE(v.time, after);
    EXPECT_EQ(stampMs(HOST_CLASS_STATUS, 5), 0);
    auto values = host.values();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_FALSE(values[0].hasTime); // neither the stamp nor its milliseconds are handed on
}

TEST_F(ItemsTest, PayloadsEndingMidItem) {
    dev = attachData();
    statuses({});
    // Number 0 in the first item ends the list at once, so status 5 behind it is not reached and
    // no line is traced.
    statuses({0, 0, 1, 5, 0, 1});
    EXPECT_TRUE(tracesAt(childPath(1)).empty());
    EXPECT_FALSE(has(HOST_CLASS_STATUS, 5));

    statuses({5, 0, 1, 6, 0}); // two stray bytes
    EXPECT_EQ(traceTexts(childPath(1)), std::vector<std::string>{"• STATUSes (5: 1 Q01)"});
    EXPECT_FALSE(has(HOST_CLASS_STATUS, 6));

    // The second item announces a stamp that does not fit: the first is kept.
    analogs(cat({{1, 0, 0}, floatBytes(1.0f), {2, 0, 0x08}, floatBytes(2.0f), Bytes(3, 0)}));
    EXPECT_EQ(traceTexts(childPath(2)), std::vector<std::string>{"• ANALOGs  (1: 1.000000 Q00)"});
    EXPECT_TRUE(has(HOST_CLASS_ANALOG, 1));
    EXPECT_FALSE(has(HOST_CLASS_ANALOG, 2));
    // Six stamp bytes are one too few. No item is complete, so nothing is traced and the count
    // below stays at the one line from before.
    statuses(cat({{7, 0, 0x08}, Bytes(6, 0)}));
    EXPECT_FALSE(has(HOST_CLASS_STATUS, 7));
    EXPECT_EQ(tracesAt(childPath(1)).size(), 1u);
}

TEST_F(ItemsTest, LongFramesAreTracedInSeveralLines) {
    dev = attachData();
    Bytes payload;
    // Thirty items of ten bytes, each with its own second; their text is far longer than one trace
    // line holds.
    for (uint8_t i = 1; i <= 30; ++i)
        payload = cat({payload, {i, 0, 0x09}, stamp(1000u * i)});
    statuses(payload);
    auto texts = traceTexts(childPath(1));
    ASSERT_GE(texts.size(), 2u);
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string header = "• STATUSes";
        ASSERT_EQ(texts[i].compare(0, header.size(), header), 0) << texts[i];
        // A line is closed once it has reached 400 characters, so it can pass that mark by no more
        // than one item's text. The last line may be shorter.
        EXPECT_LT(texts[i].size(), 400u + 120u);
        if (i + 1 < texts.size()) {
            EXPECT_GE(texts[i].size(), 400u);
        }
        joined += texts[i].substr(header.size());
    }
    // Looks for each item in the joined text without the headers, so one lost or cut where a line
    // ends would be noticed.
    for (unsigned i = 1; i <= 30; ++i) {
        char fragment[32];
        snprintf(fragment, sizeof fragment, " (%u: 1 Q09 TIME=", i);
        EXPECT_NE(joined.find(fragment), std::string::npos) << i;
    }
    EXPECT_TRUE(has(HOST_CLASS_STATUS, 30));
}

TEST_F(ItemsTest, LargestAnalogFragmentsStayInsideTheLine) {
    dev = attachData();
    Bytes payload;
    // Each part of the text is as long as it gets: five-digit numbers, a float printed with 39
    // digits before the point, and minute byte 0xFB, which is 59 with both flag bits.
    for (uint16_t i = 65500; i < 65535; ++i)
        payload =
            cat({payload, {(uint8_t)i, (uint8_t)(i >> 8), 0xE8}, floatBytes(-3.4e38f), stamp(59999, 0xFB)});
    // The loop makes 35 items, 490 bytes, more than the 256 a frame may carry, so the payload is
    // cut at an item's end.
    payload.resize(252); // 18 items of 14 bytes
    analogs(payload);
    auto texts = traceTexts(childPath(2));
    ASSERT_GE(texts.size(), 2u);
    for (auto& t : texts)
        EXPECT_LT(t.size(), 512u);
}

TEST_F(ItemsTest, RussianHeaders) {
    dev = attachData();
    qvsIF_LANG = 0;
    statuses({5, 0, 1});
    // The stamp of 60000 ms is rejected on purpose: it gives the short "ВР=?" and keeps a
    // formatted date out of the expected text.
    analogs(cat({{6, 0, 0x08}, floatBytes(0.5f), stamp(60000)}));
    qvsIF_LANG = 1;
    EXPECT_EQ(traceTexts(childPath(1)), std::vector<std::string>{"• ТС (5: 1 Q01)"});
    EXPECT_EQ(traceTexts(childPath(2)), std::vector<std::string>{"• ТИТ (6: 0.500000 Q08 ВР=?)"});
}

TEST_F(ItemsTest, FaultsEndTheirOperation) {
    configured("3:7", {2}, {2});
    host.setEntry(HOST_DFT_PUT_VALUE, reinterpret_cast<void*>(&faultingPutValue));
    // Object 1 is not configured, so it is stored and gathered without a call to the host. Object
    // 2 is, and its publishing faults; it is found in the table afterwards because storing comes
    // before publishing.
    analogs(cat({{1, 0, 0}, floatBytes(1.0f), {2, 0, 0}, floatBytes(2.0f)}));
    // The analogs guard gives up without tracing what it gathered; the frame itself was taken.
    EXPECT_EQ(host.errors().rfind("RQ-BUS: EXCEPTION FILTER - rqbRecvAnalogS(): Exception C0000005 at ", 0),
              0u)
        << host.errors();
    EXPECT_TRUE(tracesAt(childPath(2)).empty());
    EXPECT_TRUE(tracesAt({(int32_t)kD, kA, kP}).empty());
    EXPECT_TRUE(has(HOST_CLASS_ANALOG, 2));

    // Statuses have no guard of their own: the reception's guard takes the fault.
    host.clearRecords();
    statuses({2, 0, 1});
    EXPECT_EQ(host.errors().rfind("RQ-BUS: EXCEPTION FILTER - rqbGotPacket(): Exception C0000005 at ", 0), 0u)
        << host.errors();
    // Here the fault ends the reception as a whole, so the port shows the frame as unknown, unlike
    // the analog frame above.
    EXPECT_EQ(traceTexts({(int32_t)kD, kA, kP}), std::vector<std::string>{"??? -"});
}

} // namespace
} // namespace rqbt
