// A simulated RQ-BUS device: statuses and analogs with time stamps, its clock in time frames, and
// confirmations for select and execute. It checks the check word of every frame it receives.
#include "simulator.h"

#include "pc_clock.h"
#include "station.h"

#include <chrono>
#include <cmath>

namespace tmhost {

int64_t fieldClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() +
           driverClocksAdvancedMs();
}

FieldTime fieldTime(int64_t skewMs) {
    int64_t t = fieldClockMs() + skewMs, seconds = t / 1000, ms = t % 1000;
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    return {uint32_t(uint64_t(seconds)), uint16_t(ms)}; // modulo 2^32, as the counter goes round
}

// splitmix64: small, and the same series on every system and compiler.
int64_t Jitter::next() {
    if (maxMs_ <= 0) return 0;
    uint64_t z = state_ += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return int64_t(z % uint64_t(maxMs_ + 1));
}

void Simulator::sendTimePacket(int64_t nowMs, std::function<void()> sendIt) {
    if (!jitter_.on()) {
        sendIt();
        return;
    }
    int64_t delay = jitter_.next();
    say("time packet delayed " + std::to_string(delay) + " ms (jitter)");
    delayed_.emplace_back(nowMs + delay, std::move(sendIt));
    sendDue(nowMs);
}

void Simulator::sendDue(int64_t nowMs) {
    for (auto it = delayed_.begin(); it != delayed_.end();)
        if (it->first <= nowMs) {
            auto sendIt = std::move(it->second);
            it = delayed_.erase(it);
            sendIt();
        } else {
            ++it;
        }
}

namespace {

std::string attr(const std::map<std::string, std::string>& attrs, const char* key, const char* fallback) {
    auto it = attrs.find(key);
    return it == attrs.end() ? fallback : it->second;
}

// Settings were checked when read; a missing one takes its default.
int64_t attrNumber(const std::map<std::string, std::string>& attrs, const char* key, int64_t fallback) {
    int64_t v;
    return parseNumber(attr(attrs, key, ""), -kMaxSkewMs, kMaxSkewMs, &v) ? v : fallback;
}

std::vector<uint16_t> attrNumbers(const std::map<std::string, std::string>& attrs, const char* key,
                                  std::vector<uint16_t> fallback) {
    auto it = attrs.find(key);
    std::vector<uint16_t> out;
    std::string bad;
    return it != attrs.end() && parseNumberList(it->second, 1, 65535, &out, &bad) ? out : fallback;
}

class RqbusSimulator : public Simulator {
  public:
    explicit RqbusSimulator(const std::map<std::string, std::string>& attrs)
        : sender_(uint32_t(attrNumber(attrs, "sender", kDefaultSenderId))),
          useCrc_(attr(attrs, "useCrc", "1") != "0"), passwCrc_(passwordCrc(attr(attrs, "password", ""))),
          interval_(attrNumber(attrs, "interval", 1000)),
          statuses_(attrNumbers(attrs, "statuses", {1, 2, 3, 4})),
          analogs_(attrNumbers(attrs, "analogs", {101, 102})), skewMs_(attrNumber(attrs, "skew", 0)) {
        setJitter(attrNumber(attrs, "jitter", 0), uint64_t(attrNumber(attrs, "seed", 1)));
    }

    void fromDriver(const Bytes& bytes) override {
        RqbFrame in;
        bool checkOk = false;
        if (!rqbDecode(bytes, useCrc_, passwCrc_, &in, &checkOk)) return;
        say(std::string("received N=") + std::to_string(in.n) + " type " + std::to_string(in.type) + " COT " +
            std::to_string(in.cot) + ", check word " + (checkOk ? "good" : "BAD"));
        if (!checkOk || in.type != 3 || in.payload.size() < 3) return;
        uint8_t command = in.payload[2];
        if (in.cot == 6) {
            answer(in.payload, 7); // confirms select and execute alike
            if (!(command & 0x80)) answer(in.payload, 10);
        } else if (in.cot == 16) {
            answer(in.payload, 17);
        }
    }

    void tick(int64_t nowMs) override {
        sendDue(nowMs);
        if (nowMs - lastSend_ < interval_) return;
        lastSend_ = nowMs;
        const FieldTime field = fieldTime(skewMs_);
        Bytes stamp = cp56(field.seconds, field.ms);
        Bytes st;
        for (size_t i = 0; i < statuses_.size(); ++i) {
            putU16(st, statuses_[i]);
            st.push_back(uint8_t(0x08 | ((round_ + i) & 1))); // value with a time stamp
            st.insert(st.end(), stamp.begin(), stamp.end());
        }
        frame(2, 3, st);
        Bytes an;
        for (size_t i = 0; i < analogs_.size(); ++i) {
            putU16(an, analogs_[i]);
            an.push_back(0x08);
            putFloat(an, float(220.0 + 5.0 * std::sin(double(round_ + i))));
            an.insert(an.end(), stamp.begin(), stamp.end());
        }
        frame(1, 3, an);
        Bytes tm;
        putU32(tm, field.seconds);
        putU16(tm, field.ms);
        sendTimePacket(nowMs, [this, tm] { frame(4, 3, tm); });
        ++round_;
    }

  private:
    void frame(uint8_t type, uint8_t cot, const Bytes& payload) {
        RqbFrame f;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            f.n = n_++;
        }
        f.sender = sender_;
        f.type = type;
        f.cot = cot;
        f.payload = payload;
        send(rqbEncode(f, useCrc_, passwCrc_));
    }

    void answer(const Bytes& payload, uint8_t cot) {
        Bytes p(payload.begin(), payload.begin() + 3);
        say("answers control " + std::to_string(p[0] | p[1] << 8) + " with COT " + std::to_string(cot));
        frame(3, cot, p);
    }

    std::mutex mutex_;
    uint32_t sender_;
    bool useCrc_;
    uint32_t passwCrc_;
    int64_t interval_;
    std::vector<uint16_t> statuses_, analogs_;
    int64_t skewMs_;
    uint8_t n_ = 0;
    int64_t lastSend_ = INT64_MIN / 2;
    unsigned round_ = 0;
};

} // namespace

std::unique_ptr<Simulator> makeRqbusSimulator(const std::map<std::string, std::string>& attrs) {
    return std::make_unique<RqbusSimulator>(attrs);
}

} // namespace tmhost
