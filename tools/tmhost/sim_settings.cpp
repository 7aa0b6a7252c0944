// The settings of the built-in simulators, checked the same way whether they come from a station's
// <transport> or from `simulate --set`.
#include "lang.h"
#include "said.h"
#include "station.h"
#include "text.h"

#include "simulator.h"

#include <cctype>
#include <functional>

namespace tmhost {

namespace {

using Check = std::function<bool(const std::string& value, std::string* what)>;

Check number(int64_t low, int64_t high) {
    return [low, high](const std::string& value, std::string* what) {
        int64_t v;
        if (parseNumber(value, low, high, &v)) return true;
        *what = trf("a number from %lld to %lld", (long long)low, (long long)high);
        return false;
    };
}

Check list(int64_t low, int64_t high) {
    return [low, high](const std::string& value, std::string* what) {
        std::vector<uint16_t> numbers;
        std::string bad;
        if (parseNumberList(value, low, high, &numbers, &bad)) return true;
        *what =
            trf("numbers and ranges from %lld to %lld such as 1-8,12; %s", (long long)low, (long long)high,
                (bad.empty() ? tr("an empty item") : trf("\"%s\" is not one", bad.c_str())).c_str());
        return false;
    };
}

// Any text passes, the empty one included.
Check text() {
    return [](const std::string&, std::string*) { return true; };
}

Check unit() {
    return [](const std::string& value, std::string* what) {
        bool ok = value.size() == 12;
        for (char ch : value)
            ok = ok && std::isxdigit(static_cast<unsigned char>(ch));
        if (!ok) *what = tr("12 hex digits, the unit address");
        return ok;
    };
}

struct Setting {
    std::string key;
    Check check;
};

const std::vector<Setting>& settingsOf(const std::string& kind) {
    static const std::vector<Setting> rqbus{{"password", text()},
                                            {"sender", number(0, 0xFFFFFFFFll)},
                                            {"useCrc", number(0, 1)},
                                            {"interval", number(10, 3600000)},
                                            {"skew", number(-kMaxSkewMs, kMaxSkewMs)},
                                            {"jitter", number(0, kMaxJitterMs)},
                                            {"seed", number(0, 0xFFFFFFFFll)},
                                            {"statuses", list(1, 65535)},
                                            {"analogs", list(1, 65535)}};
    static const std::vector<Setting> xalt{{"unit", unit()},
                                           {"interval", number(10, 3600000)},
                                           {"skew", number(-kMaxSkewMs, kMaxSkewMs)},
                                           {"jitter", number(0, kMaxJitterMs)},
                                           {"seed", number(0, 0xFFFFFFFFll)},
                                           {"blocks", number(1, 4)}};
    static const std::vector<Setting> none;
    return kind == "sim-rqbus" ? rqbus : kind == "sim-xalt" ? xalt : none;
}

} // namespace

const std::vector<std::string>& simSettingNames(const std::string& kind) {
    // Filled once per kind, in table order. The returned references stay valid because a map does
    // not move its entries when others are added.
    static std::map<std::string, std::vector<std::string>> names;
    auto& out = names[kind];
    if (out.empty())
        for (const Setting& s : settingsOf(kind))
            out.push_back(s.key);
    return out;
}

bool checkSimSettings(const std::string& kind, const std::map<std::string, std::string>& settings,
                      std::string* error, std::string* key) {
    const std::vector<Setting>& known = settingsOf(kind);
    for (const auto& [name, value] : settings) {
        *key = name;
        const Setting* setting = nullptr;
        for (const Setting& s : known)
            if (s.key == name) setting = &s;
        if (!setting) {
            std::vector<std::string> names = simSettingNames(kind);
            std::string nearest = closestName(name, names);
            if (!nearest.empty()) {
                *error = trf("unknown setting `%s` of %s; did you mean `%s`?", name.c_str(), kind.c_str(),
                             nearest.c_str());
            } else {
                std::string known;
                for (const std::string& n : names)
                    known += " " + n;
                *error =
                    trf("unknown setting `%s` of %s (known:%s)", name.c_str(), kind.c_str(), known.c_str());
            }
            return false;
        }
        std::string what;
        if (!setting->check(value, &what)) {
            *error = trf("bad %s=\"%s\" (%s)", name.c_str(), escapedText(value).c_str(), what.c_str());
            return false;
        }
    }
    return true;
}

Said simSenderWarning(const std::string& kind, const std::map<std::string, std::string>& settings) {
    auto it = settings.find("sender");
    int64_t id;
    if (kind != "sim-rqbus" || it == settings.end() || !parseNumber(it->second, 0, 0xFFFFFFFFll, &id))
        return {};
    const char* sender = it->second.c_str();
    if ((id & 0xFF) == 0x08 || (id & 0xFF) == 0xCC)
        return trBoth("sender %s: the driver never hears this device: a low byte 08 or CC marks KORVEN-IP-T "
                      "packets, so its frames are traced ??? (give it an id whose low byte is neither)",
                      sender);
    if (id == 0)
        return trBoth("sender %s: the driver hears this device but never lists it in the Devices row",
                      sender);
    if (id == kDriverSenderId)
        return trBoth("sender %s: the driver's own id: its frames and this device's carry the same sender id",
                      sender);
    return {};
}

} // namespace tmhost
