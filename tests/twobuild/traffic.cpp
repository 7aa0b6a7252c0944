// The two-build comparison: seeded random traffic of every kind through a driver loaded by path, with
// everything the driver hands the host folded into one digest. The same program is built for Linux
// (librqbdrv.so on the emulated machine) and for Windows (rqbdrv.dll under Wine); compare.sh runs both
// and, when the digests differ, shows the first call that differs.
//
//   rqb_twobuild DRIVER SEED FRAMES [--log FILE] [--show OP]
#include "clock.h"
#include "recorder.h"

#include "host/qvs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using th::Bytes;
using twin::Recorder;

constexpr uint32_t kD = 0x10;
const char* const kPassword = "bench-secret";
// The field side's own view of RQ-BUS: frame types and the check word's mask.
constexpr uint32_t kCheckMask = 0x5A3C96E1u;
enum : uint8_t { kAnalogs = 1, kStatuses = 2, kControl = 3, kTime = 4, kMessage = 6 };
const uint8_t kUnit[6] = {0xFA, 0xCE, 0xCC, 0x01, 0x02, 0x03};
constexpr int64_t kClockStart = 1766000000000; // 2025-12-17 19:33:20 GMT

// A xorshift generator kept here so that a seed gives both builds the same numbers. The state must
// not be 0, as it would stay 0. One draw more or less shifts all the traffic after it.
struct Random {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // n must not be 0, so callers rule out empty containers before drawing an index.
    uint32_t below(uint32_t n) { return next() % n; }
    bool chance(uint32_t percent) { return below(100) < percent; }
};

// Low byte first: 0x2A in 4 bytes gives 2A 00 00 00. bytes may be at most 4, since v has 32 bits
// to shift.
void putLe(Bytes& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

// Seven bytes: the milliseconds within the minute in two, then minute, hour, day, month and
// two-digit year. 19:33:20 on 17.12.2025 has 20000 ms, so it gives 20 4E 21 13 11 0C 19.
Bytes cp56(int64_t unixMs) {
    const twin::Civil c = twin::civilOf(unixMs);
    Bytes out;
    putLe(out, (uint32_t)(c.second * 1000 + c.ms), 2);
    out.push_back((uint8_t)c.minute);
    out.push_back((uint8_t)c.hour);
    out.push_back((uint8_t)c.day);
    out.push_back((uint8_t)c.month);
    out.push_back((uint8_t)(c.year % 100));
    return out;
}

// Drives both ports from one random generator. setUp must succeed before run, which needs the
// ports and at least one subscriber, and tearDown comes last. Work that reaches the driver sits
// between begin and end, which number it from 0 for the log and --show.
class Traffic {
  public:
    // Without the + 1, seed 0 would give the generator state 0.
    Traffic(uint32_t seed, const std::string& driverPath)
        : rnd_{seed * 2654435761u + 1}, driverPath_(driverPath) {}

    bool setUp(std::string* error);
    void run(unsigned long frames);
    void tearDown();
    uint64_t ops() const { return op_; }

  private:
    void begin(const std::string& name) { Recorder::get().beginOp(op_, name); }
    void end() {
        Recorder::get().endOp();
        ++op_;
    }
    void result(const char* what, int r) {
        Recorder::get().add(std::string(what) + " -> " + std::to_string(r));
    }
    // Lets the started worker finish what the last call gave it to do: passes until one makes no call.
    void settle();

    Bytes rqbFrame(uint8_t type, const Bytes& payload);
    Bytes rqbPayload(uint8_t type);
    Bytes xaltMessage();
    void recvOne(unsigned long f);
    void command();
    void treeRequest();
    void describe(th::Port& port, const char* name);

    Random rnd_;
    std::string driverPath_;
    uint64_t op_ = 0;
    std::unique_ptr<th::Port> portA_, portB_; // A: RQ-BUS with controls, started; B: both kinds
    std::unique_ptr<th::Node> rqbA_, rqbB_, xaltB_;
    uint8_t n_ = 0;
    uint32_t cmdRef_ = 100;
    Bytes lastControl_; // payload of the last control frame port A sent
    std::vector<th::Path> rows_;
};

// The order matters: the driver must be loaded before its time calls can be routed, and the clock
// and the recorder must be in place before host.start, whose calls already count.
bool Traffic::setUp(std::string* error) {
    th::Host& host = th::Host::get();
    host.reset();
    if (!th::loadDriver(driverPath_, error)) return false;
    if (!twin::installClock(driverPath_, error)) return false;
    twin::setClockMs(kClockStart);
    Recorder& rec = Recorder::get();
    rec.install();
    // These answers belong to the base addresses 3:7 and 3:8 of the nodes below. Payloads mostly
    // draw analog numbers 80 to 419 and status numbers 1 to 340, so some fall outside the ranges
    // given here.
    rec.configure(HOST_CLASS_STATUS, 3, 7, 1, 300);
    rec.configure(HOST_CLASS_ANALOG, 3, 7, 90, 400);
    rec.configure(HOST_CLASS_STATUS, 3, 8, 1, 40);
    begin("start");
    result("TMInit 1", host.start());
    rqbA_ = std::make_unique<th::Node>("TMO_QRBUS");
    rqbA_->prop("qrbBaseTma", "3:7").prop("qrbPassw", kPassword).prop("rqbTcorCorrTime", "-");
    rqbA_->prop("rqbTcorTimeValidityStatus", "3:7:200");
    th::Node& controls = rqbA_->child("TMO_QRB_CTRLS");
    controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "12").prop("qrbCtlTma", "3:7:12");
    controls.child("TMO_QRB_CTRL")
        .prop("qrbCtlNum", "13")
        .prop("qrbCtlTma", "3:7:13")
        .prop("qrbCtlAddit", "+");
    controls.child("TMO_QRB_CTRL").prop("qrbCtlNum", "14").prop("qrbCtlTma", "3:7:14");
    rqbB_ = std::make_unique<th::Node>("TMO_QRBUS");
    rqbB_->prop("qrbBaseTma", "3:8").prop("qrbUseCrc", "0").prop("rqbTcorCorrTime", "-");
    xaltB_ = std::make_unique<th::Node>("TMO_XALT");
    xaltB_->prop("xaltMac", "FA:CE:CC:01:02:03")
        .prop("xaltCorrTime", "-")
        .prop("xaltTimeValidityStatus", "4:1:1");
    for (int i = 0; i < 3; ++i) {
        th::Node& a = xaltB_->child("xaltAnalog");
        a.prop("xaltAnalogBlk", std::to_string(i % 2)).prop("xaltAnalogIdx", std::to_string(i));
        a.prop("xaltAnalogTma", "4:2:" + std::to_string(i + 1));
    }
    xaltB_->child("xaltStatus").prop("xaltStatusIdx", "0").prop("xaltStatusTma", "4:3:1");
    xaltB_->child("xaltStatus").prop("xaltStatusIdx", "2").prop("xaltStatusTma", "4:3:3");

    portA_ = std::make_unique<th::Port>(kD, 1, 1);
    portB_ = std::make_unique<th::Port>(kD, 1, 2);
    rec.watch(*portA_);
    rec.watch(*portB_);
    th::Port* a = portA_.get();
    // watch is copied while the lambda is built, before the assignment replaces the handler, so
    // recording goes on. The payload lies between 9 header bytes and 4 check bytes; 16 bytes are
    // the least that hold a control payload of 3.
    portA_->onSend = [a, watch = portA_->onSend, this](const th::SendRec& s) {
        watch(s);
        // Frames go out from the worker; the payload of a control frame is kept for its confirmation.
        if (s.d != HOST_SEND_TMS && s.d != HOST_SEND_USERDATA && s.data.size() >= 16 && s.data[7] == 3)
            lastControl_.assign(s.data.begin() + 9, s.data.end() - 4);
        (void)a;
    };
    portA_->setLinkState(1);
    result("attach A", portA_->attach(*rqbA_));
    result("attach B rqbus", portB_->attach(*rqbB_));
    result("attach B xalt", portB_->attach(*xaltB_));
    result("start A", portA_->start());
    // The worker's first calls must fall into this operation; without the wait their place would
    // depend on thread timing.
    settle();
    end();
    // command draws an index below this count, which therefore must not be 0.
    if (Recorder::get().subscribers() == 0) {
        *error = "the worker made no subscriptions";
        return false;
    }
    begin("describe");
    describe(*portA_, "A");
    describe(*portB_, "B");
    end();
    return true;
}

// A round notes the worker calls so far, waits for tick reads and ends the wait if no call was
// added meanwhile. Giving up adds a line instead of stopping the program, so a stuck worker shows
// in the digest.
void Traffic::settle() {
    Recorder& rec = Recorder::get();
    for (int round = 0; round < 50; ++round) {
        const uint64_t calls = rec.workerCalls();
        // A pass reads the tick at most three times: seven reads hold a whole pass.
        if (!twin::waitWorkerTickReads(twin::workerTickReads(), 7)) {
            rec.add("worker: no pass within 10 s");
            return;
        }
        if (rec.workerCalls() == calls) return;
    }
    rec.add("worker: still busy after 50 rounds");
}

// Builds FA CE, the sender in 4 bytes, a counter, the type, a byte from cots, the payload and a
// 4-byte check word. The check is the CRC of everything before it, xored with the password's CRC
// and the mask, so it is computed last.
Bytes Traffic::rqbFrame(uint8_t type, const Bytes& payload) {
    static const uint32_t passwCrc = qvsCrc32(kPassword, (uint32_t)std::strlen(kPassword));
    static const uint32_t senders[] = {0x2A, 0x2A, 0x2A, 0x17, 0x0100002A, 0x5};
    const uint32_t sender = rnd_.chance(95) ? senders[rnd_.below(6)] : rnd_.next();
    // One counter serves both ports and all senders, so a single port sees gaps even without the
    // random jumps. It wraps from 255 to 0.
    n_ = (uint8_t)(rnd_.chance(90) ? n_ + 1 : rnd_.next());
    static const uint8_t cots[] = {3, 3, 3, 5, 6, 7, 10, 20, 47};
    Bytes f{0xFA, 0xCE};
    putLe(f, sender, 4);
    f.push_back(n_);
    f.push_back(type);
    f.push_back(type == 3 ? (uint8_t)(rnd_.chance(80) ? 7 : cots[rnd_.below(9)]) : cots[rnd_.below(9)]);
    f.insert(f.end(), payload.begin(), payload.end());
    uint32_t check = qvsCrc32(f.data(), (uint32_t)f.size()) ^ passwCrc ^ kCheckMask;
    if (rnd_.chance(8)) check ^= 1u << rnd_.below(32);
    putLe(f, check, 4);
    return f;
}

// An analog or status item is a 2-byte number, a flag byte, a 4-byte value for analogs and a
// 7-byte time if flag bit 0x08 is set, so 3 to 14 bytes before any cut.
Bytes Traffic::rqbPayload(uint8_t type) {
    Bytes p;
    if (type == kAnalogs || type == kStatuses) {
        const unsigned items = rnd_.below(40);
        for (unsigned i = 0; i < items; ++i) {
            const uint16_t base = type == kAnalogs ? 80 : 1;
            putLe(p, rnd_.chance(10) ? rnd_.next() : base + rnd_.below(340), 2);
            const uint8_t q = (uint8_t)rnd_.next();
            p.push_back(q);
            if (type == kAnalogs) {
                const int32_t r = (int32_t)rnd_.next();
                // Exact in float arithmetic (an integer times a power of two), so that the 32-bit build's
                // generator makes the same bytes.
                float v = rnd_.chance(50)   ? (float)(r % 8000000) * 0.0009765625f
                          : rnd_.chance(50) ? (float)(r % 100000) * 0.125f
                                            : 0.0f;
                uint32_t bits;
                std::memcpy(&bits, &v, 4);
                if (rnd_.chance(20)) bits = rnd_.next();
                putLe(p, bits, 4);
            }
            if (q & 0x08) {
                Bytes st = cp56(kClockStart - 400000000 + (int64_t)rnd_.below(800000000));
                if (rnd_.chance(20)) st[rnd_.below(7)] = (uint8_t)rnd_.next();
                p.insert(p.end(), st.begin(), st.end());
            }
        }
    } else if (type == kControl) {
        // The swap leaves lastControl_ empty, so a sent control is confirmed at most once, and the
        // early return spares it the random cut at the end.
        if (!lastControl_.empty() && rnd_.chance(70)) { // the device confirms
            p.swap(lastControl_);
            return p;
        }
        // 12 to 14 are the controls set up on port A. The other draw is cut to 16 bits, so 69999
        // goes out as 4463.
        putLe(p, rnd_.chance(80) ? 12 + rnd_.below(3) : rnd_.below(70000), 2);
        p.push_back((uint8_t)(rnd_.chance(50) ? rnd_.below(2) | (rnd_.chance(50) ? 0x80 : 0) : rnd_.next()));
    } else if (type == kTime) {
        p = cp56(kClockStart + (int64_t)rnd_.below(7200000) - 3600000);
        if (rnd_.chance(15)) p[rnd_.below(7)] = (uint8_t)rnd_.next();
    } else {
        const unsigned n = rnd_.below(24);
        for (unsigned i = 0; i < n; ++i)
            p.push_back(type == kMessage ? (uint8_t)(' ' + rnd_.below(95)) : (uint8_t)rnd_.next());
    }
    // The new length is below the present one, down to 0, and can end in the middle of an item.
    if (rnd_.chance(4) && !p.empty()) p.resize(rnd_.below((uint32_t)p.size()));
    return p;
}

// About 85 of 100 messages start with kUnit, the unit set as xaltMac on port B; half of the rest
// carry six random bytes and the other half no header. The four bodies are equally likely.
Bytes Traffic::xaltMessage() {
    Bytes m;
    if (rnd_.chance(85))
        m.assign(kUnit, kUnit + 6);
    else if (rnd_.chance(50))
        for (int i = 0; i < 6; ++i)
            m.push_back((uint8_t)rnd_.next());
    switch (rnd_.below(4)) {
    case 0: { // time
        m.insert(m.end(), {0x01, 0x18, 0x80, 0x01, 0x00});
        const int64_t at = kClockStart + (int64_t)rnd_.below(7200000) - 3600000;
        putLe(m, (uint32_t)(at / 1000), 4);
        putLe(m, rnd_.chance(90) ? (uint32_t)(at % 1000) : rnd_.below(65536), 2);
        break;
    }
    case 1: { // analog block
        // At most 64 values, so the length 2 * count is at most 128 and fits its byte.
        const uint8_t count = (uint8_t)rnd_.below(65);
        m.insert(m.end(),
                 {'H', 0x00, (uint8_t)rnd_.below(4), (uint8_t)(0x80 | rnd_.below(64)), (uint8_t)(2 * count)});
        for (unsigned i = 0; i < count; ++i)
            putLe(m, rnd_.next(), 2);
        break;
    }
    case 2: // status word
        m.insert(m.end(), {'D', ' ', 0x00, 0x00, 0x08});
        putLe(m, rnd_.next(), 4);
        break;
    default: {
        const unsigned n = rnd_.below(30);
        for (unsigned i = 0; i < n; ++i)
            m.push_back((uint8_t)rnd_.next());
    }
    }
    if (rnd_.chance(5) && !m.empty()) m.resize(rnd_.below((uint32_t)m.size()));
    return m;
}

// xalt messages go to port B alone, as A has no such node. Of 100 packets about 40 are first drawn
// for B and 35 of 100 of those are xalt, so about 14 in all.
void Traffic::recvOne(unsigned long f) {
    bool toA = rnd_.chance(60);
    Bytes packet;
    uint8_t type = 0;
    if (!toA && rnd_.chance(35)) {
        packet = xaltMessage();
    } else {
        static const uint8_t types[] = {1, 1, 1, 2, 2, 2, 4, 5, 6, 9};
        type = rnd_.chance(2) ? (uint8_t)kControl : types[rnd_.below(10)];
        // The started port's control frames each wait for its worker: few of them, but most of those
        // its worker's control frames await.
        if (type == kControl && toA) toA = rnd_.chance(lastControl_.empty() ? 5 : 60);
        packet = rqbFrame(type, rqbPayload(type));
        if (rnd_.chance(1)) packet.resize(rnd_.below((uint32_t)packet.size()));
    }
    th::Port& port = toA ? *portA_ : *portB_;
    if (rnd_.chance(1)) twin::advanceClockMs(rnd_.below(5000));
    begin("recv " + std::string(toA ? "A " : "B ") + std::to_string(f) +
          (type ? " type " + std::to_string(type) : " xalt"));
    result("TMRecv", port.recv(packet));
    if (toA && type == kControl) settle();
    end();
}

// Sends one command to a random known subscriber, mostly for controls 12 to 14 with on as 0 or 1;
// the other draws give further codes, addresses and values. The wait before end keeps what the
// worker does about it inside this operation.
void Traffic::command() {
    const size_t count = Recorder::get().subscribers();
    RqbSubscriber* record = Recorder::get().subscriber(rnd_.below((uint32_t)count));
    static const uint16_t codes[] = {1024, 1024, 1024, 0x8400, 7};
    const uint16_t code = codes[rnd_.below(5)];
    const uint16_t c = (uint16_t)(rnd_.chance(85) ? 12 + rnd_.below(3) : rnd_.below(300));
    const uint32_t on = rnd_.chance(80) ? rnd_.below(2) : rnd_.next();
    const uint32_t ref = rnd_.chance(15) ? 0 : ++cmdRef_;
    begin("command " + std::to_string(code) + " 3:7:" + std::to_string(c) + " " + std::to_string(on) + " " +
          std::to_string(ref));
    result("command", th::command(record, code, 3, rnd_.chance(95) ? 7 : 8, c, on, ref) ? 1 : 0);
    settle();
    end();
}

// Records the whole text, then gathers the rows' addresses for treeRequest. In the sample line
// below, strtol reads 16, 1, 1 and 1 and the loop stops at the semicolon, giving a path of four. A
// line without a leading number gives an empty path and is skipped. A repeated call appends its
// rows again.
void Traffic::describe(th::Port& port, const char* name) {
    const std::string text = port.describeText();
    Recorder::get().add(std::string("describe ") + name + " \"" + text + "\"");
    // Each tree line starts with its row's address: "16,1,1,1;3,DERN RQ-BUS".
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(at, eol - at);
        at = eol + 1;
        th::Path path;
        const char* s = line.c_str();
        char* stop = nullptr;
        while (*s) {
            const long v = std::strtol(s, &stop, 10);
            if (stop == s) break;
            path.push_back((int32_t)v);
            s = stop;
            if (*s != ',') break;
            ++s;
        }
        if (path.size() >= 4 && path.size() <= 16) rows_.push_back(path);
    }
}

// Port and row are drawn separately, so a port is also asked for rows of the other one.
void Traffic::treeRequest() {
    th::Port& port = rnd_.chance(50) ? *portA_ : *portB_;
    if (rnd_.chance(3)) {
        begin("describe");
        describe(port, &port == portA_.get() ? "A" : "B");
        end();
        return;
    }
    th::Path path =
        rows_.empty() ? th::Path{(int32_t)kD, 1, 1, 1, 1} : rows_[rnd_.below((uint32_t)rows_.size())];
    // Puts a value from -1 to 4 in one place of the address, so that rows the driver did not list
    // are asked for too.
    if (rnd_.chance(15)) path[rnd_.below((uint32_t)path.size())] = (int32_t)rnd_.below(6) - 1;
    if (rnd_.chance(10)) path.push_back((int32_t)rnd_.below(400));
    std::string name = "fill";
    for (int32_t w : path)
        name += " " + std::to_string(w);
    begin(name);
    result("TMInit 5", port.fill(path));
    end();
}

// frames counts received packets alone, as f moves on only in the last branch. Of 1000 picks, on
// average 1 is a command, 4 are tree requests, half of one is a tick step, 3.5 switch the language
// and 991 are packets.
void Traffic::run(unsigned long frames) {
    for (unsigned long f = 0; f < frames;) {
        const uint32_t pick = rnd_.below(1000);
        if (pick < 1) {
            command();
        } else if (pick < 5) {
            treeRequest();
        } else if (pick < 6 && rnd_.chance(50)) {
            begin("tick");
            twin::advanceTick(rnd_.chance(50) ? 2001 + rnd_.below(3000) : 20000 + rnd_.below(5000));
            settle();
            end();
        } else if (pick < 9) {
            // No operation begins here, so a switch has no number in the log.
            qvsIF_LANG = !qvsIF_LANG;
        } else {
            recvOne(f++);
        }
    }
    // Fixes the language, so the last two texts do not depend on how many switches came before.
    qvsIF_LANG = 1;
    begin("describe");
    describe(*portA_, "A");
    describe(*portB_, "B");
    end();
}

// Frees both ports first, so that clock settings made while freeing are counted as well. The extra
// line appears only if the clock was set at all; the three nodes have time correction switched
// off.
void Traffic::tearDown() {
    begin("free");
    result("free A", portA_->free());
    result("free B", portB_->free());
    if (twin::clockSets()) Recorder::get().add("SetSystemTime calls " + std::to_string(twin::clockSets()));
    end();
}

} // namespace

// Returns 2 for missing arguments or a log that cannot be opened, 1 when setUp fails and 0
// otherwise, whatever the digest. The log is opened before setUp, which already writes operation 0
// to it. Options are read in pairs, so a last one without a value is ignored.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DRIVER SEED FRAMES [--log FILE] [--show OP]\n", argv[0]);
        return 2;
    }
    Recorder& rec = Recorder::get();
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--log") == 0) {
            rec.log = std::fopen(argv[i + 1], "w");
            if (!rec.log) {
                std::fprintf(stderr, "cannot write %s\n", argv[i + 1]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--show") == 0) {
            rec.showOp = std::strtoull(argv[i + 1], nullptr, 10);
        }
    }
    const unsigned seed = (unsigned)std::strtoul(argv[2], nullptr, 10);
    const unsigned long frames = std::strtoul(argv[3], nullptr, 10);
    Traffic traffic(seed, argv[1]);
    std::string error;
    if (!traffic.setUp(&error)) {
        std::fprintf(stderr, "twobuild: %s\n", error.c_str());
        return 1;
    }
    traffic.run(frames);
    // Comes before the log is closed, since its operation is still written there.
    traffic.tearDown();
    if (rec.log) std::fclose(rec.log);
    std::printf("twobuild seed=%u frames=%lu ops=%llu calls=%llu digest=%016llx\n", seed, frames,
                (unsigned long long)traffic.ops(), (unsigned long long)rec.calls(),
                (unsigned long long)rec.digest());
    return 0;
}
