// The records and views a run can keep besides its trace: a pcapng recording, the time view, an SVG plot
// and a CSV file of values. Built from the command line's options and attached to a Runner.
#pragma once

#include "plot.h"
#include "recorder.h"
#include "timeview.h"
#include "values_log.h"

#include <memory>

namespace tmhost {

struct ExtrasOptions {
    std::string record, plot, csv; // file names; empty: not kept
    std::string plotObjects;       // "3:7:101,4:2:1"
    bool showTimes = false;        // every time packet as it comes (the summary has them anyway)
};

class RunExtras {
  public:
    // false with a reason for a file that cannot be written or a bad object list.
    bool open(const ExtrasOptions& options, std::string* error);
    std::vector<RunTap*> taps();
    // At the end of the run: files closed and written (the runner's tearDown does it too).
    void finish();

  private:
    ExtrasOptions options_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<TimeView> times_;
    std::unique_ptr<Plot> plot_;
    std::unique_ptr<CsvLog> csv_;
    bool finished_ = false;
};

} // namespace tmhost
