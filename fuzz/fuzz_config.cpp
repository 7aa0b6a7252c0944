// The configuration readers and device creation from trees that the input builds: a small program over a
// stack of nodes (add a child, go up, set a property, start a new root, call a reader); every root is then
// attached to one port (TMInit 2), described and filled, and the port freed.
#include "harness.h"

#include "host/config/config.h"
#include "platform/posix/emu.h"
#include "rqbus/rqb.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Turns the input into up to four configuration trees and calls the readers on their nodes while
// they grow. `Program` owns the roots and keeps a path from the current root to the node being
// edited; all operations act on the last node of that path. Once the input is used up, the
// finished trees go through the port's whole life, from attaching to freeing. The trees are
// declared before the port, so they outlive it.
const char* const kNames[] = {"TMO_XALT",      "TMO_QRBUS",    "xaltAnalog", "xaltStatus",
                              "TMO_QRB_CTRLS", "TMO_QRB_CTRL", "TMO_XALTX",  ""};
// Real property names, so that values reach the parsers; random names would almost never match
// one.
const char* const kKeys[] = {"xaltCorrTime",
                             "xaltUseLog",
                             "xaltTrigCom",
                             "xaltTimeValidityStatus",
                             "xaltMac",
                             "xaltAnalogBlk",
                             "xaltAnalogIdx",
                             "xaltAnalogTma",
                             "xaltStatusIdx",
                             "xaltStatusTma",
                             "qrbBaseTma",
                             "qrbUseCrc",
                             "qrbPassw",
                             "rqbTcorCorrTime",
                             "rqbTcorUseLog",
                             "rqbTcorTrigCom",
                             "rqbTcorTimeValidityStatus",
                             "qrbCtlNum",
                             "qrbCtlTma",
                             "qrbCtlAddit",
                             ""};
// Edge cases for the parsers: signs, both hex prefixes, blanks, trailing letters, the largest
// 32-bit number, an address part just above a byte, and printf conversions that would do harm if a
// text were used as a format.
const char* const kTexts[] = {
    "+",       "-",          "0",         "1",          "$1F",          "0x1f",
    "-1",      " 7",         "12abc",     "1:2:3",      "0:1:1",        "255:255:65535",
    "3:7",     "5 : 6 : 17", "1:2:65535", "4294967295", "FACECC010203", "FA.CE.CC.01.02.03",
    "256:1:1", "%s%n%x",     "63",        "255",        "31",           "16"};
// Takes the array by reference, so passing a pointer fails to compile instead of giving a wrong
// length.
template <class T, size_t N> constexpr size_t count(T (&)[N]) {
    return N;
}

struct Program {
    fz::Input& in;
    std::vector<std::unique_ptr<th::Node>> roots;
    // Borrowed pointers into the tree under the newest root, from that root down to the current
    // node; `roots` does the owning.
    std::vector<th::Node*> stack;

    const char* name() { return kNames[in.byte() % count(kNames)]; }
    const char* key() { return kKeys[in.byte() % count(kKeys)]; }
    std::string text() {
        // Half the byte values pick a known text. For example, 33 % 24 is 9, giving "1:2:3", and a
        // suffix "4" makes it "1:2:34".
        const uint8_t pick = in.byte();
        if (pick < 0x80) return kTexts[pick % count(kTexts)] + in.text(4); // a known text, maybe extended
        return in.text16(700);
    }
    void root(const std::string& tag) {
        // A fifth root is ignored and editing goes on at the current node.
        if (roots.size() >= 4) return;
        // Each node has its own allocation, so the pointers in `stack` stay good when the vector
        // grows.
        roots.push_back(std::make_unique<th::Node>(tag.c_str()));
        // Drops the old path: earlier roots can no longer be edited, but they are still attached
        // at the end.
        stack.assign(1, roots.back().get());
    }

    void run() {
        // Done before the loop so that `stack` is never empty; the pop below keeps the last entry
        // for the same reason.
        root(name());
        while (!in.empty()) {
            // Refers to the node, not to the stack slot, so it stays valid when a push reallocates
            // the stack.
            th::Node& at = *stack.back();
            switch (in.byte() % 8) {
            case 0:
                // The path holds at most eight nodes, root included. At that depth the name is not
                // drawn either, so the next input byte is the next operation.
                if (stack.size() < 8) stack.push_back(&at.child(name()));
                break;
            case 1:
                if (stack.size() < 8) stack.push_back(&at.child(in.text16(700).c_str()));
                break;
            case 2:
                if (stack.size() > 1) stack.pop_back();
                break;
            // Two of the eight operations set a known property, which gives the nodes more content
            // for the readers.
            case 3:
            case 4:
                at.prop(key(), text());
                break;
            case 5:
                at.prop(in.text(64).c_str(), text());
                break;
            case 6:
                root(in.byte() & 1 ? std::string(name()) : in.text16(700));
                break;
            default:
                readers(at);
                break;
            }
        }
    }

    // The results are discarded: what counts is that no reader faults or trips a sanitizer,
    // whatever the key or text.
    void readers(th::Node& at) {
        const std::string k = in.byte() & 1 ? std::string(key()) : in.text(64);
        const std::string t = text();
        (void)ktGetChar(at, k.c_str(), '?');
        (void)ktGetFlag(at, k.c_str(), 7);
        (void)ktGetNumber(at, k.c_str(), 0xDEADBEEFu);
        (void)ktGetTma(t.c_str());
        (void)ktGetTmaBase(t.c_str());
        (void)rqbGetCtlTma(at, k.c_str());
        // One byte more than the size passed, which leaves room for a terminating zero after 128
        // characters.
        char buffer[129];
        (void)ktGetText(at, k.c_str(), buffer, 128);
        uint32_t value = 0;
        (void)ktScanNumber(t.c_str(), in.byte() & 1 ? 16 : 10, &value);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::init();
    fz::Input in(data, size);
    fz::freshHost(in.byte() & 1);
    emuSetTick(200000);
    const long liveBefore = emuLiveAllocations();
    {
        Program program{in, {}, {}};
        program.run();
        // Checked before the port exists, so a fault in a reader is not put down to attaching.
        fz::checkNoFault("readers");
        th::Port port(0x0A, 1, 2);
        // Attaching must return 0 for every root, including one whose tag names no device, such as
        // "TMO_XALTX".
        for (const auto& root : program.roots)
            if (port.attach(*root) != 0) {
                std::fprintf(stderr, "fuzz_config: TMInit 2 failed\n%s\n", th::Host::get().errors().c_str());
                std::abort();
            }
        fz::checkNoFault("TMInit 2");
        port.start();
        (void)port.describeText();
        // Each path starts with this port's own three numbers and differs only in what follows,
        // from a bare fourth word to a fifth word of 65535.
        for (const th::Path& request :
             {th::Path{0x0A, 1, 2, 0}, th::Path{0x0A, 1, 2, 0, 65535}, th::Path{0x0A, 1, 2, 0, 7},
              th::Path{0x0A, 1, 2, 1, 4}, th::Path{0x0A, 1, 2, 1}})
            port.fill(request);
        fz::checkNoFault("TMInit 4, 5, 9");
        fz::show(&port);
        port.free();
        fz::checkNoFault("TMInit 3");
    }
    // The port is freed and the trees are gone by now, so any difference is memory the driver
    // kept.
    if (emuLiveAllocations() != liveBefore) {
        std::fprintf(stderr, "fuzz_config: %ld driver allocations left after free\n",
                     emuLiveAllocations() - liveBefore);
        std::abort();
    }
    return 0;
}
