// A simulated KORVEN-IP-T unit: its time every second, analog blocks and a status word, behind its
// unit-address header when one is configured.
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
        if (parseNumber(get("skew", "0"), -kMaxSkewMs, kMaxSkewMs, &v)) skewMs_ = v;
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
            for (int i = 0; i < 8; ++i)
                values.push_back(int16_t((block + 1) * 100 + i - int(round_ % 3)));
            send(xaltAnalogs(unit_, uint8_t(block), 0, values));
        }
        send(xaltStatuses(unit_, 0x5u << (round_ % 4)));
        ++round_;
    }

  private:
    Bytes unit_;
    int64_t interval_ = 1000;
    int64_t skewMs_ = 0;
    int blocks_ = 2;
    int64_t lastSend_ = INT64_MIN / 2;
    unsigned round_ = 0;
};

} // namespace

std::unique_ptr<Simulator> makeXaltSimulator(const std::map<std::string, std::string>& attrs) {
    return std::make_unique<XaltSimulator>(attrs);
}

} // namespace tmhost
