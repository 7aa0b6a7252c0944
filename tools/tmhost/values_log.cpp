/*
 * Reads lists of object addresses, and writes received values to a CSV file as they come, one row
 * per value under a lock, between open() and finish().
 */
#include "values_log.h"

#include "display.h"
#include "lang.h"
#include "output.h"

#include "testhost/files.h"

namespace tmhost {

bool parseObjectList(const std::string& text, std::vector<ObjectAddress>* out) {
    out->clear();
    size_t start = 0;
    // With `<` the empty item after a trailing comma would go unseen and "3:7:101," would pass;
    // this way it is parsed and refused.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        unsigned a, b, c;
        // Catches what follows the third number: "3:7:101x" fills four fields and is refused. On
        // false, `out` may still hold the items before the bad one.
        char tail;
        if (std::sscanf(item.c_str(), "%u:%u:%u%c", &a, &b, &c, &tail) != 3 || a > 255 || b > 255 ||
            c > 65535)
            return false;
        out->push_back({a, b, c});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !out->empty();
}

CsvLog::~CsvLog() {
    finish();
}

bool CsvLog::open(const std::string& path, std::string* error) {
    file_ = th::openFile(path, "w");
    if (!file_) {
        *error = path + ": " + tr("cannot write the file");
        return false;
    }
    std::fprintf(file_, "time,address,kind,value,quality,stamp\n");
    return true;
}

void CsvLog::value(const th::ValueRec& v) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_) return;
    std::string stamp = v.hasTime ? isoText(int64_t(v.time.time) * 1000 + v.time.ms % 1000) : "";
    std::fprintf(file_, "%s,%s,%s,%s,%u,%s\n", isoText(pcClockMs()).c_str(),
                 tmaText(v.value.tmaA, v.value.tmaB, v.value.tmaC).c_str(), kindName(v.value.kind),
                 valueText(v.value).c_str(), unsigned(v.value.quality), stamp.c_str());
}

void CsvLog::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_) std::fclose(file_);
    // Null makes a later value() or a second finish(), such as the destructor's, do nothing.
    file_ = nullptr;
}

} // namespace tmhost
