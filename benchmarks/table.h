// The console output of Google Benchmark, then one table: per case the time per item, items per second,
// the floor measured in the same run (the floor case whose name, after "floor:", is the longest prefix of
// the case's name) and the ratio to it. With repetitions, each case's fastest.
#pragma once

#include <benchmark/benchmark.h>

#include <sched.h>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Gathers one row per benchmark name while runs are reported, and leaves the pairing of cases with
// floors to printTable. ReportRuns may therefore see a floor case before or after the cases it
// serves, but printTable has to run after the benchmarks. Rows keep the order in which their names
// first appeared.
class TableReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates (mean, stddev) are dropped: their suffix would be cut off with
            // "/repeats:" below, and a small deviation would then win as the fastest run.
            if (run.run_type != Run::RT_Iteration) continue;
            Row row;
            row.name = run.benchmark_name();
            const size_t repeats = row.name.find("/repeats:");
            if (repeats != std::string::npos) row.name.erase(repeats);
            row.error = run.error_occurred ? run.error_message : "";
            // The accumulated time is in seconds over all iterations: 0.5 s over 1,000,000
            // iterations is 500 ns. A run without iterations gives 0 instead of a division by
            // zero.
            const double perOpNs =
                run.iterations ? run.real_accumulated_time * 1e9 / (double)run.iterations : 0;
            row.perOpNs = perOpNs;
            // -1 marks a counter the case did not set, so that a measured 0 (no allocations) still
            // prints as 0 and not as "-".
            auto get = [&](const char* key) {
                auto it = run.counters.find(key);
                return it == run.counters.end() ? -1.0 : (double)it->second;
            };
            row.items = get("items");
            row.allocs = get("allocs");
            row.selectMs = get("select_ms");
            row.executeMs = get("execute_ms");
            row.selectMaxMs = get("select_max_ms");
            row.executeMaxMs = get("execute_max_ms");
            // Repetitions: the fastest one stands for the case (the others met a busier machine).
            bool merged = false;
            for (Row& r : rows_)
                if (r.name == row.name) {
                    // A failed run never replaces a row, and a good run replaces a failed one
                    // whatever its time, since a failed run may carry 0 ns. The whole row is taken
                    // over, so all figures come from the same repetition.
                    if (row.error.empty() && (row.perOpNs < r.perOpNs || !r.error.empty())) r = row;
                    merged = true;
                }
            if (!merged) rows_.push_back(row);
        }
    }

    void printTable() const {
        cpu_set_t set;
        int cores = (int)std::thread::hardware_concurrency();
        // The affinity mask narrows the count when the process is pinned to some of the cores.
        if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
        std::printf("\nMachine: %u cores (%d usable by this process); times are real time on one thread.\n",
                    std::thread::hardware_concurrency(), cores);
        std::printf("%-50s %7s %12s %10s %10s %10s %7s %7s\n", "case", "items", "ns/op", "ns/item",
                    "Mitems/s", "floor ns", "ratio", "allocs");
        for (const Row& r : rows_) {
            if (r.name.rfind("floor:", 0) == 0) continue;
            const double items = r.items > 0 ? r.items : 1;
            const double perItem = r.perOpNs / items;
            const Row* f = floorOf(r.name);
            // Both sides are per item, so case and floor may differ in items: 25,600 ns for 256
            // items is 100 ns, a floor of 640 ns for 64 items is 10 ns, ratio 10.0.
            const double floorItem = f ? f->perOpNs / (f->items > 0 ? f->items : 1) : 0;
            char floorText[32] = "-", ratioText[32] = "-", allocText[32] = "-";
            if (floorItem > 0) {
                std::snprintf(floorText, sizeof floorText, "%.2f", floorItem);
                std::snprintf(ratioText, sizeof ratioText, "%.1f", perItem / floorItem);
            }
            if (r.allocs >= 0) std::snprintf(allocText, sizeof allocText, "%.0f", r.allocs);
            std::printf("%-50s %7.0f %12.1f %10.2f %10.3f %10s %7s %7s%s%s\n", r.name.c_str(), items,
                        r.perOpNs, perItem, perItem > 0 ? 1e3 / perItem : 0, floorText, ratioText, allocText,
                        r.error.empty() ? "" : "  ERROR: ", r.error.c_str());
            if (r.selectMs >= 0)
                std::printf(
                    "  command -> select frame: %.2f ms average, %.2f ms worst; confirmation -> execute "
                    "frame: %.2f ms average, %.2f ms worst (worker cycle 20 ms)\n",
                    r.selectMs, r.selectMaxMs, r.executeMs, r.executeMaxMs);
        }
    }

  private:
    struct Row {
        std::string name, error;
        double perOpNs = 0, items = -1, allocs = -1;
        double selectMs = -1, executeMs = -1, selectMaxMs = -1, executeMaxMs = -1;
    };

    // "floor:rqb/40" serves "rqb/40/plain" and wins over "floor:rqb"; it does not serve "rqb/400",
    // because the match must end at a "/" or at the end of the name. The pointer is into rows_ and
    // holds only until a row is added.
    const Row* floorOf(const std::string& name) const {
        const std::string wanted = "floor:" + name;
        const Row* best = nullptr;
        for (const Row& r : rows_)
            if (r.name.rfind("floor:", 0) == 0 && wanted.rfind(r.name, 0) == 0 &&
                (wanted.size() == r.name.size() || wanted[r.name.size()] == '/') &&
                (!best || r.name.size() > best->name.size()))
                best = &r;
        return best;
    }

    std::vector<Row> rows_;
};

} // namespace bench
