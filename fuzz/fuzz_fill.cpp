// TMInit 5 with arbitrary request paths (16 words each) and TMInit 4, on a port whose two devices hold
// data: KORVEN-IP-T statuses and analogs, RQ-BUS statuses, analogs (some time-stamped), several bus
// stations, configured objects and controls.
#include "harness.h"

#include "port/port.h"
#include "platform/posix/emu.h"
#include "rqbus/rqb.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kD = 0x0B;
constexpr int32_t kA = 1, kP = 2;
// Mostly small numbers, values either side of the 8-bit, 16-bit and 32-bit limits, negatives and
// the port's own kD, so that random paths often hit an existing branch.
const int32_t kWords[] = {-1, 0, 1, 2, 4, 10, 7, 255, 256, 300, 65535, 65536, int32_t(kD), -2, 0x7FFFFFFF};

// Builds the 9-byte header, then the payload, then a little-endian check word over both. The word
// comes from rqbCheckWord on the given link, so pass the link that is to receive the frame.
th::Bytes frame(RqbLink* dev, uint32_t id, uint8_t n, uint8_t type, const th::Bytes& payload) {
    th::Bytes f{0xFA, 0xCE, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24), n, type, 20};
    f.insert(f.end(), payload.begin(), payload.end());
    const uint32_t check = rqbCheckWord(dev, f.data(), uint32_t(f.size()));
    for (int i = 0; i < 4; ++i)
        f.push_back(uint8_t(check >> (8 * i)));
    return f;
}

void feed(th::Port& port, RqbLink* dev) {
    const th::Bytes stamp = {0x10, 0x27, 0x2D, 0x0C, 0x0F, 0x03, 0x18};
    th::Bytes statuses = {1, 0, 0x01, 2, 0, 0x06, 3, 0, 0xC4, 4, 0, 0xC7, 5, 0, 0xFF, 0x2C, 1, 0x09};
    statuses.insert(statuses.end(), stamp.begin(), stamp.end());
    th::Bytes analogs = {1, 0, 0x00, 0, 0, 0xC0, 0x3F, 0xFF, 1, 0x48, 0, 0, 0x80, 0xBF};
    analogs.insert(analogs.end(), stamp.begin(), stamp.end());
    port.recv(frame(dev, 1, 0, 2, statuses));
    port.recv(frame(dev, 1, 2, 1, analogs));
    port.recv(frame(dev, 7, 5, 1, {0xFF, 0xFF, 0x30, 0, 0, 0x20, 0x41}));
    // An empty payload gives the shortest frame built here: 9 header bytes and 4 of check word.
    port.recv(frame(dev, 0x12345678, 9, 5, {}));
    port.recv(th::Bytes{'D', ' ', 0, 0, 8, 0x21, 0, 0, 0x80});
    port.recv(th::Bytes{'H', 0, 7, 0x80 | 5, 4, 0xFE, 0xFF, 0x10, 0x00});
    port.recv(th::Bytes{'H', 0, 0, 0x80, 2, 0x01, 0x80});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::init();
    fz::Input in(data, size);
    fz::freshHost(in.byte() & 1);
    // Tick and clock start at fixed values, so that an input replays alike.
    emuSetTick(300000);
    emuSetClockMs(1735689600000LL);
    th::Host& host = th::Host::get();
    // Must come before the rqbMarkConfigured calls below, which mark what the host has configured
    // by then.
    host.configureObjects(HOST_CLASS_STATUS, 3, 7, {1, 2, 9, 300});
    host.configureObjects(HOST_CLASS_ANALOG, 3, 7, {1, 511});
    const long liveBefore = emuLiveAllocations();
    {
        // Declared before the port, so both trees are destroyed after it.
        th::Node xalt("TMO_XALT"), rqb("TMO_QRBUS");
        xalt.prop("xaltCorrTime", "-");
        xalt.child("xaltAnalog")
            .prop("xaltAnalogBlk", "7")
            .prop("xaltAnalogIdx", "5")
            .prop("xaltAnalogTma", "1:2:3");
        xalt.child("xaltAnalog")
            .prop("xaltAnalogBlk", "0")
            .prop("xaltAnalogIdx", "0")
            .prop("xaltAnalogTma", "1:2:4");
        xalt.child("xaltStatus").prop("xaltStatusIdx", "0").prop("xaltStatusTma", "1:3:1");
        rqb.prop("qrbBaseTma", "3:7").prop("qrbPassw", "fill-key").prop("rqbTcorCorrTime", "-");
        th::Node& controls = rqb.child("TMO_QRB_CTRLS");
        controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "12").prop("qrbCtlTma", "3:7:100");
        controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "13");
        th::Port port(kD, kA, kP);
        port.attach(xalt);
        port.attach(rqb);
        auto* base = static_cast<PortBase*>(port.target()->slot);
        if (!base || !ktPortDevice(base, ktRqbKind) || !ktPortDevice(base, ktXaltKind)) {
            std::fprintf(stderr, "fuzz_fill: devices not created\n");
            std::abort();
        }
        RqbDevice* dev = rqbDeviceOf(ktPortDevice(base, ktRqbKind));
        // The harness's qvsBeginThread runs no worker, so the marking is done here by hand, ahead
        // of the data that feed brings.
        rqbMarkConfigured(&dev->data, HOST_CLASS_STATUS);
        rqbMarkConfigured(&dev->data, HOST_CLASS_ANALOG);
        feed(port, &dev->link);
        fz::checkNoFault("set-up");

        // A status or analog request looks up all 65536 numbers of its class: a few requests per input.
        for (int requests = 0; requests < 8 && !in.empty(); ++requests) {
            const uint8_t op = in.byte();
            // 8 of 256 values, about one request in 32, take TMInit 4; it counts towards the limit
            // of eight too.
            if (op < 8) {
                (void)port.describeText();
                fz::checkNoFault("TMInit 4");
                continue;
            }
            int32_t request[16];
            // A word takes one input byte, or five when the pick is 0xC0 or more. Pick 18 gives 18
            // % 15 = 3, thus kWords[3], which is 2. Once the input has run out, byte() returns 0
            // and the remaining words become -1.
            for (int32_t& w : request) {
                const uint8_t pick = in.byte();
                w = pick < 0xC0 ? kWords[pick % (sizeof kWords / sizeof kWords[0])] : int32_t(in.u32());
            }
            // Overwrites words already read, so both kinds of request use up the input in the same
            // way.
            if (op & 1) { // the port's own path in front, as the host's tree gives it
                request[0] = int32_t(kD);
                request[1] = kA;
                request[2] = kP;
            }
            // Drops earlier sends, so that the length check below sees this request's records.
            port.clearSends();
            // Zero is expected for whatever path was drawn, nonsense included.
            if (th::driver().init(5, port.record(), reinterpret_cast<intptr_t>(request)) != 0) {
                std::fprintf(stderr, "fuzz_fill: TMInit 5 failed\n");
                std::abort();
            }
            fz::checkNoFault("TMInit 5");
            // Byte 1 holds the size of the whole record, its own two leading bytes included,
            // capped at 255: a 40-byte record carries 40, a 300-byte one 255.
            for (const th::Bytes& rec : port.userData())
                if (rec.size() < 2 || rec[1] != (rec.size() > 255 ? 255 : rec.size())) {
                    std::fprintf(stderr, "fuzz_fill: a user-data record whose length byte is wrong\n");
                    std::abort();
                }
        }
        fz::show(&port);
        port.free();
        fz::checkNoFault("free");
    }
    // Compared after the block has ended, when port and trees are gone too; a count below the
    // starting one also aborts.
    if (emuLiveAllocations() != liveBefore) {
        std::fprintf(stderr, "fuzz_fill: driver allocations left after free\n");
        std::abort();
    }
    return 0;
}
