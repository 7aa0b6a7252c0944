// TMRecv on a port with both devices: the input is a flag byte, then packets, each behind a 16-bit
// header (length in bits 0..8, seconds to move the machine's time in bits 9..14, bit 15: give the packet
// a good check word so that its payload is decoded). Moved time runs both workers' routines.
#include "harness.h"

#include "port/port.h"
#include "platform/posix/emu.h"
#include "rqbus/rqb.h"
#include "xalt/xalt.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kD = 0x10;
constexpr int32_t kA = 2, kP = 3;
constexpr const char* kPassword = "bus-key";

enum Flags : uint8_t {
    kCheckWord = 1, // a password and check words; else qrbUseCrc 0
    kEnglish = 2,
    kMacFilter = 4,  // the KORVEN-IP-T unit filters headed messages
    kCorrectTime = 8 // both time correctors may set the clock
};

void xaltTree(th::Node& node, uint8_t flags) {
    const char* corr = flags & kCorrectTime ? "+" : "-";
    node.prop("xaltCorrTime", corr).prop("xaltUseLog", "+").prop("xaltTimeValidityStatus", "1:9:1");
    node.prop("xaltTrigCom", "3");
    if (flags & kMacFilter) node.prop("xaltMac", "FA:CE:CC:01:02:03");
    const struct {
        const char *blk, *idx, *tma;
    } analogs[] = {{"0", "0", "1:2:1"},
                   {"0", "63", "1:2:2"},
                   {"7", "5", "1:2:3"},
                   {"255", "1", "1:2:4"},
                   {"7", "6", "bad"}};
    for (const auto& a : analogs)
        node.child("xaltAnalog")
            .prop("xaltAnalogBlk", a.blk)
            .prop("xaltAnalogIdx", a.idx)
            .prop("xaltAnalogTma", a.tma);
    const struct { const char *idx, *tma; } statuses[] = {{"0", "1:3:1"}, {"5", "1:3:2"}, {"31", "1:3:3"}};
    for (const auto& s : statuses)
        node.child("xaltStatus").prop("xaltStatusIdx", s.idx).prop("xaltStatusTma", s.tma);
}

void rqbTree(th::Node& node, uint8_t flags) {
    node.prop("qrbBaseTma", "3:7").prop("rqbTcorCorrTime", flags & kCorrectTime ? "+" : "-");
    node.prop("rqbTcorTimeValidityStatus", "1:9:2");
    if (flags & kCheckWord)
        node.prop("qrbPassw", kPassword);
    else
        node.prop("qrbUseCrc", "0");
    th::Node& controls = node.child("TMO_QRB_CTRLS");
    controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "12").prop("qrbCtlTma", "3:7:100");
    controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "13").prop("qrbCtlTma", "101").prop("qrbCtlAddit", "+");
}

int notifies = 0;

// Only configured objects are ever published: the RQ-BUS objects the host enumerates (statuses and
// analogs apart), the KORVEN-IP-T analogs and statuses with a good Tma, the two time-valid statuses.
bool configured(const ValueRecord& v) {
    const int kind = v.kind & ~1;
    const auto is = [&](uint16_t a, uint16_t b, std::initializer_list<uint16_t> c) {
        return v.tmaA == a && v.tmaB == b && std::find(c.begin(), c.end(), v.tmaC) != c.end();
    };
    if (kind == HOST_KIND_STATUS)
        return is(3, 7, {1, 2, 3, 5, 7, 300, 65535}) || is(1, 3, {1, 2, 3}) || is(1, 9, {1, 2});
    if (kind == HOST_KIND_FLOAT) return is(3, 7, {1, 2, 4, 511, 512});
    if (kind == HOST_KIND_ANALOG16) return is(1, 2, {1, 2, 3, 4});
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::init();
    fz::Input in(data, size);
    const uint8_t flags = in.byte();
    fz::freshHost(flags & kEnglish);
    th::Host& host = th::Host::get();
    emuSetTick(100000);
    emuSetClockMs(1735689600000LL); // 2025-01-01
    host.configureObjects(HOST_CLASS_STATUS, 3, 7, {1, 2, 3, 5, 7, 300, 65535});
    host.configureObjects(HOST_CLASS_ANALOG, 3, 7, {1, 2, 4, 511, 512});

    host.onValue = [](const th::ValueRec& rec) {
        if (configured(rec.value)) return;
        std::fprintf(stderr, "fuzz_recv: published %u:%u:%u kind %u, which is not configured\n",
                     rec.value.tmaA, rec.value.tmaB, rec.value.tmaC, rec.value.kind);
        std::abort();
    };
    const long liveBefore = emuLiveAllocations();
    {
        th::Node xalt("TMO_XALT"), rqb("TMO_QRBUS");
        xaltTree(xalt, flags);
        rqbTree(rqb, flags);
        th::Port port(kD, kA, kP);
        notifies = 0;
        port.onSend = [](const th::SendRec& s) {
            if (!s.hasData && s.d != HOST_SEND_TMS && s.d != HOST_SEND_USERDATA) ++notifies;
        };
        // No worker runs (harness.cpp): the marking pass of a link-up is run here.
        port.attach(xalt);
        port.attach(rqb);
        auto* base = static_cast<PortBase*>(port.target()->slot);
        if (!base || !ktPortDevice(base, ktXaltKind) || !ktPortDevice(base, ktRqbKind)) {
            std::fprintf(stderr, "fuzz_recv: devices not created:\n%s\n", host.errors().c_str());
            std::abort();
        }
        RqbDevice* dev = rqbDeviceOf(ktPortDevice(base, ktRqbKind));
        rqbMarkConfigured(&dev->data, HOST_CLASS_STATUS);
        rqbMarkConfigured(&dev->data, HOST_CLASS_ANALOG);
        fz::checkNoFault("attach");

        while (!in.empty()) {
            const uint16_t header = in.u16();
            th::Bytes packet = in.bytes(header & 0x1FF);
            const uint32_t seconds = (header >> 9) & 0x3F;
            if (seconds) {
                emuAdvanceTick(seconds * 1000);
                emuAdvanceClockMs(seconds * 1000);
                tscRefAdvance(uint64_t(seconds) * 10000000u); // the reference counter's 10 MHz
                // The workers' routines, here on this thread: a pass each; the link goes down and up with
                // the time moved; now and then a wait for the stop event fails after the pass.
                port.setLinkState(int32_t(seconds % 3));
                std::vector<uint32_t> waits{PL_WAIT_TIMEOUT};
                // A failed wait ends the KORVEN-IP-T worker; the RQ-BUS worker makes one more pass.
                if (seconds % 8 == 7) waits.push_back(PL_WAIT_FAILED);
                XaltDevice* xalt = xaltDeviceOf(ktPortDevice(base, ktXaltKind));
                fz::runWorker(xaltThread, xalt, xalt->hStop, waits);
                fz::runWorker(rqbThread, &dev->link, dev->link.hStop, waits);
            }
            if ((header & 0x8000) && (flags & kCheckWord) && packet.size() >= RQB_FRAME_OVERHEAD) {
                const uint32_t n = static_cast<uint32_t>(packet.size()) - 4;
                const uint32_t check = rqbCheckWord(&dev->link, packet.data(), n);
                std::memcpy(packet.data() + n, &check, 4);
            }
            const int before = notifies;
            port.recv(packet.data(), static_cast<uint32_t>(packet.size()));
            fz::checkNoFault("TMRecv");
            if (notifies != before + 1) {
                std::fprintf(stderr, "fuzz_recv: routing ended early (%d notifications)\n",
                             notifies - before);
                std::abort();
            }
        }
        fz::show(&port);
        port.free();
        fz::checkNoFault("free");
    }
    if (emuLiveAllocations() != liveBefore) {
        std::fprintf(stderr, "fuzz_recv: %ld driver allocations left after free\n",
                     emuLiveAllocations() - liveBefore);
        std::abort();
    }
    return 0;
}
