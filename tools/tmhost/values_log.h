// Every value the host received during a run, for `--csv FILE` (a spreadsheet) and the plot.
#pragma once

#include "tap.h"

#include <cstdio>
#include <mutex>

namespace tmhost {

struct ObjectAddress {
    uint32_t a = 0, b = 0, c = 0;
    bool operator<(const ObjectAddress& o) const { return a != o.a ? a < o.a : b != o.b ? b < o.b : c < o.c; }
    bool operator==(const ObjectAddress& o) const { return a == o.a && b == o.b && c == o.c; }
};
// "3:7:101,4:2:1"; false for anything else.
bool parseObjectList(const std::string& text, std::vector<ObjectAddress>* out);

// time,address,kind,value,quality,stamp: the PC clock at receipt, the object, its kind, the value as
// the host shows it, the quality byte, and the device's time stamp when the value carried one.
class CsvLog : public RunTap {
  public:
    ~CsvLog() override;
    bool open(const std::string& path, std::string* error);
    void value(const th::ValueRec& value) override;
    void finish() override;

  private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

} // namespace tmhost
