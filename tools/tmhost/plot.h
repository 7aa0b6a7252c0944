// `tmhost run --plot FILE.svg`: per device, the clock offset over the run with every correction marked,
// then the values of the chosen objects over time. Plain SVG 1.1 that a browser shows as it is.
#pragma once

#include "timeview.h"
#include "values_log.h"

#include <map>
#include <mutex>

namespace tmhost {

class Plot : public RunTap {
  public:
    Plot(std::string path, const TimeView* times, std::vector<ObjectAddress> objects)
        : path_(std::move(path)), times_(times), objects_(std::move(objects)) {}
    void value(const th::ValueRec& value) override;
    void finish() override;
    bool written() const { return written_; }

    struct Point {
        int64_t runMs;
        double value;
    };
    static constexpr size_t kMaxPoints = 20000; // per object; older points are thinned beyond

  private:
    std::mutex mutex_;
    std::string path_;
    const TimeView* times_;
    std::vector<ObjectAddress> objects_;
    std::map<ObjectAddress, std::vector<Point>> series_;
    std::map<ObjectAddress, std::string> kinds_;
    bool written_ = false;
};

// The SVG document for these series: exposed for the tests.
std::string plotSvg(const std::vector<TimeEntry>& times, const std::vector<ObjectAddress>& objects,
                    const std::map<ObjectAddress, std::vector<Plot::Point>>& series,
                    const std::map<ObjectAddress, std::string>& kinds);

} // namespace tmhost
