// The item loop of STATUSes and ANALOGs frames. Items are handled as if one after another (stamp, store,
// publish, trace), and a host routine that faults ends the frame at that item. They are decoded in runs
// and each run stored in one hold of tableLock, since a hold per item costs more than the rest of an
// item; so the host's stamp conversions of a run come before its store, and its items are published after
// it. A fault in a conversion, taken by the frame's guard, cuts the run before that item: the routine is
// entered again to store, publish and trace the items before it, then the fault is reported. A fault while an
// item is published or traced is taken by the frame's guard, which gives the run's later items back what
// their entries held (kept at the store), so none of them shows a value the host never got. A payload of one
// item needs neither. Readers on other threads may see a run's items stored before they are published, as a
// reader between an item's store and its publication would.
#pragma once

#include "host/records/records.h"
#include "rqbus/data/item_trace.h"
#include "rqbus/data/value_store.h"

#include <atomic>
#include <new>
#include <string.h>
#include <type_traits>

struct RqbItem {
    const uint8_t* stamp; // null: none
    RqbStamp decoded;
};

// Where decoding stands: the next item's bytes, the items of the run decoded, and whether more may follow.
struct RqbDecodeState {
    const uint8_t* bytes;
    uint32_t count;
    bool more;
};

// Decodes on from `at` to the end of a run of up to RQB_RUN items. kGuarded: `at` is written back before
// each conversion, for the frame's guard to find where a fault struck; otherwise the host is asked to
// convert only the run's first item's stamp (false: the next item's stamp waits for that). Parameters
// rather than captures: the compiler then keeps them in registers.
enum { RQB_RUN = 64 };
template <bool kGuarded, class Value, uint32_t kRun = RQB_RUN>
__attribute__((always_inline)) inline bool
rqbDecodeRun(RqbDecodeState& at, const uint8_t* end, uint32_t fixed, uint32_t recvSeconds,
             RqbStampCache& stamps, RqbItem* items, RqbStoreItem* stored, Value& value) {
    constexpr uint32_t kStamp = 7;
    const uint8_t* bytes = at.bytes;
    uint32_t count = at.count;
    bool whole = true;
    while (count < kRun) {
        const uint32_t left = (uint32_t)(end - bytes);
        if (left < fixed) {
            at.more = false;
            break;
        }
        const uint16_t number = (uint16_t)(bytes[0] | bytes[1] << 8);
        const uint8_t q = bytes[2];
        if (!number || ((q & 0x08) && left - fixed < kStamp)) {
            at.more = false;
            break;
        }
        RqbItem& item = items[count];
        RqbStoreItem& s = stored[count];
        if (q & 0x08) {
            const uint8_t* stamp = bytes + fixed;
            // A run of one is a payload of one item, whose cache is new: it holds no answer.
            if (kRun == 1 || !rqbCachedStamp(stamp, stamps, &item.decoded)) {
                if (!kGuarded && count) {
                    whole = false;
                    break;
                }
                if (kGuarded) {
                    at.bytes = bytes;
                    at.count = count;
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                }
                item.decoded = rqbConvertStamp(stamp, stamps);
            }
            item.stamp = stamp;
            s.time = item.decoded.seconds ? item.decoded.seconds : recvSeconds;
            s.ms = item.decoded.ms;
        } else {
            item.stamp = nullptr;
            memset(&item.decoded, 0, sizeof item.decoded);
            s.time = recvSeconds;
            s.ms = 0;
        }
        bool setValue = true;
        s.value = value(bytes, q, &setValue);
        s.setValue = setValue;
        s.number = number;
        s.q = q;
        ++count;
        bytes += fixed + (item.stamp ? kStamp : 0);
    }
    at.bytes = bytes;
    at.count = count;
    return whole;
}

// The run in hand, where the frame's guard finds it after a fault: its items, what their entries held
// before they were stored, and the item being published and traced, or where decoding stands.
struct RqbRun {
    RqbStoreItem stored[RQB_RUN]; // stored in one hold of tableLock
    RqbItem items[RQB_RUN];
    PlFault faults[RQB_RUN];
    RqbValue before[RQB_RUN]; // kept when more than one item was stored
    uint32_t count;           // items stored and not all finished; 0: none
    uint32_t done;            // the item being finished
    RqbDecodeState at;
    bool decoding; // only the host's conversions can fault meanwhile
};

// What finishing a frame's items needs: made by the guard's routine when first entered, and found again
// when it is entered after a conversion's fault.
struct RqbFinishing {
    // The stamp cache default-initialized: only its marks of none are written, not its text.
    RqbFinishing(const DevAddr* node, uint8_t type, const KtTracer& tracer, RqbLink* link, uint8_t bits)
        : trace(node, type, tracer), publisher(&link->mainSub, link->baseTma, bits),
          publishing(link->baseTma != 0 && publisher.ready()) {}
    RqbItemTrace trace;
    RqbStampCache stamps;
    KtValuePublisher publisher;
    bool publishing; // the device has its base TMA and the host its value entry
};
static_assert(std::is_trivially_destructible<RqbFinishing>::value, "left in place when the frame ends");

// One frame's items, handed to the routine its guard runs.
struct RqbFrameItems {
    RqbFrameItems(RqbData* d, uint32_t seconds, const uint8_t* p, uint32_t length, const KtTracer* t)
        : dev(d), recvSeconds(seconds), payload(p), payloadLen(length), tracer(t) {
        run.count = 0;
        run.decoding = false;
    }
    RqbData* dev;
    uint32_t recvSeconds;
    const uint8_t* payload;
    uint32_t payloadLen;
    const KtTracer* tracer;
    RqbRun run;          // beside the finishing state: the routine reaches both from one pointer
    bool resume = false; // entered again after a conversion's fault: the items decoded before it are finished
    union Room {
        Room() {}
        RqbFinishing made;
    } room;
    // The finishing state, made on the routine's first entry; the publisher's bits its handler's (the
    // kind comes with each item's flags).
    RqbFinishing& finishing(const DevAddr* node, uint8_t type, uint8_t bits) {
        if (!resume) new (&room.made) RqbFinishing(node, type, *tracer, dev->link, bits);
        return room.made;
    }
};

// After a fault of the frame's guard: the run's items after the one in hand get back what their entries
// held. A run of one item has none after it.
inline void rqbUndoRun(RqbData* dev, uint16_t objectClass, const RqbRun& run) {
    if (run.count > 1) rqbUnstoreValues(dev, objectClass, run.stored, run.done + 1, run.count, run.before);
}

// False when the payload holds no more than one item: a fault of it leaves nothing to give back.
inline bool rqbSeveralItems(const uint8_t* payload, uint32_t payloadLen, uint32_t fixed) {
    if (payloadLen < fixed) return false;
    const uint32_t first = fixed + ((payload[2] & 0x08) ? 7 : 0);
    return payloadLen >= first + fixed;
}

// rqbItemLoop for a payload of one item at most (rqbSeveralItems false): nothing is left to give back after
// a fault, so it needs neither the run nor a guard.
template <class Value, class Finish>
__attribute__((always_inline)) inline void
rqbItemAlone(RqbData* dev, uint16_t objectClass, uint32_t fixed, uint32_t recvSeconds, const uint8_t* payload,
             uint32_t payloadLen, RqbStampCache& stamps, Value value, Finish finish) {
    RqbStoreItem stored;
    RqbItem item;
    PlFault fault;
    RqbDecodeState at{payload, 0, true};
    rqbDecodeRun<false, Value, 1>(at, payload + payloadLen, fixed, recvSeconds, stamps, &item, &stored,
                                  value);
    if (!at.count) return;
    rqbStoreValues(dev, objectClass, &stored, 1, &fault);
    finish(stored, fault, item);
}

// `fixed` is an item's length without its stamp. value(bytes, q, &setValue) gives what to store (setValue
// false: the stored value stays); finish(stored, fault, item) publishes and traces one item. Decoding
// ends at a short item, at object number 0, or at a stamp that does not fit. A fault ends the frame's
// guard (rqbTakeItemFault). `resume`: entered again after a conversion's fault, to finish the items
// decoded before it; false then, the frame ending there with its trace text left untraced.
template <class Value, class Finish>
bool rqbItemLoop(RqbData* dev, uint16_t objectClass, uint32_t fixed, uint32_t recvSeconds,
                 const uint8_t* payload, uint32_t payloadLen, RqbStampCache& stamps, Value value,
                 Finish finish, RqbRun& run, bool resume) {
    RqbStoreItem* const stored = run.stored;
    RqbItem* const items = run.items;
    PlFault* const faults = run.faults;
    const uint8_t* const end = payload + payloadLen;
    RqbDecodeState& at = run.at;
    if (!resume) at = RqbDecodeState{payload, 0, true};
    while (at.more) {
        if (!resume) {
            at.count = 0;
            run.decoding = true;
            rqbDecodeRun<true>(at, end, fixed, recvSeconds, stamps, items, stored, value);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            run.decoding = false;
        }
        const uint32_t count = at.count;
        if (!count) break;
        if (count > 1)
            rqbStoreValuesKept(dev, objectClass, stored, count, faults, run.before);
        else
            rqbStoreValues(dev, objectClass, stored, count, faults);
        run.count = count;
        for (uint32_t i = 0; i < count; ++i) {
            run.done = i;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            finish(stored[i], faults[i], items[i]);
        }
        run.count = 0;
        if (resume) return false;
    }
    return true;
}

// After the frame's guard took a fault of `routine`. A stamp's conversion: the items before it are
// finished first (the routine entered again), then that fault is reported; a fault of the frame's last
// trace (KtTracer::lastCall) is the trace's and ends the frame (true: taken up); any other gives the run's
// later items back what their entries held, then is reported under the handler's name.
inline bool rqbTakeItemFault(uint16_t objectClass, PlGuardFn routine, RqbFrameItems& frame, PlFault& fault,
                             const char* guardName) {
    RqbRun& run = frame.run;
    if (run.decoding) {
        run.decoding = false;
        const PlFault conversion = fault;
        frame.resume = true;
        if (!run.at.count || plGuard(routine, &frame, &fault)) {
            ktExceptionFilter(guardName, &conversion);
            return false;
        }
    }
    if (frame.tracer->lastCall && *frame.tracer->lastCall) {
        *frame.tracer->lastCall = 0;
        ktExceptionFilter("ktTrace", &fault);
        return true;
    }
    rqbUndoRun(frame.dev, objectClass, run);
    ktExceptionFilter(guardName, &fault);
    return false;
}
