// Analog and status messages: decoding into the entries, traces and publishing.
#include "xalt/xalt.h"
#include "xalt/xalt_access.h"

#include "host/diag/diag.h"
#include "host/diag/fast_format.h"
#include "host/qvs.h"
#include "host/records/records.h"

#include <algorithm>
#include <atomic>
#include <string.h>

namespace {
// "• %s <%u,%u> = %d", without printf: a packet traces every value on a line of its own.
void analogText(char* text, uint8_t block, uint32_t index, int16_t value) {
    static const char kBullet[] = "• ";
    static const char kEnglish[] = "ANALOG";
    static const char kRussian[] = "ТИТ";
    memcpy(text, kBullet, sizeof kBullet - 1);
    char* out = text + sizeof kBullet - 1;
    if (ktEnglish()) {
        memcpy(out, kEnglish, sizeof kEnglish - 1);
        out += sizeof kEnglish - 1;
    } else {
        memcpy(out, kRussian, sizeof kRussian - 1);
        out += sizeof kRussian - 1;
    }
    *out++ = ' ';
    *out++ = '<';
    out = ktPutUnsigned(out, block);
    *out++ = ',';
    out = ktPutUnsigned(out, index);
    memcpy(out, "> = ", 4);
    out += 4;
    if (value < 0) *out++ = '-';
    out = ktPutUnsigned(out, value < 0 ? (uint32_t)(-(int32_t)value) : (uint32_t)value);
    *out = 0;
}

void setAnalog(XaltDevice* dev, uint8_t block, uint32_t index, int16_t value, uint32_t now) {
    XaltAnalog* table = dev->analogBlocks[block];
    if (!table || index >= XALT_BLOCK_ANALOGS) return;
    XaltAnalog& entry = table[index];
    if (!entry.configured) return;
    xaltStore(entry.value, value);
    xaltStore(entry.time, now);
    if (entry.tma) ktPutAnalog16(nullptr, entry.tma, value, 1, 0, 0, 0, 0);
}

enum class Step : uint8_t { Check, Value, Trace, Publish };

// The values of one message in one guard, each traced, stored and published in turn. A fault in the
// host's trace is reported as the trace's own guard reports it, and that value is still stored and
// published; a fault in the base check skips the traces silently, as the trace's guard does; any other
// fault (reading the message, the host's dftPutValue) ends the packet as the reception's guard would, and is
// reported as it reports: false then.
bool setAnalogs(XaltDevice* dev, uint8_t block, uint32_t first, const uint8_t* values, uint32_t count,
                uint32_t now) {
    KtTracer tracer{};
    Step step = Step::Check;
    uint32_t i = 0;
    bool traced = false; // value i's trace is behind it
    for (;;) {
        PlFault fault{};
        const bool ran = plGuarded(
            [&] {
                // The step goes to memory before what it names: the fault handler decides by it.
                if (step == Step::Check) {
                    tracer.take(dev->port, &dev->addr);
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                }
                for (; i < count; ++i, traced = false) {
                    step = Step::Value;
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                    const int16_t value = (int16_t)xaltLe16(values + 2 * i);
                    if (!traced && tracer.host) {
                        char text[96];
                        analogText(text, block, first + i, value);
                        step = Step::Trace;
                        std::atomic_signal_fence(std::memory_order_seq_cst);
                        tracer.call(text);
                    }
                    step = Step::Publish;
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                    setAnalog(dev, block, first + i, value, now);
                }
            },
            &fault);
        if (ran) return true;
        switch (step) {
        case Step::Check:
            tracer.host = nullptr;
            step = Step::Value;
            break;
        case Step::Trace:
            ktExceptionFilter("ktTrace", &fault);
            traced = true;
            break;
        default:
            ktExceptionFilter("xaltGotPacket", &fault);
            return false;
        }
    }
}
} // namespace

int xaltRecvAnalogs(XaltDevice* dev, uint8_t block, uint8_t first, const uint8_t* msg, uint32_t msgLen,
                    const uint8_t* frame, uint32_t frameLen) {
    if (msgLen < 4) return 0;
    const uint32_t rest = msgLen - 4;
    if (rest < 3) return 0;
    const uint32_t n = msg[4];
    if (n + 1 > rest || (n & 1)) return 0;
    ktTrace(dev->port, &dev->addr, 0, frame, frameLen, ktLang("ANALOGs", "Телеизмерения"));
    const uint32_t now = uxtime();
    // Values that would go past the last analog of the block are dropped.
    const uint32_t room = first < XALT_BLOCK_ANALOGS ? XALT_BLOCK_ANALOGS - first : 0;
    const uint32_t count = std::min(n / 2, room);
    return setAnalogs(dev, block, first, msg + 5, count, now) ? 1 : KT_RECV_ABANDONED;
}

int xaltRecvStatuses(XaltDevice* dev, const uint8_t* body, uint32_t bodyLen, const uint8_t* frame,
                     uint32_t frameLen) {
    const uint32_t now = uxtime();
    if (bodyLen < 4) return 0;
    const uint32_t word = xaltLe32(body);
    ktTrace(dev->port, &dev->addr, 0, frame, frameLen, ktLang("STATUSes", "Телесигналы"));
    for (uint32_t i = 0; i < XALT_STATUSES; ++i) {
        XaltStatus& entry = dev->statuses[i];
        const uint16_t v = (word >> i) & 1;
        xaltStore(entry.value, v);
        xaltStore(entry.time, now);
        if (entry.tma) ktPutStatus(nullptr, entry.tma, (uint8_t)v, 1, 0, 0, 0, 0, 0);
    }
    return 1;
}
