// Recognition of the unit's messages through TMRecv: length limits, decoding, traces, publishing, headers.
#include "xalt_fixture.h"

#include <cstring>

namespace xt {
namespace {

// n must not exceed b.size(), because the end iterator is computed without a check.
Bytes prefix(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + long(n));
}

// One packet and whether the device should consume it; name identifies the failing row, since all
// rows run in a single test.
struct LengthCase {
    const char* name;
    Bytes packet;
    bool handled;
};

class XaltPackets : public XaltTest {};

// Nothing is declared on the node, so consumption here depends on the bytes alone. A status
// message is 5 leading bytes plus a 4-byte word, so 9 bare and 15 behind the 6-byte header. An
// analog message needs at least 7 bytes even when n is 0. n counts bytes, not values: it must be
// even and fit behind the 5 leading bytes, so n = 4 in an 8-byte packet is refused because 5 + 4 =
// 9.
TEST_F(XaltPackets, LengthLimitsDecideWhetherAPacketIsConsumed) {
    attach();
    const Bytes status = statusMsg(0x12345678);
    const Bytes headedStatus = cat(kUnit, status);
    // Six header bytes plus the 7-byte minimum give 13, so cutting off one byte below must turn
    // acceptance into refusal.
    const Bytes headedEmptyAnalog = cat(kUnit, {'H', 0, 5, 0x80, 0, 0, 0});
    const LengthCase cases[] = {
        {"six status bytes", prefix(status, 6), false},
        {"six analog bytes", {'H', 0, 5, 0x80, 0, 0}, false},
        {"bare status of 8 bytes", prefix(status, 8), false},
        {"bare status of 9 bytes", status, true},
        {"bare analog of 7 bytes, n = 0", {'H', 0, 5, 0x80, 0, 0, 0}, true},
        {"bare analog of 7 bytes, one value", {'H', 0, 5, 0x80, 2, 1, 0}, true},
        {"odd n", {'H', 0, 5, 0x80, 1, 1, 0, 0}, false},
        {"n larger than the message allows", {'H', 0, 5, 0x80, 4, 1, 0, 2}, false},
        {"n of 255 in a short message", {'H', 0, 5, 0x80, 255, 1, 0, 2, 0}, false},
        {"index byte without the analog marker", {'H', 0, 5, 0xC0, 0, 0, 0}, false},
        {"index byte 0x00", {'H', 0, 5, 0x00, 0, 0, 0}, false},
        {"headed status of 15 bytes", headedStatus, true},
        {"headed status of 14 bytes", prefix(headedStatus, 14), false},
        {"headed analog of 13 bytes, n = 0", headedEmptyAnalog, true},
        {"headed analog of 12 bytes", prefix(headedEmptyAnalog, 12), false},
        {"bare time while correction is off", timeMsg(1700000000, 250), false},
        {"headed time while correction is off", cat(kUnit, timeMsg(1700000000, 250)), false},
        {"an RQ-BUS frame", th::hex("FA CE 01 00 01 02 03 04 05 06 07 08"), false},
        {"empty", {}, false},
    };
    for (const LengthCase& c : cases) {
        EXPECT_EQ(handled(c.packet), c.handled) << c.name;
    }
}

TEST_F(XaltPackets, UnhandledPacketIsTracedByThePort) {
    attach();
    EXPECT_FALSE(handled(timeMsg(1700000000, 0)));
    EXPECT_EQ(traceTexts(), std::vector<std::string>{"??? -"});
}

// Whatever bytes arrive, nothing is read outside the packet (the sanitizers watch every read).
TEST_F(XaltPackets, ArbitraryBytesOfEveryLengthAreSafe) {
    // With entries declared, accepted packets also go through storing and publishing, not just
    // through the length checks.
    analog("0", "0", "1:1:1");
    status("0", "1:1:2");
    attach();
    // The second seed starts at index 60 with six values, so its full length also runs past the
    // last index, 63.
    const Bytes seeds[] = {cat(kUnit, statusMsg(1)), cat(kUnit, analogMsg(0, 60, {1, 2, 3, 4, 5, 6})),
                           cat(kUnit, timeMsg(1, 2)), analogMsg(0, 0, {1, 2, 3})};
    for (const Bytes& seed : seeds) {
        // Both ends are included: the empty packet and the complete message.
        for (size_t n = 0; n <= seed.size(); ++n) {
            // A fresh copy of just n bytes ends where its allocation ends, so reading even one
            // byte too far is reported. Passing a shorter length over the seed itself would hide
            // such a read.
            Bytes exact(seed.begin(), seed.begin() + long(n));
            port->recv(exact.data(), uint32_t(exact.size()));
        }
    }
    // The fixed start value makes every run produce the same packets, so a failure can be
    // repeated. The arithmetic is unsigned and wraps by definition.
    uint32_t x = 12345;
    for (int i = 0; i < 500; ++i) {
        Bytes packet(size_t(i % 40));
        for (uint8_t& b : packet) {
            x = x * 1103515245u + 12345u;
            // Bits 16 to 23 are used because the low bits of this kind of generator repeat after
            // very short periods.
            b = uint8_t(x >> 16);
        }
        // Mostly the unit's own first bytes, so the deeper tests get exercised.
        if (packet.size() > 6 && i % 3 == 0) std::memcpy(packet.data(), kUnit.data(), 6);
        if (packet.size() > 7 && i % 3 == 1) packet[6] = 'H';
        // Makes the packet start like a bare analog message. It runs last, so it may replace a
        // header byte copied above, as at i = 12.
        if (packet.size() > 2 && i % 5 == 2) packet[0] = 'H';
        port->recv(packet.data(), uint32_t(packet.size()));
    }
}

// One status word carries all 32 statuses, bit i for status i. Status 7 has an unusable object
// text and therefore must not appear among the published values.
TEST_F(XaltPackets, StatusMessageUpdatesAllStatusesAndPublishesConfiguredOnes) {
    status("0", "1:1:1");
    status("5", "1:1:6");
    status("31", "1:1:32");
    status("7", "bad");
    attach();
    // 0x80000021 sets bits 0, 5 and 31, the three statuses that have a valid object.
    const Bytes packet = statusMsg(0x80000021);
    ASSERT_TRUE(handled(packet));

    auto traces = host.traces();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].text, "STATUSes -");
    EXPECT_EQ(traces[0].frame, packet);
    EXPECT_EQ(traces[0].direction, 3);
    EXPECT_EQ(traces[0].addr, (th::Path{int32_t(kD), kA, kP, 0}));

    auto values = host.values();
    ASSERT_EQ(values.size(), 3u);
    // Values are expected in ascending status order, which the index loop below relies on.
    const uint32_t tmas[] = {tma(1, 1, 1), tma(1, 1, 6), tma(1, 1, 32)};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tmaOf(values[i].value), tmas[i]);
        EXPECT_EQ(values[i].value.kind, HOST_KIND_STATUS);
        EXPECT_EQ(values[i].value.quality, 0);
        EXPECT_EQ(values[i].value.bits, 1);
        EXPECT_EQ(values[i].value.value[0], 1);
        EXPECT_FALSE(values[i].hasTime);
        EXPECT_EQ(values[i].context, nullptr);
    }

    // Unchanged statuses are published again, the cleared ones as 0.
    ASSERT_TRUE(handled(statusMsg(0x00000020)));
    values = host.values();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].value.value[0], 0);
    EXPECT_EQ(values[1].value.value[0], 1);
    EXPECT_EQ(values[2].value.value[0], 0);
}

// Index 0 is declared to catch wraparound: the fifth value would belong to index 64, which becomes
// 0 if cut to six bits.
TEST_F(XaltPackets, AnalogsPastTheLastIndexAreDropped) {
    for (const char* index : {"60", "61", "62", "63", "0"}) {
        // The object number is the index with a 1 appended, so 60 gives 2:3:601, matching (60 + i)
        // * 10 + 1 below.
        std::string t = std::string("2:3:") + index + "1";
        analog("5", index, t.c_str());
    }
    attach();
    // Eight values from index 60 would reach 67; the first four fit and the message still counts
    // as handled.
    const Bytes packet = analogMsg(5, 60, {-2, 100, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(handled(packet));

    EXPECT_EQ(traceTexts(),
              (std::vector<std::string>{"ANALOGs -", "• ANALOG <5,60> = -2", "• ANALOG <5,61> = 100",
                                        "• ANALOG <5,62> = 3", "• ANALOG <5,63> = 4"}));
    EXPECT_EQ(host.traces()[0].frame, packet);
    // Just the leading trace carries the raw packet; the line for a single value has an empty
    // frame.
    EXPECT_TRUE(host.traces()[1].frame.empty());

    auto values = host.values();
    ASSERT_EQ(values.size(), 4u);
    const int16_t expected[] = {-2, 100, 3, 4};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tmaOf(values[i].value), tma(2, 3, uint32_t(60 + i) * 10 + 1));
        EXPECT_EQ(values[i].value.kind, HOST_KIND_ANALOG16);
        EXPECT_EQ(values[i].value.quality, 0);
        EXPECT_EQ(values[i].value.bits, 16);
        int16_t v;
        std::memcpy(&v, values[i].value.value, 2);
        EXPECT_EQ(v, expected[i]);
        // The value occupies two bytes. For -2, a sign extended to 32 bits would leave 0xFF here.
        EXPECT_EQ(values[i].value.value[2], 0);
        EXPECT_FALSE(values[i].hasTime);
    }
}

// Nothing is declared, yet each value is traced. The values cover both 16-bit limits, zero and
// small negatives, and block 255 is the largest the block byte can hold.
TEST_F(XaltPackets, AnalogTracesShowTheWholeRange) {
    attach();
    ASSERT_TRUE(handled(analogMsg(255, 7, {-32768, 32767, 0, -1, 9, -10})));
    EXPECT_EQ(traceTexts(),
              (std::vector<std::string>{"ANALOGs -", "• ANALOG <255,7> = -32768", "• ANALOG <255,8> = 32767",
                                        "• ANALOG <255,9> = 0", "• ANALOG <255,10> = -1",
                                        "• ANALOG <255,11> = 9", "• ANALOG <255,12> = -10"}));
}

TEST_F(XaltPackets, UnconfiguredAnalogsAreTracedButNeitherStoredNorPublished) {
    analog("5", "0", "2:3:4");
    analog("5", "1", "not a tma");
    attach();
    ASSERT_TRUE(handled(analogMsg(5, 0, {11, 12, 13})));
    // handled() clears the host's records first, so the trace and value checks below see this
    // second message alone. The row check further down still sees what the first one stored in
    // block 5.
    ASSERT_TRUE(handled(analogMsg(9, 0, {21})));
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"ANALOGs -", "• ANALOG <9,0> = 21"}));
    EXPECT_TRUE(host.values().empty());

    // Index 1 (no object) stored, index 2 (not declared) not: only configured entries have rows.
    auto rows5 = rows(5);
    ASSERT_EQ(rows5.size(), 2u);
    // Byte 16 is the low byte of the row's value, here the second value of the first message.
    EXPECT_EQ(rows5[1][16], 12);
}

TEST_F(XaltPackets, EmptyAnalogMessageIsTracedAndChangesNothing) {
    analog("5", "0", "2:3:4");
    attach();
    ASSERT_TRUE(handled({'H', 0, 5, 0x80, 0, 0, 0}));
    EXPECT_EQ(traceTexts(), std::vector<std::string>{"ANALOGs -"});
    EXPECT_TRUE(host.values().empty());
    auto r = rows(5);
    ASSERT_EQ(r.size(), 1u);
    // Bytes 4 to 7 hold the row's time, so their OR is 0 only if the entry was never stamped.
    EXPECT_EQ(r[0][4] | r[0][5] | r[0][6] | r[0][7], 0) << "time still 0";
}

// n = 3 is odd although four value bytes follow. The missing "ANALOGs -" line shows that the
// length is checked before anything is traced or published.
TEST_F(XaltPackets, RefusedAnalogMessageTracesNothing) {
    analog("5", "0", "2:3:4");
    attach();
    EXPECT_FALSE(handled({'H', 0, 5, 0x80, 3, 1, 0, 2, 0}));
    EXPECT_EQ(traceTexts(), std::vector<std::string>{"??? -"});
    EXPECT_TRUE(host.values().empty());
}

// One header, the filter it meets, and the expected outcome. An address line can appear even when
// handled is false, as for another unit.
struct HeaderCase {
    const char* name;
    const char* filter; // null: no xaltMac
    Bytes header;
    bool handled;
    const char* debugLine; // null: no line
};

class XaltHeaders : public XaltTest {};

TEST_F(XaltHeaders, HeaderIsCheckedAgainstTheFilter) {
    const Bytes other = {0xFA, 0xCE, 0xCC, 0x01, 0x02, 0x04};
    const Bytes alt = {0xFA, 0xCE, 0x08, 0xA0, 0xB1, 0xC2};
    const Bytes rqbus = {0xFA, 0xCE, 0x01, 0x01, 0x02, 0x03};
    const HeaderCase cases[] = {
        {"matching unit", "FACECC010203", kUnit, true, "MAC ADDR: FA CE CC 01 02 03"},
        {"other unit", "FACECC010203", other, false, "MAC ADDR: FA CE CC 01 02 04"},
        {"no filter, any unit", nullptr, other, true, "MAC ADDR: FA CE CC 01 02 04"},
        {"third byte 08", nullptr, alt, true, "MAC ADDR: FA CE 08 A0 B1 C2"},
        {"third byte 01 never passes", nullptr, rqbus, false, nullptr},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter belongs to the node given to attach, so each case needs a new device. The old
        // port goes before the host is reset underneath it.
        port.reset();
        host.reset();
        ASSERT_EQ(host.start(), 0);
        port = std::make_unique<th::Port>(kD, kA, kP);
        th::Node n("TMO_XALT");
        // This local node replaces the fixture's, so correction has to be switched off here again
        // to keep the real clock untouched.
        n.prop("xaltCorrTime", "-");
        if (c.filter) n.prop("xaltMac", c.filter);
        n.child("xaltStatus").prop("xaltStatusIdx", "3").prop("xaltStatusTma", "4:5:6");
        n.child("xaltAnalog")
            .prop("xaltAnalogBlk", "1")
            .prop("xaltAnalogIdx", "2")
            .prop("xaltAnalogTma", "4:5:7");
        ASSERT_EQ(port->attach(n), 0);

        // Each message hits exactly one declared entry, status 3 through bit 3 or analog <1,2>, so
        // an accepted packet publishes exactly one value.
        for (const Bytes& msg : {statusMsg(1u << 3), analogMsg(1, 2, {-5})}) {
            host.clearRecords();
            EXPECT_EQ(handled(cat(c.header, msg)), c.handled);
            EXPECT_EQ(host.values().size(), c.handled ? 1u : 0u);
            const std::string debug = reported(2);
            if (c.debugLine) {
                // Equality, not a search: the address is reported once per packet, including for a
                // unit that the filter then rejects.
                EXPECT_EQ(debug, std::string("KORVEN-T: ") + c.debugLine + "\n");
            } else {
                EXPECT_EQ(debug, "");
            }
        }
        // A time message behind the header is checked too, and refused while correction is off.
        EXPECT_FALSE(handled(cat(c.header, timeMsg(1700000000, 5))));
        EXPECT_EQ(reported(2).empty(), c.debugLine == nullptr);
    }
}

} // namespace
} // namespace xt
