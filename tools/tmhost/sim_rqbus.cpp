// A simulated RQ-BUS device: statuses and analogs with time stamps, its clock in time frames, and
// confirmations for select and execute. It checks the check word of every frame it receives.
#include "lang.h"
#include "simulator.h"

#include "pc_clock.h"
#include "station.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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
    say(trBoth("time packet delayed %d ms (jitter)", int(delay)));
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
    // A list that does not parse as a whole is dropped for the fallback; no partial list is used.
    return it != attrs.end() && parseNumberList(it->second, 1, 65535, &out, &bad) ? out : fallback;
}

// "on", "off", "auto": a held value, or -1 for the simulator's own.
bool parseHeld(const std::string& word, int* held) {
    if (word != "on" && word != "off" && word != "auto") return false;
    *held = word == "auto" ? -1 : word == "on";
    return true;
}

std::string numbersText(const std::vector<uint16_t>& numbers) {
    std::string out;
    for (uint16_t n : numbers)
        out += (out.empty() ? "" : ",") + std::to_string(n);
    return out;
}

class RqbusSimulator : public Simulator {
  public:
    explicit RqbusSimulator(const std::map<std::string, std::string>& attrs)
        : sender_(uint32_t(attrNumber(attrs, "sender", kDefaultSenderId))),
          useCrc_(attr(attrs, "useCrc", "1") != "0"), passwCrc_(passwordCrc(attr(attrs, "password", ""))),
          interval_(attrNumber(attrs, "interval", 1000)),
          statuses_(attrNumbers(attrs, "statuses", {1, 2, 3, 4})),
          analogs_(attrNumbers(attrs, "analogs", {101, 102})) {
        setSkew(attrNumber(attrs, "skew", 0));
        setJitter(attrNumber(attrs, "jitter", 0), uint64_t(attrNumber(attrs, "seed", 1)));
    }

    void fromDriver(const Bytes& bytes) override {
        if (silent()) return;
        RqbFrame in;
        bool checkOk = false;
        if (!rqbDecode(bytes, useCrc_, passwCrc_, &in, &checkOk)) return;
        say(trBoth(checkOk ? "received N=%u type %u COT %u, check word good"
                           : "received N=%u type %u COT %u, check word BAD",
                   unsigned(in.n), unsigned(in.type), unsigned(in.cot)));
        if (!checkOk || in.type != 3 || in.payload.size() < 3) return;
        uint8_t command = in.payload[2];
        Answering mode;
        int64_t delay;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mode = answering_;
            delay = answerDelayMs_;
        }
        if (mode == Answering::Ignore) {
            say(trBoth("does not answer control %d (control ignore)", in.payload[0] | in.payload[1] << 8));
            return;
        }
        if (mode == Answering::Refuse) {
            answer(in.payload, 47, 0); // any cause but 7 and 10 fails the command
            return;
        }
        if (in.cot == 6) {
            answer(in.payload, 7, delay); // confirms select and execute alike
            if (!(command & 0x80)) answer(in.payload, 10, delay);
        } else if (in.cot == 16) {
            answer(in.payload, 17, delay);
        }
    }

    void tick(int64_t nowMs) override {
        nowMs_ = nowMs;
        sendDue(nowMs);
        sendHeldAnswers(nowMs);
        if (nowMs - lastSend_ < interval_) return;
        lastSend_ = nowMs;
        const FieldTime field = fieldTime(skewMs_);
        const FieldTime stamped = fieldTime(skewMs_ + stampMinutes_ * 60000);
        Bytes stamp = cp56(stamped.seconds, stamped.ms);
        if (stampInvalid_) stamp[2] |= 0x80;
        Bytes st;
        for (size_t i = 0; i < statuses_.size(); ++i) {
            uint16_t n = statuses_[i];
            auto held = heldStatus_.find(n);
            int value = held != heldStatus_.end() ? held->second : int((round_ + i) & 1);
            putU16(st, n);
            st.push_back(qualityOf(n, uint8_t(value))); // with a time stamp
            st.insert(st.end(), stamp.begin(), stamp.end());
        }
        frame(2, 3, st);
        Bytes an;
        for (size_t i = 0; i < analogs_.size(); ++i) {
            uint16_t n = analogs_[i];
            auto held = heldAnalog_.find(n);
            putU16(an, n);
            an.push_back(qualityOf(n, 0));
            putFloat(an, held != heldAnalog_.end() ? held->second
                                                   : float(220.0 + 5.0 * std::sin(double(round_ + i))));
            an.insert(an.end(), stamp.begin(), stamp.end());
        }
        frame(1, 3, an);
        Bytes tm;
        putU32(tm, field.seconds);
        putU16(tm, field.ms);
        sendTimePacket(nowMs, [this, tm] { frame(4, 3, tm); });
        ++round_;
    }

  protected:
    bool actOnDevice(const std::vector<std::string>& w, std::string* said, std::string* error) override {
        const std::string& verb = w[0];
        int64_t n = 0;
        // `what`: the error's format (the action, its number, the numbers the device sends).
        auto object = [&](const std::vector<uint16_t>& of, const char* what) {
            if (w.size() >= 2 && parseNumber(w[1], 1, 65535, &n) &&
                std::find(of.begin(), of.end(), uint16_t(n)) != of.end())
                return true;
            *error = trf(what, verb.c_str(), w.size() >= 2 ? w[1].c_str() : "", numbersText(of).c_str());
            return false;
        };
        if (verb == "status") {
            int held;
            if (w.size() != 3 || !parseHeld(w[2], &held)) {
                *error = tr("usage: status N on|off|auto");
                return false;
            }
            if (!object(statuses_, trLater("%s %s: no status of that number on this device (it sends %s)")))
                return false;
            if (held < 0)
                heldStatus_.erase(uint16_t(n));
            else
                heldStatus_[uint16_t(n)] = held;
            *said = held < 0 ? trf("status %lld changes every round again", (long long)n)
                    : held   ? trf("status %lld held ON", (long long)n)
                             : trf("status %lld held OFF", (long long)n);
            return true;
        }
        if (verb == "analog") {
            char* end = nullptr;
            double v = w.size() == 3 ? std::strtod(w[2].c_str(), &end) : 0;
            bool isAuto = w.size() == 3 && w[2] == "auto";
            if (w.size() != 3 ||
                (!isAuto && (end == w[2].c_str() || *end || !std::isfinite(v) || std::fabs(v) > 3.4e38))) {
                *error = tr("usage: analog N VALUE|auto (a number as a single-precision float takes it)");
                return false;
            }
            if (!object(analogs_, trLater("%s %s: no analog of that number on this device (it sends %s)")))
                return false;
            if (isAuto)
                heldAnalog_.erase(uint16_t(n));
            else
                heldAnalog_[uint16_t(n)] = float(v);
            *said = isAuto ? trf("analog %lld follows its curve again", (long long)n)
                           : trf("analog %lld held at %s", (long long)n, w[2].c_str());
            return true;
        }
        if (verb == "quality") {
            int64_t bits = 0;
            bool isAuto = w.size() == 3 && w[2] == "auto";
            if (w.size() != 3 || (!isAuto && !parseNumber(w[2], 0, 0xFF, &bits))) {
                *error = tr(
                    "usage: quality N BITS|auto (the item's quality byte, 0 to 0xFF: 0x80 invalid, 0x40 not "
                    "valid, 0x30 flagged; bit 3, a stamp follows, stays set)");
                return false;
            }
            std::vector<uint16_t> both = statuses_;
            both.insert(both.end(), analogs_.begin(), analogs_.end());
            if (!object(both,
                        trLater("%s %s: no status or analog of that number on this device (it sends %s)")))
                return false;
            if (isAuto)
                quality_.erase(uint16_t(n));
            else
                quality_[uint16_t(n)] = uint8_t(bits);
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", unsigned(qualityOf(uint16_t(n), 0)));
            *said = isAuto ? trf("object %lld quality good again", (long long)n)
                           : trf("object %lld quality bits %s", (long long)n, hex);
            return true;
        }
        if (verb == "stamp") {
            int64_t minutes = 0;
            // One way of stamping at a time: an invalid stamp or one in another minute.
            if (w.size() == 2 && (w[1] == "invalid" || w[1] == "normal")) {
                stampInvalid_ = w[1] == "invalid";
                stampMinutes_ = 0;
            } else if (w.size() == 3 && w[1] == "minute" && parseNumber(w[2], -1440, 1440, &minutes)) {
                stampInvalid_ = false;
                stampMinutes_ = minutes;
            } else {
                *error = tr(
                    "usage: stamp invalid|minute N|normal (N: -1440 to 1440 minutes off the device clock)");
                return false;
            }
            *said = w[1] == "normal"    ? tr("stamps: the device clock again")
                    : w[1] == "invalid" ? tr("stamps: the invalid bit set")
                                        : trf("stamps: %+lld min off the device clock", (long long)minutes);
            return true;
        }
        if (verb == "control") {
            int64_t ms = 0;
            Answering mode;
            if (w.size() == 2 && w[1] == "refuse")
                mode = Answering::Refuse;
            else if (w.size() == 2 && w[1] == "ignore")
                mode = Answering::Ignore;
            else if (w.size() == 2 && w[1] == "normal")
                mode = Answering::Normal;
            else if (w.size() == 3 && w[1] == "delay" && parseNumber(w[2], 0, 600000, &ms))
                mode = Answering::Normal;
            else {
                *error = tr("usage: control refuse|delay MS|ignore|normal (MS: 0 to 600000)");
                return false;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                answering_ = mode;
                answerDelayMs_ = ms;
            }
            *said = mode == Answering::Refuse   ? tr("controls: refused (answers COT 47)")
                    : mode == Answering::Ignore ? tr("controls: never answered")
                    : ms                        ? trf("controls: answered %lld ms late", (long long)ms)
                                                : tr("controls: answered at once");
            return true;
        }
        if (verb == "badcrc") {
            if (w.size() != 2 || !parseNumber(w[1], 0, 1000000, &n)) {
                *error = tr("usage: badcrc N (the next N frames with a wrong check word, 0 to 1000000)");
                return false;
            }
            if (!useCrc_) {
                *error = tr("badcrc: this device sends no check word (useCrc=0)");
                return false;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                badChecks_ = n;
            }
            *said = trf("the next %lld frames with a wrong check word", (long long)n);
            return true;
        }
        return false;
    }

  private:
    enum class Answering { Normal, Refuse, Ignore };

    uint8_t qualityOf(uint16_t n, uint8_t value) const {
        auto it = quality_.find(n);
        uint8_t q = it == quality_.end() ? 0 : it->second;
        if (!(q & 0x04)) q = uint8_t((q & ~1) | value); // a two-bit status keeps the bits given
        return uint8_t(q | 0x08);
    }

    void frame(uint8_t type, uint8_t cot, const Bytes& payload) {
        RqbFrame f;
        bool spoil = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            f.n = n_++;
            if (badChecks_ > 0 && !silent()) {
                --badChecks_;
                spoil = true;
            }
        }
        f.sender = sender_;
        f.type = type;
        f.cot = cot;
        f.payload = payload;
        Bytes out = rqbEncode(f, useCrc_, passwCrc_);
        if (spoil) out.back() ^= 0x5A;
        send(out);
    }

    void answer(const Bytes& payload, uint8_t cot, int64_t delayMs) {
        Bytes p(payload.begin(), payload.begin() + 3);
        const int control = p[0] | p[1] << 8;
        if (delayMs <= 0) {
            say(trBoth("answers control %d with COT %u", control, unsigned(cot)));
            frame(3, cot, p);
            return;
        }
        say(trBoth("answers control %d with COT %u in %d ms (control delay)", control, unsigned(cot),
                   int(delayMs)));
        std::lock_guard<std::mutex> lock(mutex_);
        heldAnswers_.push_back({nowMs_ + delayMs, cot, p});
    }

    void sendHeldAnswers(int64_t nowMs) {
        std::vector<HeldAnswer> due;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = heldAnswers_.begin(); it != heldAnswers_.end();)
                if (it->dueMs <= nowMs) {
                    due.push_back(*it);
                    it = heldAnswers_.erase(it);
                } else {
                    ++it;
                }
        }
        for (const HeldAnswer& a : due)
            frame(3, a.cot, a.payload);
    }

    struct HeldAnswer {
        int64_t dueMs;
        uint8_t cot;
        Bytes payload;
    };

    std::mutex mutex_;
    uint32_t sender_;
    bool useCrc_;
    uint32_t passwCrc_;
    int64_t interval_;
    std::vector<uint16_t> statuses_, analogs_;
    uint8_t n_ = 0;
    int64_t lastSend_ = INT64_MIN / 2;
    unsigned round_ = 0;
    std::atomic<int64_t> nowMs_{0}; // the last tick's, for answers the driver's threads hold back
    // Field actions: the bench host's loop only, but for those marked.
    std::map<uint16_t, int> heldStatus_;
    std::map<uint16_t, float> heldAnalog_;
    std::map<uint16_t, uint8_t> quality_;
    bool stampInvalid_ = false;
    int64_t stampMinutes_ = 0;
    Answering answering_ = Answering::Normal; // under mutex_
    int64_t answerDelayMs_ = 0;               // under mutex_
    int64_t badChecks_ = 0;                   // under mutex_
    std::vector<HeldAnswer> heldAnswers_;     // under mutex_
};

} // namespace

std::unique_ptr<Simulator> makeRqbusSimulator(const std::map<std::string, std::string>& attrs) {
    return std::make_unique<RqbusSimulator>(attrs);
}

} // namespace tmhost
