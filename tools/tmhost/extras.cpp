/*
 * Creates the recording, time view, plot and CSV log a run asks for and hands them out as taps.
 * open comes first, then taps, and finish closes whatever was made.
 */
#include "extras.h"

#include "lang.h"
namespace tmhost {

// The object list is parsed before any file is opened, so a bad list leaves none behind. The time
// view must exist before the plot, which keeps a plain pointer to it.
bool RunExtras::open(const ExtrasOptions& options, std::string* error) {
    options_ = options;
    std::vector<ObjectAddress> objects;
    if (!options.plotObjects.empty() && !parseObjectList(options.plotObjects, &objects)) {
        *error = trf("--plot-objects takes A:B:C,... (for example 3:7:101,4:2:1), not \"%s\"",
                     options.plotObjects.c_str());
        return false;
    }
    // Every run has the time view (its summary); only the plot needs its entries: a long run or a flood
    // would otherwise fill 100000 of them.
    times_ = std::make_unique<TimeView>(options.showTimes ? showTimeEntry
                                                          : std::function<void(const TimeEntry&)>(),
                                        options.plot.empty() ? 0 : TimeView::kMaxEntries);
    if (!options.record.empty()) {
        recorder_ = std::make_unique<Recorder>();
        if (!recorder_->open(options.record, error)) return false;
    }
    if (!options.csv.empty()) {
        csv_ = std::make_unique<CsvLog>();
        if (!csv_->open(options.csv, error)) return false;
    }
    if (!options.plot.empty()) plot_ = std::make_unique<Plot>(options.plot, times_.get(), objects);
    return true;
}

std::vector<RunTap*> RunExtras::taps() {
    std::vector<RunTap*> out;
    for (RunTap* tap : std::initializer_list<RunTap*>{recorder_.get(), times_.get(), plot_.get(), csv_.get()})
        if (tap) out.push_back(tap);
    return out;
}

// The flag makes a second call harmless. Taps finish in the order taps lists them, the time view
// before the plot.
void RunExtras::finish() {
    if (finished_) return;
    finished_ = true;
    for (RunTap* tap : taps())
        tap->finish();
}

} // namespace tmhost
