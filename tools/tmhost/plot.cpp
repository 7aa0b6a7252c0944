/*
 * Collects the values of chosen objects during a run and draws them, with the clock offsets of
 * each device, as one SVG picture. Plot::value turns each received value into a number and stores
 * it with its run time under the mutex; Plot::finish passes these series and the time entries to
 * plotSvg and writes the file. plotSvg first settles a time axis shared by the panels, then stacks
 * one panel per device and one per object, each with its own vertical range.
 */
#include "plot.h"

#include "display.h"
#include "lang.h"
#include "said.h"
#include "output.h"

#include "testhost/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tmhost {

namespace {

// In SVG units. The drawing area is 960 - 80 - 24 = 856 wide, and kGap has to hold one panel's
// time labels and the next panel's title.
constexpr double kWidth = 960, kLeft = 80, kRight = 24, kPanel = 180, kGap = 56, kTop = 40;

std::string xml(const std::string& text) {
    std::string out;
    for (char c : shownText(text)) { // the driver's names in code page 1251, the bench host's UTF-8
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// Keeps labels short at both extremes: 2500000 becomes 2.5e+06, while 1500 stays 1500. Zero is
// excluded from the small case.
std::string label(double v) {
    char b[32];
    if (std::fabs(v) >= 1e6 || (std::fabs(v) < 1e-3 && v != 0))
        std::snprintf(b, sizeof b, "%.3g", v);
    else
        std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// Round tick steps (1, 2, 5 times a power of ten) for a range.
double tickStep(double span) {
    // Written as a negation so that NaN is caught as well as zero and negative spans; the
    // logarithm below needs a positive number.
    if (!(span > 0)) return 1;
    // Aims at about five steps. A span of 7 gives raw 1.4 and power 1, so the step is 2; a span of
    // 100 gives raw 20 and power 10, so the step is 20.
    double raw = span / 5, power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) return m * power;
    return 10 * power;
}

// Maps data to picture coordinates. x1 must differ from x0 and y1 from y0, or the divisions fail;
// plotSvg widens the time axis and calls range() to make sure of it.
struct Frame {
    double top, x0, x1, y0, y1; // panel top in the picture; data ranges
    double px(double x) const { return kLeft + (x - x0) / (x1 - x0) * (kWidth - kLeft - kRight); }
    // SVG y grows downwards, so the value is subtracted: y1 lands on the panel's top edge and y0
    // on its bottom.
    double py(double y) const { return top + kPanel - (y - y0) / (y1 - y0) * kPanel; }
};

// Must run before a panel's data is added, because SVG paints in document order and the filled
// panel would cover earlier lines.
void axes(std::string& out, const Frame& f, const std::string& title, const std::string& unit) {
    out += "<text x=\"" + num(kLeft) + "\" y=\"" + num(f.top - 10) + "\" class=\"title\">" + xml(title) +
           "</text>\n";
    out += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(f.top) + "\" width=\"" + num(kWidth - kLeft - kRight) +
           "\" height=\"" + num(kPanel) + "\" class=\"panel\"/>\n";
    double ys = tickStep(f.y1 - f.y0);
    // Starts at the first multiple of the step inside the range. The small allowance keeps the
    // last line when repeated adding has drifted slightly past y1.
    for (double y = std::ceil(f.y0 / ys) * ys; y <= f.y1 + ys * 1e-9; y += ys) {
        out += "<line x1=\"" + num(kLeft) + "\" x2=\"" + num(kWidth - kRight) + "\" y1=\"" + num(f.py(y)) +
               "\" y2=\"" + num(f.py(y)) + "\" class=\"grid\"/>\n";
        // The same drift can leave a tiny number where zero is meant, so it is labelled 0.
        out += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(f.py(y) + 4) + "\" class=\"ylabel\">" +
               label(std::fabs(y) < ys * 1e-9 ? 0 : y) + "</text>\n";
    }
    double xs = tickStep(f.x1 - f.x0);
    for (double x = std::ceil(f.x0 / xs) * xs; x <= f.x1 + xs * 1e-9; x += xs)
        out += "<text x=\"" + num(f.px(x)) + "\" y=\"" + num(f.top + kPanel + 16) + "\" class=\"xlabel\">" +
               trf("%s s", label(x).c_str()) + "</text>\n";
    out += "<text x=\"12\" y=\"" + num(f.top + kPanel / 2) + "\" class=\"unit\" transform=\"rotate(-90 12 " +
           num(f.top + kPanel / 2) + ")\">" + xml(unit) + "</text>\n";
}

// Widens a range so that the curve does not touch the frame and the height is never zero. 0 to 100
// becomes -8 to 108, and a flat 50 becomes 45 to 55.
void range(double* lo, double* hi) {
    // The callers start with lo at 1e300 and hi at -1e300, so lo is still above hi when there was
    // no data; the result is then -1 to 1.
    if (*lo > *hi) *lo = *hi = 0;
    if (*hi - *lo < 1e-9) {
        double pad = std::max(1.0, std::fabs(*hi) * 0.1);
        *lo -= pad;
        *hi += pad;
    } else {
        double pad = (*hi - *lo) * 0.08;
        *lo -= pad;
        *hi += pad;
    }
}

} // namespace

std::string plotSvg(const std::vector<TimeEntry>& times, const std::vector<ObjectAddress>& objects,
                    const std::map<ObjectAddress, std::vector<Plot::Point>>& series,
                    const std::map<ObjectAddress, std::string>& kinds) {
    // One time axis for every panel: the run's seconds.
    double x0 = 1e300, x1 = -1e300;
    for (const TimeEntry& e : times) {
        x0 = std::min(x0, e.runMs / 1000.0);
        x1 = std::max(x1, e.runMs / 1000.0);
    }
    for (const auto& [address, points] : series)
        for (const Plot::Point& p : points) {
            x0 = std::min(x0, p.runMs / 1000.0);
            x1 = std::max(x1, p.runMs / 1000.0);
        }
    if (x0 > x1) x0 = x1 = 0;
    // At least one second wide, so that a single moment or an empty run still gives Frame::px a
    // width to divide by.
    if (x1 - x0 < 1) x1 = x0 + 1;

    // A vector rather than a map, so that the panels follow the order in which devices first
    // appear. The pointers refer into times, which must not change while the picture is built.
    std::vector<std::pair<std::string, std::vector<const TimeEntry*>>> devices;
    for (const TimeEntry& e : times) {
        std::string key = e.port + " " + e.device;
        auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.first == key; });
        if (it == devices.end()) {
            devices.push_back({key, {}});
            // push_back may have moved the elements, so the iterator is taken afresh.
            it = devices.end() - 1;
        }
        it->second.push_back(&e);
    }
    size_t panels = devices.size() + objects.size();
    // Without panels, room for one is kept for the message below. Three panels give 40 + 3 * 236 +
    // 20 = 768.
    double height = kTop + double(panels ? panels : 1) * (kPanel + kGap) + 20;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
                      num(kWidth) + "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(kWidth) + " " +
                      num(height) + "\">\n";
    out +=
        "<style>text{font-family:sans-serif;font-size:11px;fill:#222}.title{font-size:13px;font-weight:bold}"
        ".ylabel{text-anchor:end}.xlabel{text-anchor:middle}.unit{text-anchor:middle}"
        ".panel{fill:#fcfcfc;stroke:#888}.grid{stroke:#ddd}.offset{fill:none;stroke:#1f5fa8;stroke-width:1.5}"
        ".value{fill:none;stroke:#2a7d2a;stroke-width:1.5}.corr{stroke:#c0392b;stroke-dasharray:4 3}"
        ".mark{fill:#c0392b}.dot{fill:#1f5fa8}.refused{fill:#e67e22}.note{fill:#c0392b}</style>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += "<text x=\"" + num(kLeft) +
           "\" y=\"20\" class=\"title\">tmhost run: clock offsets (PC clock minus device "
           "time) and object values over the run</text>\n";
    out += "<g transform=\"translate(" + num(kWidth - 430) +
           ",34)\"><circle class=\"dot\" cx=\"0\" cy=\"-4\" "
           "r=\"3\"/><text x=\"8\" y=\"0\">" +
           xml(tr("time packet")) +
           "</text><path class=\"mark\" d=\"M90,-10 l6,10 h-12 z\"/><text x=\"100\" y=\"0\">" +
           xml(tr("correction (clock stepped)")) +
           "</text><circle class=\"refused\" cx=\"260\" cy=\"-4\" r=\"3\"/>" + "<text x=\"268\" y=\"0\">" +
           xml(tr("too big or failed")) + "</text></g>\n";
    double top = kTop + 24;
    if (!panels)
        out += "<text x=\"" + num(kLeft) + "\" y=\"" + num(top) + "\">" +
               xml(tr("no time packets and no chosen objects")) + "</text>\n";
    for (const auto& [name, entries] : devices) {
        double y0 = 1e300, y1 = -1e300;
        for (const TimeEntry* e : entries) {
            // Takes in the offset both before and after a move, so that the step drawn for a
            // correction stays inside the panel.
            y0 = std::min({y0, double(e->offsetMs), double(e->offsetMs + e->movedMs)});
            y1 = std::max({y1, double(e->offsetMs), double(e->offsetMs + e->movedMs)});
        }
        // Zero is always in view, so the distance from equal clocks can be read off the panel.
        y0 = std::min(y0, 0.0);
        y1 = std::max(y1, 0.0);
        range(&y0, &y1);
        Frame f{top, x0, x1, y0, y1};
        axes(out, f, trf("%s: clock offset", name.c_str()), tr("ms"));
        // The offset holds until the next packet measures it again; a correction steps it at once by
        // as much as the clock moved.
        out += "<polyline class=\"offset\" points=\"";
        // Offsets of 120 at 10 s and 1500 at 20 s, the second corrected by -1500, give the points
        // (10,120), (20,120), (20,1500) and (20,0).
        double held = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            double x = f.px(entries[i]->runMs / 1000.0);
            // Carries the old level along to this packet's time first, which makes a step instead
            // of a slope. The first packet has no earlier level.
            if (i) out += num(x) + "," + num(f.py(held)) + " ";
            held = double(entries[i]->offsetMs);
            out += num(x) + "," + num(f.py(held)) + " ";
            if (entries[i]->decision == ClockDecision::Corrected) {
                held += double(entries[i]->movedMs);
                out += num(x) + "," + num(f.py(held)) + " ";
            }
        }
        out += "\"/>\n";
        for (const TimeEntry* e : entries) {
            double x = f.px(e->runMs / 1000.0), y = f.py(double(e->offsetMs));
            // The casts match %lld, since the arguments are not converted to fit the format.
            std::string tip = trf("%s: offset %lld ms, %s", dateText(e->pcMs).c_str(), (long long)e->offsetMs,
                                  tr(decisionName(e->decision)));
            if (e->decision == ClockDecision::Corrected) {
                out += "<line class=\"corr\" x1=\"" + num(x) + "\" x2=\"" + num(x) + "\" y1=\"" + num(top) +
                       "\" y2=\"" + num(top + kPanel) + "\"/>\n";
                // The tip of the triangle is 7 above the measured offset and its base 3 below, so
                // the mark sits around the point.
                out += "<path class=\"mark\" d=\"M" + num(x) + "," + num(y - 7) + " l6,10 h-12 z\"><title>" +
                       xml(tip) + "</title></path>\n";
                out += "<text class=\"note\" x=\"" + num(x + 4) + "\" y=\"" + num(top + 12) + "\">" +
                       xml(trf("corrected %lld ms", (long long)e->movedMs)) + "</text>\n";
            } else {
                const char* cls = e->decision == ClockDecision::TooBig || e->decision == ClockDecision::Failed
                                      ? "refused"
                                      : "dot";
                out += "<circle class=\"" + std::string(cls) + "\" cx=\"" + num(x) + "\" cy=\"" + num(y) +
                       "\" r=\"2.5\"><title>" + xml(tip) + "</title></circle>\n";
            }
        }
        top += kPanel + kGap;
    }
    for (const ObjectAddress& o : objects) {
        auto it = series.find(o);
        static const std::vector<Plot::Point> none;
        const std::vector<Plot::Point>& points = it == series.end() ? none : it->second;
        double y0 = 1e300, y1 = -1e300;
        for (const Plot::Point& p : points) {
            y0 = std::min(y0, p.value);
            y1 = std::max(y1, p.value);
        }
        // With no points this gives -1 to 1, so a chosen object that never sent a value still gets
        // an empty panel.
        range(&y0, &y1);
        Frame f{top, x0, x1, y0, y1};
        auto kind = kinds.find(o);
        std::string title = kind == kinds.end()
                                ? trf("%s (no value received)", tmaText(o.a, o.b, o.c).c_str())
                                : tmaText(o.a, o.b, o.c) + " " + tr(kind->second);
        axes(out, f, title, tr("value"));
        if (!points.empty()) {
            // A step line: a value holds until the next one.
            out += "<polyline class=\"value\" points=\"";
            for (size_t i = 0; i < points.size(); ++i) {
                // Repeats the previous value at the new time, so that the line runs level and then
                // jumps.
                if (i)
                    out += num(f.px(points[i].runMs / 1000.0)) + "," + num(f.py(points[i - 1].value)) + " ";
                out += num(f.px(points[i].runMs / 1000.0)) + "," + num(f.py(points[i].value)) + " ";
            }
            out += "\"/>\n";
        }
        top += kPanel + kGap;
    }
    out += "</svg>\n";
    return out;
}

// Values of objects that were not chosen, or of other widths than 1, 16 and 32 bits, are dropped
// before anything is stored. The list of objects is searched without the lock, so it has to stay
// unchanged while values arrive.
void Plot::value(const th::ValueRec& v) {
    ObjectAddress o{v.value.tmaA, v.value.tmaB, v.value.tmaC};
    if (std::find(objects_.begin(), objects_.end(), o) == objects_.end()) return;
    double value = 0;
    switch (v.value.bits) {
    case 1:
        value = v.value.value[0];
        break;
    case 16:
        // Low byte first, and signed: the bytes FF FF give -1, not 65535.
        value = int16_t(v.value.value[0] | v.value.value[1] << 8);
        break;
    case 32: {
        float f;
        // Copied bytewise because the buffer need not be aligned for a float, and reading it
        // through a float pointer would break the aliasing rules.
        std::memcpy(&f, v.value.value, 4);
        // Infinity or NaN would spoil the range and the coordinates in the SVG, so they are
        // plotted as 0.
        value = std::isfinite(f) ? f : 0;
        break;
    }
    default:
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Point>& points = series_[o];
    kinds_[o] = kindName(v.value.kind);
    if (points.size() >= kMaxPoints) {
        // Keep the whole run in view: every second older point goes.
        std::vector<Point> thinned;
        // Keeps indexes 0, 2, 4 and so on, so the first point survives each round. Older stretches
        // become coarser with every thinning, while new points come in at full detail.
        for (size_t i = 0; i < points.size(); i += 2)
            thinned.push_back(points[i]);
        points.swap(thinned);
    }
    // Stamped with the steady run clock, so that moving the PC clock does not shift the points
    // along the axis.
    points.push_back({runClockMs(), value});
}

// Writes the picture once; later calls return at once. The events are sent with this mutex held,
// so an output listener or writer must not call back into the plot.
void Plot::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (written_) return;
    std::string svg =
        plotSvg(times_ ? times_->entries() : std::vector<TimeEntry>{}, objects_, series_, kinds_);
    std::FILE* f = th::openFile(path_, "w");
    if (!f) {
        Output::get().event("error", trf("%s: cannot write the plot", path_.c_str()),
                            {{"text", path_ + ": cannot write the plot"}});
        // written_ is still false here, so a later call tries again.
        return;
    }
    std::fwrite(svg.data(), 1, svg.size(), f);
    std::fclose(f);
    written_ = true;
    Output::get().event("plot", trf("plot written to %s", path_.c_str()), {{"file", path_}});
}

} // namespace tmhost
