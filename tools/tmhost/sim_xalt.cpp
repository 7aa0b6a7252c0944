// A simulated KORVEN-IP-T unit: its time every second, analog blocks and a status word, behind its
// unit-address header when one is configured.
#include "lang.h"
#include "simulator.h"

#include "station.h"

#include <cstdio>

namespace tmhost {

namespace {

class XaltSimulator : public Simulator {
  public:
    explicit XaltSimulator(const std::map<std::string, std::string>& attrs) {
        auto get = [&](const char* key, const char* fallback) {
            auto it = attrs.find(key);
            return it == attrs.end() ? std::string(fallback) : it->second;
        };
        unsigned b[6];
        std::string unit = get("unit", "FACECC010203");
        if (std::sscanf(unit.c_str(), "%2x%2x%2x%2x%2x%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6)
            for (unsigned v : b)
                unit_.push_back(uint8_t(v));
        int64_t v;
        if (parseNumber(get("interval", "1000"), 10, 3600000, &v)) interval_ = v;
        if (parseNumber(get("skew", "0"), -kMaxSkewMs, kMaxSkewMs, &v)) setSkew(v);
        if (parseNumber(get("blocks", "2"), 1, 4, &v)) blocks_ = int(v);
        int64_t jitter = 0, seed = 1;
        parseNumber(get("jitter", "0"), 0, kMaxJitterMs, &jitter);
        parseNumber(get("seed", "1"), 0, 0xFFFFFFFFll, &seed);
        setJitter(jitter, uint64_t(seed));
    }

    void fromDriver(const Bytes&) override {} // the unit only talks

    void tick(int64_t nowMs) override {
        sendDue(nowMs);
        if (nowMs - lastSend_ < interval_) return;
        lastSend_ = nowMs;
        const FieldTime field = fieldTime(skewMs_);
        Bytes time = xaltTime(unit_, field.seconds, field.ms);
        sendTimePacket(nowMs, [this, time] { send(time); });
        for (int block = 0; block < blocks_; ++block) {
            std::vector<int16_t> values;
            for (int i = 0; i < 8; ++i) {
                auto held = heldAnalog_.find(block * 8 + i);
                values.push_back(held != heldAnalog_.end()
                                     ? held->second
                                     : int16_t((block + 1) * 100 + i - int(round_ % 3)));
            }
            send(xaltAnalogs(unit_, uint8_t(block), 0, values));
        }
        send(xaltStatuses(unit_, ((0x5u << (round_ % 4)) & ~heldMask_) | (heldBits_ & heldMask_)));
        ++round_;
    }

  protected:
    bool actOnDevice(const std::vector<std::string>& w, std::string* said, std::string* error) override {
        const std::string& verb = w[0];
        if (verb == "status") {
            int64_t bit;
            if (w.size() != 3 || !parseNumber(w[1], 0, 31, &bit) ||
                (w[2] != "on" && w[2] != "off" && w[2] != "auto")) {
                *error = tr("usage: status BIT on|off|auto (BIT: 0 to 31 of the unit's status word)");
                return false;
            }
            const uint32_t mask = 1u << bit;
            if (w[2] == "auto")
                heldMask_ &= ~mask;
            else
                heldMask_ |= mask;
            heldBits_ = w[2] == "on" ? heldBits_ | mask : heldBits_ & ~mask;
            *said = w[2] == "auto" ? trf("status bit %s follows its pattern again", w[1].c_str())
                    : w[2] == "on" ? trf("status bit %s held ON", w[1].c_str())
                                   : trf("status bit %s held OFF", w[1].c_str());
            return true;
        }
        if (verb == "analog") {
            unsigned block, index;
            char tail;
            int64_t v = 0;
            bool isAuto = w.size() == 3 && w[2] == "auto";
            if (w.size() != 3 || std::sscanf(w[1].c_str(), "%u:%u%c", &block, &index, &tail) != 2 ||
                index > 7 || (!isAuto && !parseNumber(w[2], -32768, 32767, &v))) {
                *error = tr("usage: analog BLOCK:INDEX VALUE|auto (INDEX 0 to 7, VALUE -32768 to 32767)");
                return false;
            }
            if (int(block) >= blocks_) {
                *error = trf("analog %s: the unit sends blocks 0 to %d", w[1].c_str(), int(blocks_ - 1));
                return false;
            }
            const int key = int(block * 8 + index);
            if (isAuto)
                heldAnalog_.erase(key);
            else
                heldAnalog_[key] = int16_t(v);
            *said = isAuto ? trf("analog %s follows its pattern again", w[1].c_str())
                           : trf("analog %s held at %s", w[1].c_str(), w[2].c_str());
            return true;
        }
        static const std::map<std::string, std::string> none{
            {"quality", trLater("quality: a KORVEN-IP-T unit sends no quality bits")},
            {"stamp",
             trLater("stamp: a KORVEN-IP-T unit stamps no values (its time comes in time packets: clock, "
                     "jitter)")},
            {"control", trLater("control: a KORVEN-IP-T unit takes no controls")},
            {"badcrc", trLater("badcrc: a KORVEN-IP-T unit sends no check word")}};
        auto it = none.find(verb);
        if (it != none.end()) *error = tr(it->second);
        return false;
    }

  private:
    Bytes unit_;
    int64_t interval_ = 1000;
    std::map<int, int16_t> heldAnalog_; // block * 8 + index
    uint32_t heldMask_ = 0, heldBits_ = 0;
    int blocks_ = 2;
    // Makes the first tick send immediately without overflowing the subtraction.
    int64_t lastSend_ = INT64_MIN / 2;
    unsigned round_ = 0;
};

} // namespace

std::unique_ptr<Simulator> makeXaltSimulator(const std::map<std::string, std::string>& attrs) {
    return std::make_unique<XaltSimulator>(attrs);
}

} // namespace tmhost
