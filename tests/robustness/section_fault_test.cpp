// Faults inside the sections that hold a lock (the bus-device table, the value tables, the control
// answers): each is reported with its guard's name, and the lock is free afterwards.
#include "faulting_host.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <functional>
#include <future>
#include <regex>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace robust {
namespace {

// One page of memory that the driver may only read, or not touch at all.
class Page {
  public:
    explicit Page(bool readable) {
#ifdef _WIN32
        at_ = VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
#else
        at_ = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at_ == MAP_FAILED) at_ = nullptr;
#endif
        readable_ = readable;
    }
    ~Page() {
#ifdef _WIN32
        if (at_) VirtualFree(at_, 0, MEM_RELEASE);
#else
        if (at_) munmap(at_, kSize);
#endif
    }
    template <class T> T* as() {
        return static_cast<T*>(at_);
    }
    // Filled while writable, then protected (from `offset` on, a multiple of the page size).
    void protect(size_t offset = 0) {
        void* from = static_cast<uint8_t*>(at_) + offset;
#ifdef _WIN32
        DWORD old = 0;
        VirtualProtect(from, kSize - offset, readable_ ? PAGE_READONLY : PAGE_NOACCESS, &old);
#else
        mprotect(from, kSize - offset, readable_ ? PROT_READ : PROT_NONE);
#endif
    }
    static constexpr size_t kHalf = 32768;

  private:
    static constexpr size_t kSize = 65536;
    void* at_ = nullptr;
    bool readable_ = false;
};

// Another thread can take the lock at once: nothing was left holding it.
bool lockIsFree(PlLock* lock) {
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    std::thread other([lock, taken] {
        plLockEnter(lock);
        plLockLeave(lock);
        taken->set_value();
    });
    const bool free = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    other.join();
    return free;
}

// The guard's report of an access to the page.
bool reported(const std::string& errors, const char* guard, const char* access) {
    const std::regex report(std::string("RQ-BUS: EXCEPTION FILTER - ") + guard +
                            "\\(\\): Exception C0000005 at [0-9A-F]{8,16} " + access +
                            " failure of address [0-9A-F]{8,16} \n");
    return std::regex_search(errors, report);
}

class SectionFaultTest : public PortTest {
  protected:
    void SetUp() override {
        PortTest::SetUp();
        host.configureObjects(HOST_CLASS_STATUS, kBaseA, kBaseB, {1, 2});
        attachBoth();
        rqbMarkConfigured(rqbData(), HOST_CLASS_STATUS);
        host.clearRecords();
    }
    // The next status frame is stored and published as usual.
    void nextFrameIsStored(uint8_t n) {
        host.clearRecords();
        ASSERT_EQ(port->recv(rqbFrame(5, n, 2, 3, statusItem(2, 0x01))), 0);
        RqbValue v{};
        ASSERT_TRUE(rqbReadValue(rqbData(), HOST_CLASS_STATUS, 2, &v));
        EXPECT_EQ(v.value, 1u);
        EXPECT_FALSE(host.values().empty());
    }
};

// A frame whose sender id runs into memory the driver may not read: the bus-device section faults.
void receiveUnreadableSender(const std::function<void(const uint8_t*, uint32_t)>& receive) {
    Page page(false);
    ASSERT_NE(page.as<uint8_t>(), nullptr);
    uint8_t* frame = page.as<uint8_t>() + Page::kHalf - 3;
    frame[0] = 0xFA;
    frame[1] = 0xCE;
    frame[2] = 0x05;
    page.protect(Page::kHalf);
    receive(frame, 13);
}
// What follows it, for either entry of a frame.
void expectSenderSectionEnded(th::Host& host, RqbLink* link) {
    EXPECT_TRUE(reported(host.errors(), "rqbDeviceGotPacket", "Read")) << host.errors();
    // The step after the section still runs with the result reached: no sender was entered.
    bool tooMany = false;
    for (const th::PortMessageRec& m : host.portMessages())
        tooMany |= m.level == 2 && m.text == "DERN RQ-BUS: Too many RQ_BUS devices!\n";
    EXPECT_TRUE(tooMany);
    // The frame goes on to its check, which reads the frame again: the frame's guard ends it.
    EXPECT_TRUE(reported(host.errors(), "rqbGotPacket", "Read")) << host.errors();
    EXPECT_TRUE(lockIsFree(&link->tableLock));
}

TEST_F(SectionFaultTest, BusDeviceTable) {
    receiveUnreadableSender(
        [&](const uint8_t* frame, uint32_t length) { EXPECT_EQ(rqbGotPacket(rqbLink(), frame, length), 0); });
    expectSenderSectionEnded(host, rqbLink());
    nextFrameIsStored(1);
}

// The same frame through TMRecv, where the frame's steps run in the port's guard: the port hands each
// fault back to them, and they go on or end as in a guard of their own. The RQ-BUS device alone, since the
// KORVEN-IP-T device would read the frame first.
class BusAloneSectionFaultTest : public SectionFaultTest {
  protected:
    void SetUp() override {
        PortTest::SetUp(); // not both devices
        host.configureObjects(HOST_CLASS_STATUS, kBaseA, kBaseB, {1, 2});
        ASSERT_EQ(port->attach(rqbNode), 0);
        ASSERT_NE(rqb(), nullptr);
        rqbMarkConfigured(rqbData(), HOST_CLASS_STATUS);
        host.clearRecords();
    }
};

TEST_F(BusAloneSectionFaultTest, BusDeviceTableThroughThePort) {
    port->clearSends();
    // Not taken up, the frame is traced as "???" with its bytes: the host's copy of them for the trace,
    // faulting on the unreadable ones, is left behind.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    receiveUnreadableSender(
        [&](const uint8_t* frame, uint32_t length) { EXPECT_EQ(port->recv(frame, length), 0); });
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    expectSenderSectionEnded(host, rqbLink());
    // The port goes on as after any frame not taken up: its notification, then that trace.
    EXPECT_FALSE(port->sends().empty());
    EXPECT_TRUE(reported(host.errors(), "ktTrace", "Read")) << host.errors();
    nextFrameIsStored(1);
}

TEST_F(SectionFaultTest, ValueTableLookup) {
    Page page(false);
    ASSERT_NE(page.as<RqbValue>(), nullptr);
    page.protect();
    RqbValue*& first = rqbData()->valuePages[0][0];
    RqbValue* const kept = first;
    first = page.as<RqbValue>();
    RqbValue v{};
    EXPECT_FALSE(rqbReadValue(rqbData(), HOST_CLASS_STATUS, 1, &v));
    EXPECT_TRUE(reported(host.errors(), "rqbV", "Read")) << host.errors();
    EXPECT_TRUE(lockIsFree(&rqbLink()->tableLock));
    // A received frame whose item lands in the page ends alone, reported the same way.
    host.clearRecords();
    EXPECT_EQ(port->recv(rqbFrame(5, 0, 2, 3, statusItem(1, 0x01))), 0);
    EXPECT_TRUE(reported(host.errors(), "rqbV", "Write")) << host.errors();
    EXPECT_TRUE(lockIsFree(&rqbLink()->tableLock));
    first = kept;
    nextFrameIsStored(1);
}

// A frame of several items, the middle one landing in the page: that item alone is reported, the frame's
// trace still shows every item, the items before and after it are stored, and the lock is free.
TEST_F(SectionFaultTest, ValueTableItemAmongOthers) {
    const struct {
        const char* what;
        uint8_t type;
        uint16_t objectClass;
        int table;
        Bytes payload;
        uint32_t first, last; // the values stored for objects 300 and 301
        const char* traced;   // the frame's item trace
    } cases[] = {
        {"STATUSes", 2, HOST_CLASS_STATUS, 0,
         cat({statusItem(300, 0x01), statusItem(1, 0x01), statusItem(301, 0x00)}), 1, 0,
         "\x95 STATUSes (300: 1 Q01) (1: 1 Q01) (301: 0 Q00)"},
        {"ANALOGs", 1, HOST_CLASS_ANALOG, 1,
         cat({analogItem(300, 0x00, 1.5f), analogItem(1, 0x00, 2.5f), analogItem(301, 0x00, -4.f)}),
         0x3FC00000u, 0xC0800000u,
         "\x95 ANALOGs  (300: 1.500000 Q00) (1: 2.500000 Q00) (301: -4.000000 Q00)"},
    };
    uint8_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Page page(false);
        ASSERT_NE(page.as<RqbValue>(), nullptr);
        page.protect();
        RqbValue*& first = rqbData()->valuePages[c.table][0];
        RqbValue* const kept = first;
        first = page.as<RqbValue>();
        host.clearRecords();
        EXPECT_EQ(port->recv(rqbFrame(5, n++, c.type, 3, c.payload)), 0);
        first = kept;
        const std::string errors = host.errors();
        const std::regex report("EXCEPTION FILTER - ([^(]*)\\(\\)");
        EXPECT_EQ(
            std::distance(std::sregex_iterator(errors.begin(), errors.end(), report), std::sregex_iterator()),
            1)
            << errors;
        // What the entry held is read first, to be given back should a later item's publication fault.
        EXPECT_TRUE(reported(errors, "rqbV", "Read")) << errors;
        EXPECT_TRUE(lockIsFree(&rqbLink()->tableLock));
        RqbValue v{};
        ASSERT_TRUE(rqbReadValue(rqbData(), c.objectClass, 300, &v));
        EXPECT_EQ(v.value, c.first);
        ASSERT_TRUE(rqbReadValue(rqbData(), c.objectClass, 301, &v));
        EXPECT_EQ(v.value, c.last);
        std::string traces;
        for (const th::TraceRec& t : host.traces())
            traces += t.text + "\n";
        EXPECT_NE(traces.find(std::string(c.traced) + "\n"), std::string::npos) << traces;
    }
    nextFrameIsStored(n);
}

TEST_F(SectionFaultTest, ControlAnswer) {
    Page page(true);
    ASSERT_NE(page.as<RqbControl>(), nullptr);
    RqbControl* fake = page.as<RqbControl>();
    *fake = RqbControl{};
    fake->next = rqbControl()->controls;
    fake->number = 99;
    fake->onOff = 1;
    fake->state =
        RqbControlState::SelectSent; // waits for its select confirmation: the answer writes the state
    page.protect();
    RqbControl* const kept = rqbControl()->controls;
    // Answers find their control through the index, made again for the list as the test changes it.
    auto reindexControls = [this] {
        rqbFreeControlIndex(rqbControl());
        rqbIndexControls(rqbControl());
    };
    rqbControl()->controls = fake;
    reindexControls();
    EXPECT_EQ(port->recv(rqbFrame(5, 0, 3, 7, {99, 0, 0x81})), 0);
    rqbControl()->controls = kept;
    reindexControls();
    EXPECT_TRUE(reported(host.errors(), "rqbRecvControl", "Write")) << host.errors();
    EXPECT_TRUE(lockIsFree(&rqbControl()->controlLock));
    // The answer is still traced, after the section.
    bool traced = false;
    for (const th::TraceRec& t : host.traces())
        traced |= t.text == "\x95 CONTROL  (99: ACK SELECT ON)";
    EXPECT_TRUE(traced);
    nextFrameIsStored(1);
}

} // namespace
} // namespace robust
