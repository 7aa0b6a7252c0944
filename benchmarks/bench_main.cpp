// The receive path, tree fills, subscription renewal and telecontrol latency, each beside its floor, and a
// table of them all at the end.
#include "alloc_count.h"
#include "cases.h"
#include "table.h"

#include "platform/posix/emu.h"
#include "rqbus/rqb.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

// Frames through TMRecv. The value pages already exist: not one allocation is allowed on the way.
void frames(benchmark::State& state, FrameCase c) {
    // The constructor has already received the whole set of frames once, so pages made on first
    // receipt exist before the baselines below are taken. Clearing the counts afterwards keeps
    // that warm-up out of the figures.
    FrameBench fb(c);
    clearCounts();
    // This counts calls, not live blocks: memory taken and freed again within one frame still
    // shows here, while the difference of live blocks would miss it.
    const uint64_t heapBefore = threadAllocations();
    const long blocksBefore = emuLiveAllocations();
    uint32_t i = 0;
    for (auto _ : state)
        fb.recv(i++);
    const uint64_t heap = threadAllocations() - heapBefore;
    const long blocks = emuLiveAllocations() - blocksBefore;
    // Frames of the stream carry different numbers of items: "items" is their mean.
    const uint64_t items = itemsIn(c, (uint64_t)state.iterations());
    state.SetItemsProcessed((int64_t)items);
    // With no iterations there is no mean, so the nominal item count of the case stands in and
    // nothing is divided by zero.
    state.counters["items"] = state.iterations() ? (double)items / (double)state.iterations() : c.items;
    // kAvgIterations divides the total by the iterations when reporting, so this reads as
    // allocations per frame.
    state.counters["allocs"] = benchmark::Counter((double)heap, benchmark::Counter::kAvgIterations);
    state.counters["published"] =
        benchmark::Counter((double)counts().values.load(), benchmark::Counter::kAvgIterations);
    state.counters["traces"] =
        benchmark::Counter((double)counts().traces.load(), benchmark::Counter::kAvgIterations);
    // The totals are tested, not the averages: a single allocation in millions of frames would
    // round to 0 in the table but fails the case here.
    if (heap || blocks) state.SkipWithError("the receive path allocated");
    const bool allPublished = c.kind == Kind::RqbStatus || c.kind == Kind::RqbAnalog;
    // Status and analog frames must publish at least one value per item: 1000 frames of 85 items
    // need 85,000 values. The other kinds are left out because their frames do not promise a value
    // for each item.
    if (c.configured && allPublished && counts().values.load() < (uint64_t)state.iterations() * c.items)
        state.SkipWithError("configured items were not published");
}

// Walks the same frames as frames() without the driver, and counts items the same way, so the two
// lines of the table can be set side by side.
void floorOf(benchmark::State& state, FrameCase c) {
    FrameBench fb(c);
    uint32_t i = 0;
    for (auto _ : state) {
        uint64_t sum = fb.floor(i++);
        // Without a use of the sum the compiler could drop the whole walk.
        benchmark::DoNotOptimize(sum);
    }
    const uint64_t items = itemsIn(c, (uint64_t)state.iterations());
    state.SetItemsProcessed((int64_t)items);
    state.counters["items"] = state.iterations() ? (double)items / (double)state.iterations() : c.items;
}

void fill(benchmark::State& state, uint32_t objects) {
    // The second argument has the constructor send frames for the objects, so there are received
    // values to report. Its own traffic is cleared away on the next line.
    TableBench tb(objects, true);
    clearCounts();
    for (auto _ : state)
        tb.fillStatuses();
    // Rows are counted from the user-data records that really arrived, not taken from `objects`.
    // An empty table gives 0 rows and is reported as one item, so the time per item stays defined.
    const uint64_t rows = counts().userData.load() / (state.iterations() ? state.iterations() : 1);
    state.counters["items"] = (double)(rows ? rows : 1);
    state.counters["rows"] = (double)rows;
    state.SetItemsProcessed((int64_t)(state.iterations() * (rows ? rows : 1)));
}

// The same pages as plain arrays (absent where the device has none), each row built and handed to a
// counting call: no lock, no guard, no host.
void floorFill(benchmark::State& state, uint32_t objects) {
    std::vector<RqbValue> entries(65536);
    std::vector<const RqbValue*> pages(256, nullptr);
    for (uint32_t n = 0; n < objects; ++n) {
        entries[n] = RqbValue{n & 1, 1766000000u, 0, (uint8_t)(n & 1), 1};
        // Points the page at its first entry: for n = 300 that is pages[1] = &entries[256]. The
        // 256 objects of a page store the same pointer again, which does no harm.
        pages[n >> 8] = &entries[n & ~0xFFu];
    }
    uint64_t sink = 0;
    for (auto _ : state) {
        for (uint32_t page = 0; page < 256; ++page) {
            const RqbValue* p = pages[page];
            // Makes the compiler treat the pointer as unknown, so it cannot work out beforehand
            // which pages are absent.
            benchmark::DoNotOptimize(p);
            if (!p) continue;
            for (uint32_t slot = 0; slot < 256; ++slot) {
                const RqbValue& e = p[slot];
                // Passes over slots that never held a value; a page can exist with just some of
                // its slots in use.
                if (!e.time && !(e.mark & 1)) continue;
                // Page and slot make up the object number again: page 1, slot 44 is 300, which
                // goes into the row as the bytes 44 and 1.
                const uint32_t n = page << 8 | slot;
                uint8_t row[24] = {2, 23, (uint8_t)n, (uint8_t)(n >> 8)};
                std::memcpy(row + 4, &e.time, 4);
                // Either of the two top bits of q is enough to choose 2.
                row[8] = e.q & 0xC0 ? 2 : 3;
                row[16] = (uint8_t)e.value;
                row[18] = 'q';
                row[19] = '=';
                // High digit first: a q of 0x0A is written as "q=0A".
                row[20] = "0123456789ABCDEF"[e.q >> 4];
                row[21] = "0123456789ABCDEF"[e.q & 15];
                benchmark::DoNotOptimize(row);
                sink += row[8];
            }
        }
        benchmark::DoNotOptimize(sink);
    }
    state.counters["items"] = objects ? objects : 1;
    state.SetItemsProcessed((int64_t)state.iterations() * (objects ? objects : 1));
}

void resubscribe(benchmark::State& state, uint32_t objects) {
    // No frames are received first: a renewal needs the configured objects, not their values.
    TableBench tb(objects, false);
    clearCounts();
    for (auto _ : state)
        tb.resubscribe();
    // Entries handed over per renewal, with both object classes added together, which is why the
    // item count is twice the objects.
    const double perClass =
        (double)counts().subscribed.load() / (double)(state.iterations() ? state.iterations() : 1);
    state.counters["items"] = 2.0 * objects;
    state.counters["subscribed"] = perClass;
    state.SetItemsProcessed((int64_t)state.iterations() * 2 * objects);
}

// Subscription entries built in batches of 128 and handed to a counting call.
void floorResubscribe(benchmark::State& state, uint32_t objects) {
    std::vector<uint8_t> marks(65536, 0);
    for (uint32_t n = 0; n < objects; ++n)
        marks[n] = 1;
    SubscriptionEntry list[128];
    uint64_t sink = 0;
    for (auto _ : state) {
        for (uint16_t cls : {HOST_CLASS_STATUS, HOST_CLASS_ANALOG}) {
            uint32_t count = 0;
            // Looks at all 65,536 marks for each class, however few are set, so the cost of the
            // scan is part of the floor.
            for (uint32_t n = 0; n < 65536; ++n) {
                if (!marks[n]) continue;
                list[count++] = SubscriptionEntry{nullptr, cls, 1, 0, kTmaA, kTmaB, (uint16_t)n};
                if (count == 128) {
                    benchmark::DoNotOptimize(list);
                    sink += count;
                    count = 0;
                }
            }
            // Hands over what is left of the last batch. 65,536 objects fill exactly 512 batches,
            // so here the count is 0.
            benchmark::DoNotOptimize(list);
            sink += count;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.counters["items"] = 2.0 * objects;
    state.SetItemsProcessed((int64_t)state.iterations() * 2 * objects);
}

void telecontrol(benchmark::State& state) {
    ControlBench cb;
    double selectSum = 0, executeSum = 0, selectMax = 0, executeMax = 0;
    // Goes up with each exchange, the untimed first one included, so no two commands share a
    // reference.
    uint32_t ref = 1;
    double s = 0, e = 0;
    if (!cb.exchange(ref++, &s, &e)) { // the worker's first pass renews the subscriptions
        state.SkipWithError("the worker did not answer");
        return;
    }
    // Counts finished exchanges only, so the means are not diluted by one that timed out.
    int64_t done = 0;
    for (auto _ : state) {
        if (!cb.exchange(ref++, &s, &e)) {
            state.SkipWithError("the worker did not answer");
            break;
        }
        selectSum += s;
        executeSum += e;
        selectMax = s > selectMax ? s : selectMax;
        executeMax = e > executeMax ? e : executeMax;
        ++done;
    }
    // Nothing to average, and the divisions below would be by zero.
    if (!done) return;
    state.counters["items"] = 1;
    // Nanoseconds to milliseconds. These counters are the latencies to read: the iteration time
    // also holds the waits that exchange() puts in on purpose.
    state.counters["select_ms"] = selectSum / (double)done / 1e6;
    state.counters["select_max_ms"] = selectMax / 1e6;
    state.counters["execute_ms"] = executeSum / (double)done / 1e6;
    state.counters["execute_max_ms"] = executeMax / 1e6;
}

// TMInit 2 of an RQ-BUS device with `controls` controls, numbers 0..65535 over and over (all but the
// first 65,536 are duplicates); the tree is built once, the port freed outside the timing.
void attachControls(benchmark::State& state, uint32_t controls) {
    startHost();
    std::unique_ptr<Tree> tree = rqbTree();
    QvtNode* group = Tree::child(tree->root(), "TMO_QRB_CTRLS");
    for (uint32_t i = 0; i < controls; ++i) {
        QvtNode* control = Tree::child(group, "TMO_QRB_CTRL");
        qvtRefSetProp(control, "qrbCtlNum", std::to_string(i & 0xFFFF).c_str());
        // The TMA numbers run 1..65535 and never reach 0, a cycle one shorter than that of the
        // control numbers. Control 65,536 therefore repeats number 0 of the first control but
        // brings TMA 2 instead of 1, so the duplicates are not identical.
        qvtRefSetProp(control, "qrbCtlTma", std::to_string(i % 65535 + 1).c_str());
    }
    for (auto _ : state) {
        auto port = std::make_unique<Port>(kD, kA, kP);
        // Both are tested, as a result of 0 alone does not show that a device sits in the slot.
        if (port->attach(tree->root()) != 0 || !port->slot()) {
            state.SkipWithError("the device was not attached");
            break;
        }
        state.PauseTiming();
        // Runs TMInit 3 while the clock stands still. The tree stays, since the next pass attaches
        // to it again.
        port.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = controls;
    state.SetItemsProcessed((int64_t)state.iterations() * controls);
}

// The reference host library: `count` attributes set on one node (each key new), then each read back.
void setProps(benchmark::State& state, uint32_t count) {
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < count; ++i)
        keys.push_back("attribute" + std::to_string(i));
    char text[16];
    for (auto _ : state) {
        // A new tree in each pass keeps every key new to its node. Making and freeing it is within
        // the timing.
        Tree tree("NODE");
        for (const std::string& key : keys)
            qvtRefSetProp(tree.root(), key.c_str(), "1");
        // A second loop, so that each key is looked up in the full node and not in one still
        // growing. The limit of 15 is one below the size of the buffer.
        for (const std::string& key : keys)
            if (!qvtNPropGetText(tree.root(), key.c_str(), text, 15))
                state.SkipWithError("an attribute was lost");
    }
    state.counters["items"] = count;
    state.SetItemsProcessed((int64_t)state.iterations() * count);
}

// On the reference host library built with its plain paths (benchmarks/plain-host, benchmarks/run's
// second run), only the "/plain-host" cases and their floors; on the fast one, all the others.
void registerAll() {
    std::vector<std::string> floors;
    for (const FrameCase& c : frameCases()) {
        if (!onItsHostLibrary(c)) continue;
        benchmark::RegisterBenchmark(c.name().c_str(), frames, c)->Unit(benchmark::kNanosecond);
        // Several cases share one floor, for example those that differ only in ports. It is
        // registered with the first of them and not run again.
        bool seen = false;
        for (const std::string& f : floors)
            seen = seen || f == c.floorName();
        if (seen) continue;
        floors.push_back(c.floorName());
        benchmark::RegisterBenchmark(c.floorName().c_str(), floorOf, c)->Unit(benchmark::kNanosecond);
    }
    // The cases below have no plain-host form, so the plain build stops here.
    if (qvsRefPlainBuild()) return;
    benchmark::RegisterBenchmark("rqb-fill-statuses/0", fill, 0u)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("floor:rqb-fill-statuses/0", floorFill, 0u)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rqb-fill-statuses/65536", fill, 65536u)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("floor:rqb-fill-statuses/65536", floorFill, 65536u)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rqb-resubscribe/65536", resubscribe, 65536u)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("floor:rqb-resubscribe/65536", floorResubscribe, 65536u)
        ->Unit(benchmark::kMicrosecond);
    // From 1000 to 65,536 the numbers are distinct; of the 300,000 the last 234,464 are
    // duplicates. A cost per control that rises along the way shows up in the time per item.
    for (uint32_t controls : {1000u, 65536u, 300000u})
        benchmark::RegisterBenchmark(("rqb-attach-controls/" + std::to_string(controls)).c_str(),
                                     attachControls, controls)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("qvshare-set-props/100000", setProps, 100000u)
        ->Unit(benchmark::kMillisecond);
    // The count is fixed because each exchange sleeps for much of its time. Left to itself the
    // library goes by CPU time, which sleeping hardly uses, and would run far too many.
    benchmark::RegisterBenchmark("rqb-telecontrol", telecontrol)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
}

} // namespace
} // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so anything left is a mistyped or foreign
    // argument, and nothing is run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::registerAll();
    bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // After all runs, since the table sets each case beside its floor and needs both results.
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
