// The receiver record's handler with arbitrary host messages, on an RQ-BUS device with controls,
// interleaved with the device's answers, worker passes and runs of the worker's routine (on this thread),
// host routines that fault under the worker, time moving on and the port refusing frames. Checks besides the
// sanitizers: every result reported carries a reference that a command brought, and every frame sent
// addresses a configured control.
#include "harness.h"

#include "port/port.h"
#include "platform/posix/emu.h"
#include "rqbus/rqb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr const char* kPassword = "ctl-key";
const uint16_t kNumbers[] = {12, 13, 14, 15, 16};
const uint16_t kObjects[] = {100, 101, 102, 103};
const uint8_t kCots[] = {7, 10, 17, 47, 6};
const uint32_t kDeviceTag = RQB_TAG_TELECONTROL; // what a receiver record points at

th::Bytes answerFrame(RqbLink* dev, uint8_t n, uint8_t cot, uint16_t number, uint8_t command) {
    th::Bytes f{0xFA,   0xCE, 0x05, 0x00, 0x00, 0x00, n, 3, cot, uint8_t(number), uint8_t(number >> 8),
                command};
    const uint32_t check = rqbCheckWord(dev, f.data(), uint32_t(f.size()));
    for (int i = 0; i < 4; ++i)
        f.push_back(uint8_t(check >> (8 * i)));
    return f;
}

// Aborting is what makes the fuzzer keep the input as a failure; returning would let the run pass.
void fail(const char* what) {
    std::fprintf(stderr, "fuzz_command: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::init();
    fz::Input in(data, size);
    fz::freshHost(in.byte() & 1);
    emuSetTick(100000);
    const long liveBefore = emuLiveAllocations();
    std::set<uint32_t> refs;
    {
        th::Node node("TMO_QRBUS");
        node.prop("qrbBaseTma", "3:7").prop("qrbPassw", kPassword).prop("rqbTcorCorrTime", "-");
        th::Node& controls = node.child("TMO_QRB_CTRLS");
        controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "12").prop("qrbCtlTma", "3:7:100");
        controls.child("TMO_QRB_CTRL")
            .prop("qrbCtlNum", "13")
            .prop("qrbCtlTma", "101")
            .prop("qrbCtlAddit", "+");
        controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "14").prop("qrbCtlTma", "3:7:100");
        controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "15");
        controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "16").prop("qrbCtlTma", "3:7:102");
        th::Port port(0x21, 4, 5);
        port.attach(node);
        port.start();
        auto* base = static_cast<PortBase*>(port.target()->slot);
        RqbDevice* dev = base ? rqbDeviceOf(ktPortDevice(base, ktRqbKind)) : nullptr;
        if (!dev) fail("no device");
        uint8_t n = 0;
        alignas(8) uint8_t fakeDevice[64];

        while (!in.empty()) {
            switch (in.byte() % 9) {
            case 0: { // a raw message of 22 bytes or more, in a block of exactly that size
                const size_t length = HOST_MSG_SIZE + in.byte() % 48;
                th::Bytes raw = in.bytes(length);
                raw.resize(length);
                std::unique_ptr<uint8_t[]> message(new uint8_t[length]);
                std::memcpy(message.get(), raw.data(), length);
                RqbSubscriber* record = in.byte() & 1 ? &dev->link.addSub : &dev->link.mainSub;
                uint32_t ref;
                std::memcpy(&ref, message.get() + HOST_MSG_REF, 4);
                refs.insert(ref);
                record->handler(record, message.get());
                break;
            }
            case 1: { // a well-formed command
                const uint8_t pick = in.byte();
                const uint16_t code = pick & 1 ? 1024 : pick & 2 ? 0x8400 : in.u16();
                const uint16_t a = pick & 4 ? 3 : in.u16();
                const uint16_t b = pick & 8 ? 7 : in.u16();
                const uint16_t c = pick & 16 ? kObjects[in.byte() % 4] : in.u16();
                const uint32_t on = in.byte() & 1;
                const uint32_t ref = pick & 32 ? 0 : pick & 64 ? in.byte() : in.u32();
                refs.insert(ref);
                if (!th::command(pick & 128 ? &dev->link.addSub : &dev->link.mainSub, code, a, b, c, on, ref))
                    fail("the receiver record fails the host's checks");
                break;
            }
            case 2: { // the device answers
                const uint8_t pick = in.byte();
                const uint8_t cot = pick & 1 ? kCots[in.byte() % 5] : in.byte();
                const uint16_t number = pick & 2 ? kNumbers[in.byte() % 5] : in.u16();
                const th::Bytes frame = answerFrame(&dev->link, n++, cot, number, in.byte());
                port.recv(frame);
                break;
            }
            case 3:
                rqbPass(dev); // one worker pass
                break;
            case 4:
                emuAdvanceTick(uint32_t(in.byte()) * 100);
                break;
            case 5: {
                const uint8_t pick = in.byte();
                port.setFrameResult(pick & 1 ? 5 : 0);
                port.setTmsResult(pick & 2 ? 1 : 0);
                port.setLinkState(int32_t((pick >> 2) % 3)); // the next pass's link check sees it
                break;
            }
            case 6: { // a record that is not (or no longer) one of the device's
                RqbSubscriber fake = dev->link.mainSub;
                const uint8_t pick = in.byte();
                if (pick & 1) fake.tag = in.u32();
                th::Bytes garbage = in.bytes(sizeof fakeDevice);
                garbage.resize(sizeof fakeDevice);
                std::memcpy(fakeDevice, garbage.data(), sizeof fakeDevice);
                // Garbage that never carries the device's tag, or a garbage pointer: an aligned address
                // in the first 64 KB, which is never mapped.
                if (std::memcmp(fakeDevice, &kDeviceTag, 4) == 0) fakeDevice[0] ^= 1;
                void* const wild = reinterpret_cast<void*>(uintptr_t(in.u16() & ~7u) | 8u);
                const bool forged = pick & 8;
                fake.device = forged     ? wild
                              : pick & 2 ? static_cast<void*>(fakeDevice)
                              : pick & 4 ? nullptr
                                         : static_cast<void*>(&dev->control);
                uint8_t message[HOST_MSG_SIZE] = {};
                const uint16_t code = 1024, c = 100;
                std::memcpy(message + HOST_MSG_CODE, &code, 2);
                const uint16_t a = 3, b = 7;
                std::memcpy(message + HOST_MSG_TMA_A, &a, 2);
                std::memcpy(message + HOST_MSG_TMA_B, &b, 2);
                std::memcpy(message + HOST_MSG_TMA_C, &c, 2);
                const std::string errorsBefore = th::Host::get().errors();
                rqbHostCommand(&fake, message);
                // The handler's guard drops such a fault without a report, as it is meant to.
                if (forged) {
                    if (th::Host::get().errors() != errorsBefore) fail("the silent guard reported a fault");
                    fz::forgetFaults();
                }
                break;
            }
            case 7:
                rqbTcProc(&dev->control);
                rqbTcProc(&dev->control);
                break;
            default: { // the worker's routine: a few passes, a failed wait among them, host entries faulting
                const uint8_t pick = in.byte();
                std::vector<uint32_t> waits(pick & 7, PL_WAIT_TIMEOUT);
                if ((pick & 8) && !waits.empty()) waits[in.byte() % waits.size()] = PL_WAIT_FAILED;
                if (pick & 16) fz::armHostFaults(1 + in.byte() % 8, pick & 32 ? 1 : 1 + in.byte() % 8);
                fz::runWorker(rqbThread, &dev->link, dev->link.hStop, waits);
                fz::checkFaultsOnPurpose("worker run");
                break;
            }
            }
            fz::checkNoFault("command step");
        }

        for (const ResultRecord& r : port.results())
            if (r.msgCode != 7 || !refs.count(r.cmdRef) || r.cmdRef == 0 || r.success > 1)
                fail("a result the commands do not account for");
        for (const th::Bytes& f : port.frames()) {
            if (f.size() != 16 || f[7] != 3) fail("a frame that is no command");
            const uint16_t number = uint16_t(f[9] | f[10] << 8);
            if (std::find(std::begin(kNumbers), std::end(kNumbers), number) == std::end(kNumbers))
                fail("a command for a control that is not configured");
        }
        fz::show(&port);
        port.free();
        fz::checkNoFault("free");
    }
    if (emuLiveAllocations() != liveBefore) fail("driver allocations left after free");
    return 0;
}
