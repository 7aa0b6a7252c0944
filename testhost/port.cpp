// Host port records: the PortTarget at byte 140 and a send routine per port. Send carries no context, so
// each port takes one of a fixed set of routines, each bound to one slot.
#include "testhost/testhost.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/posix/emu.h"
#endif

namespace th {

namespace {
// Gives each simulated port a zeroed record for the driver and a plain function the driver can
// call to send. The constructor registers the port in a slot table and stores the matching routine
// in the record. A send then runs from that routine through the table to the port's
// implementation, which copies the data, picks an answer and calls the port's hook. The readers
// further down sort the recorded sends by destination and by whether data came with them. One
// mutex guards the slot table, and each port has another for its answers and records.
constexpr size_t kRecordSize = HOST_PORT_TARGET_OFFSET + sizeof(PortTarget);
constexpr int kSlots = kMaxPorts;

// Lets the slot table and the routines reach a port's implementation, whose type is private to
// Port and cannot be named by free functions. The protected destructor prevents deletion through
// this base.
struct SendTarget {
    virtual int32_t onSend(uint32_t d, uint32_t a, uint32_t p, uint8_t code, const void* data,
                           uint32_t length, uint32_t limit) = 0;

  protected:
    ~SendTarget() = default;
};
} // namespace

struct Port::Impl final : SendTarget {
    std::mutex lock;
    // Zeroed, so the target's slot reads as empty until the driver fills it; the destructor relies
    // on that.
    alignas(8) uint8_t record[kRecordSize] = {};
    int slot = -1;
    // Kept apart from the record so that setNoSend(false) can put the routine back.
    PortSendFn send = nullptr;
    int32_t frameResult = 0;
    int32_t linkState = 0;
    int32_t tmsResult = 0;
    std::vector<SendRec> sends;
    bool keep = true;
    Port* owner = nullptr;

    PortTarget* target() { return reinterpret_cast<PortTarget*>(record + HOST_PORT_TARGET_OFFSET); }

    int32_t onSend(uint32_t d, uint32_t a, uint32_t p, uint8_t code, const void* data, uint32_t length,
                   uint32_t limit) override {
        if (Host::get().onEntry) Host::get().onEntry();
        // hasData tells a null pointer from a zero-length buffer; both leave the data empty.
        SendRec rec{d, a, p, code, {}, data != nullptr, length, limit};
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        int32_t answer = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (d == HOST_SEND_TMS) {
                if (bytes) {
                    // A TMS record is copied at its fixed size, whatever length says; results()
                    // depends on getting that many bytes.
                    rec.data.assign(bytes, bytes + sizeof(ResultRecord));
                    answer = tmsResult;
                } else {
                    answer = linkState;
                }
            } else if (bytes) {
                rec.data.assign(bytes, bytes + length);
                // User data is answered with 0. A call without data skips this branch and also
                // gets 0.
                answer = d == HOST_SEND_USERDATA ? 0 : frameResult;
            }
            if (keep) sends.push_back(rec);
        }
        // Called after the lock is released, so the hook may call sends() or the setters without
        // deadlocking. The answer is already chosen: a setter called here affects the next send.
        if (owner->onSend) owner->onSend(rec);
        return answer;
    }
};

namespace {

std::mutex slotsLock;
std::array<SendTarget*, kSlots> slots{};

template <int N>
int32_t HOST_SEND_CC sendVia(uint32_t d, uint32_t a, uint32_t p, uint8_t code, const void* data,
                             uint32_t length, uint32_t limit) {
    SendTarget* impl;
    {
        std::lock_guard<std::mutex> hold(slotsLock);
        // Only the lookup is locked, so a hook that blocks or creates another port does not hold
        // up the table. An empty slot answers -1.
        impl = slots[N];
    }
    return impl ? impl->onSend(d, a, p, code, data, length, limit) : -1;
}

template <size_t... I>
constexpr std::array<PortSendFn, sizeof...(I)> makeRoutines(std::index_sequence<I...>) {
    // Expands to sendVia<0>, sendVia<1> and so on, so the routine at index i reads slots[i].
    return {&sendVia<static_cast<int>(I)>...};
}

const std::array<PortSendFn, kSlots> routines = makeRoutines(std::make_index_sequence<kSlots>{});

// Takes the lowest free slot: with 0, 1 and 2 taken and 1 released, the next port gets 1. A full
// table ends the process.
int takeSlot(SendTarget* impl) {
    std::lock_guard<std::mutex> hold(slotsLock);
    for (int i = 0; i < kSlots; ++i) {
        if (!slots[i]) {
            slots[i] = impl;
            return i;
        }
    }
    std::fprintf(stderr, "testhost: more than %d ports at once\n", kSlots);
    std::abort();
}

void releaseSlot(int slot) {
    std::lock_guard<std::mutex> hold(slotsLock);
    slots[slot] = nullptr;
}

} // namespace

Port::Port(uint32_t d, int32_t a, int32_t p, uint8_t portCode) : impl_(new Impl) {
    impl_->owner = this;
    impl_->slot = takeSlot(impl_.get());
    impl_->send = routines[impl_->slot];
    PortTarget* t = impl_->target();
    t->D = d;
    t->A = a;
    t->P = p;
    t->portCode = portCode;
    t->Send = impl_->send;
}

Port::~Port() {
    // Freed while the slot is still registered, so sends the driver makes during the command still
    // reach this port.
    if (impl_->target()->slot && driver().init) free();
    releaseSlot(impl_->slot);
}

void* Port::record() {
    return impl_->record;
}
PortTarget* Port::target() {
    return impl_->target();
}

Path Port::path() const {
    const PortTarget* t = impl_->target();
    return {static_cast<int32_t>(t->D), t->A, t->P};
}

int Port::attach(QvtNode* node) {
    return driver().init(2, record(), reinterpret_cast<intptr_t>(node));
}
int Port::free() {
    return driver().init(3, record(), 0);
}
int Port::describe(void* fileHandle) {
    return driver().init(4, record(), reinterpret_cast<intptr_t>(fileHandle));
}
int Port::start() {
    return driver().init(9, record(), 0);
}

int Port::fill(const Path& request) {
    int32_t words[16];
    // {1, 0, 5} becomes 1, 0, 5 and thirteen words of -1. Words past the sixteenth are dropped,
    // and a request of sixteen or more gets no terminator.
    for (size_t i = 0; i < 16; ++i)
        words[i] = i < request.size() ? request[i] : -1;
    return driver().init(5, record(), reinterpret_cast<intptr_t>(words));
}

int Port::recv(const Bytes& packet) {
    return recv(packet.data(), static_cast<uint32_t>(packet.size()));
}
int Port::recv(const uint8_t* packet, uint32_t length) {
    // Takes the PortTarget inside the record, whereas the init commands take the record's start.
    return driver().recv(target(), packet, length);
}

std::string Port::describeText() {
#if defined(_WIN32)
    // Wide: a user's temporary folder may have any letters in its name.
    wchar_t dir[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, dir) || !GetTempFileNameW(dir, L"thd", 0, path)) return {};
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // GetTempFileNameW has already created the file, so it must be removed even when opening
        // it fails.
        DeleteFileW(path);
        return {};
    }
    describe(file);
    std::string text;
    // Writing through this handle moved its position to the end; reading has to start from the
    // beginning.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got)
        text.append(chunk, got);
    // Opened without sharing, the file cannot be deleted until this handle is closed.
    CloseHandle(file);
    DeleteFileW(path);
    return text;
#else
    PlHandle file = emuCreateMemoryFile();
    describe(file);
    const uint8_t* data = nullptr;
    const size_t size = emuMemoryFileData(file, &data);
    std::string text(reinterpret_cast<const char*>(data), data ? size : 0);
    plCloseHandle(file);
    return text;
#endif
}

void Port::setFrameResult(int32_t result) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->frameResult = result;
}

void Port::setLinkState(int32_t state) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->linkState = state;
}

void Port::setTmsResult(int32_t result) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->tmsResult = result;
}

void Port::setNoSend(bool none) {
    impl_->target()->Send = none ? nullptr : impl_->send;
}

std::vector<SendRec> Port::sends() {
    // Returns a copy made under the lock, so the readers below walk a stable snapshot while other
    // threads send.
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->sends;
}

std::vector<Bytes> Port::frames() {
    std::vector<Bytes> out;
    for (const SendRec& s : sends())
        if (s.d != HOST_SEND_TMS && s.d != HOST_SEND_USERDATA && s.hasData) out.push_back(s.data);
    return out;
}

std::vector<ResultRecord> Port::results() {
    std::vector<ResultRecord> out;
    for (const SendRec& s : sends()) {
        if (s.d == HOST_SEND_TMS && s.hasData) {
            ResultRecord r;
            std::memcpy(&r, s.data.data(), sizeof r);
            out.push_back(r);
        }
    }
    return out;
}

std::vector<Bytes> Port::userData() {
    std::vector<Bytes> out;
    for (const SendRec& s : sends())
        if (s.d == HOST_SEND_USERDATA && s.hasData) out.push_back(s.data);
    return out;
}

int Port::notifies() {
    int n = 0;
    for (const SendRec& s : sends())
        n += s.d != HOST_SEND_TMS && s.d != HOST_SEND_USERDATA && !s.hasData;
    return n;
}

int Port::linkQueries() {
    int n = 0;
    for (const SendRec& s : sends())
        n += s.d == HOST_SEND_TMS && !s.hasData;
    return n;
}

// Turning this off keeps what is already recorded; answers and the hook work as before.
void Port::keepSends(bool keep) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->keep = keep;
}

void Port::clearSends() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->sends.clear();
}

} // namespace th
