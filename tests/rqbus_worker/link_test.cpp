// Link supervision and subscription renewal, with the worker running and the tick moved by the test.
#include "worker_fixture.h"

#include <mutex>
#include <numeric>

namespace {

using rw::eventually;
using rw::WorkerTest;

// The list is packed: the pointer is read by value, never bound to a reference.
RqbSubscriber* subscriberOf(const SubscriptionEntry& e) {
    return static_cast<RqbSubscriber*>(e.subscriber);
}

// Time moves only when a test advances the emulated tick, so each link check is one the test has
// asked for. The worker runs on its own thread: tests wait with eventually() for an effect, and
// call sync() before they assert that nothing more has come.
class LinkTest : public WorkerTest {
  protected:
    // One link check per call: the tick moves past the 2000 ms poll interval.
    void nextCheck(int32_t state) {
        // The state is set before the tick moves; the other way round the worker could still check
        // the old state.
        port->setLinkState(state);
        const int before = port->linkQueries();
        emuAdvanceTick(2001);
        // Exactly one more query: the tick stands still again after the jump, so a second check
        // cannot fall due.
        ASSERT_TRUE(eventually([&] { return port->linkQueries() == before + 1; }));
    }
    std::vector<th::SubscribeRec> subscriptions() { return host.subscriptions(); }
};

TEST_F(LinkTest, SuspendedWorkerDoesNothingAndTheFirstPassChecksAtOnce) {
    control("10", "5:6:17");
    port->setLinkState(1);
    attach(false);
    EXPECT_EQ(port->linkQueries(), 0);
    ASSERT_EQ(port->start(), 0);
    // The tick stands still: only the creation offset makes this first check due.
    ASSERT_TRUE(eventually([&] { return subscriptions().size() == 1; }));
    EXPECT_EQ(port->linkQueries(), 1);
    EXPECT_EQ(subscriptions()[0].addr, devicePath());
}

TEST_F(LinkTest, LinkIsPolledAtMostEvery2000Ms) {
    attach(false); // the worker stays suspended: the test makes its passes
    pass();
    EXPECT_EQ(port->linkQueries(), 1);
    emuAdvanceTick(2000);
    for (int i = 0; i < 3; ++i)
        pass();
    EXPECT_EQ(port->linkQueries(), 1);
    emuAdvanceTick(1);
    pass();
    EXPECT_EQ(port->linkQueries(), 2);
}

// The states seen by successive link checks and the number of renewals they must cause. The first
// state is in place before the device attaches, the others are fed one per check.
struct LinkCase {
    const char* name;
    std::vector<int32_t> states;
    size_t renewals;
};

class LinkStateTest : public LinkTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkStateTest, RenewsOnEveryChangeToAnUpState) {
    control("10", "5:6:17"); // one list per renewal
    const LinkCase& c = GetParam();
    port->setLinkState(c.states[0]);
    attach();
    ASSERT_TRUE(eventually([&] { return port->linkQueries() == 1; }));
    for (size_t i = 1; i < c.states.size(); ++i)
        nextCheck(c.states[i]);
    sync();
    EXPECT_EQ(subscriptions().size(), c.renewals);
    EXPECT_EQ(link->linkState, c.states.back());
}

// Zero is down and any other value in these cases is up. A change from 1 to 2 renews as well,
// while staying at 3 does not. 0x55555555 equals the value a new device starts with, so its first
// check sees no change and only the following 1 renews.
const LinkCase kLinkCases[] = {
    {"DownUpDownUp", {0, 0, 1, 1, 0, 1}, 2},
    {"OneThenTwo", {1, 2}, 2},
    {"StaysUp", {3, 3, 3}, 1},
    {"InitialValueCountsAsNoChange", {0x55555555, 1}, 1},
    {"NeverUp", {0, 0, 0}, 0},
};
INSTANTIATE_TEST_SUITE_P(Link, LinkStateTest, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Value lists: the configured objects of a class, ascending, in runs of at most 128 entries.
struct ListCase {
    const char* name;
    uint16_t count;
    // Expected sizes of the value lists in the order sent; the list of the control comes on top.
    std::vector<size_t> lists;
};

class ValueListTest : public LinkTest, public ::testing::WithParamInterface<ListCase> {};

// Checks both ends of the marking: the enumeration calls that collect the numbers and the lists
// that go out afterwards. Together the lists must hold each configured number once, in ascending
// order.
TEST_P(ValueListTest, MarkedStatusesGoOutInRunsOf128) {
    const ListCase& c = GetParam();
    node.prop("qrbBaseTma", "3:7");
    control("10", "5:6:17"); // its subscription hands the host the device's main receiver record
    std::vector<uint16_t> numbers;
    // Every third number: 300 objects run from 0 to 897.
    for (uint16_t i = 0; i < c.count; ++i)
        numbers.push_back(uint16_t(i * 3)); // across several pages
    host.configureObjects(HOST_CLASS_STATUS, 3, 7, numbers);
    port->setLinkState(1);
    attach();
    ASSERT_TRUE(eventually([&] { return port->linkQueries() == 1; }));
    sync();

    std::vector<th::SubscribeRec> subs = subscriptions();
    // One list more than the values need: the control's, which is sent last.
    ASSERT_EQ(subs.size(), c.lists.size() + 1);
    ASSERT_EQ(subs.back().entries.size(), 1u);
    EXPECT_EQ(subs.back().entries[0].mode, 2);
    const RqbSubscriber* mainRecord = subscriberOf(subs.back().entries[0]);
    // Taken off so that only value lists are left for the loop.
    subs.pop_back();
    std::vector<uint16_t> subscribed;
    for (size_t i = 0; i < subs.size(); ++i) {
        EXPECT_EQ(subs[i].entries.size(), c.lists[i]);
        EXPECT_EQ(subs[i].addr, devicePath());
        for (const SubscriptionEntry& e : subs[i].entries) {
            EXPECT_EQ(subscriberOf(e), mainRecord);
            EXPECT_EQ(e.objectClass, HOST_CLASS_STATUS);
            EXPECT_EQ(e.one, 1);
            EXPECT_EQ(e.mode, 0);
            EXPECT_EQ(e.a, 3);
            EXPECT_EQ(e.b, 7);
            subscribed.push_back(e.c);
        }
    }
    // Comparing the whole sequence finds lost, doubled and misplaced numbers at the seams between
    // lists.
    EXPECT_EQ(subscribed, numbers);
    // The enumeration asks from 0 and then from the number after the last one answered.
    std::vector<uint16_t> firsts;
    for (const th::EnumCall& e : host.enumCalls()) {
        EXPECT_EQ(e.capacity, 128u);
        if (e.objectClass == HOST_CLASS_STATUS) firsts.push_back(e.first);
    }
    // For 300 objects the calls start at 0, 382, 766 and 898, since the 128th number is 381, the
    // 256th 765 and the last 897.
    std::vector<uint16_t> wantFirsts = {0};
    for (size_t i = 128; i <= numbers.size(); i += 128)
        wantFirsts.push_back(uint16_t(numbers[i - 1] + 1));
    // A short answer does not end the enumeration, only an empty one does, so a partly filled last
    // block costs one more call. With exactly 128 objects the loop above has already added that
    // call.
    if (numbers.size() % 128) wantFirsts.push_back(uint16_t(numbers.back() + 1));
    EXPECT_EQ(firsts, wantFirsts);
}

// 300 splits into 128, 128 and 44. With no objects no empty list may go out.
const ListCase kListCases[] = {
    {"ThreeHundred", 300, {128, 128, 44}},
    {"Exactly128", 128, {128}},
    {"One", 1, {1}},
    {"None", 0, {}},
};
INSTANTIATE_TEST_SUITE_P(Lists, ValueListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each class starts a list of its own even though all entries would fit into one, and the order of
// the lists is fixed.
TEST_F(LinkTest, StatusesThenAnalogsThenControls) {
    node.prop("qrbBaseTma", "3:7");
    control("10", "5:6:17");
    host.configureObjects(HOST_CLASS_STATUS, 3, 7, {5, 4464});
    host.configureObjects(HOST_CLASS_ANALOG, 3, 7, {2});
    // The address is part of the enumeration request, so this object must not show up in the
    // analog list.
    host.configureObjects(HOST_CLASS_ANALOG, 3, 8, {9}); // another base: not this device's
    port->setLinkState(1);
    attach();
    ASSERT_TRUE(eventually([&] { return subscriptions().size() == 3; }));
    const std::vector<th::SubscribeRec> subs = subscriptions();
    ASSERT_EQ(subs[0].entries.size(), 2u);
    EXPECT_EQ(subs[0].entries[0].c, 5);
    EXPECT_EQ(subs[0].entries[1].c, 4464);
    ASSERT_EQ(subs[1].entries.size(), 1u);
    EXPECT_EQ(subs[1].entries[0].objectClass, HOST_CLASS_ANALOG);
    EXPECT_EQ(subs[1].entries[0].c, 2);
    ASSERT_EQ(subs[2].entries.size(), 1u);
    EXPECT_EQ(subs[2].entries[0].mode, 2);
    // Values and ordinary controls share the device's main receiver record.
    EXPECT_EQ(subscriberOf(subs[0].entries[0]), subscriberOf(subs[2].entries[0]));
    EXPECT_EQ(subscriberOf(subs[1].entries[0]), subscriberOf(subs[2].entries[0]));
}

TEST_F(LinkTest, ConfiguredButNeverReportedObjectIsSubscribed) {
    node.prop("qrbBaseTma", "3:7");
    host.configureObjects(HOST_CLASS_STATUS, 3, 7, {42});
    port->setLinkState(1);
    attach();
    ASSERT_TRUE(eventually([&] { return subscriptions().size() == 1; }));
    ASSERT_EQ(subscriptions()[0].entries.size(), 1u);
    EXPECT_EQ(subscriptions()[0].entries[0].c, 42);
    RqbValue entry;
    ASSERT_TRUE(rqbReadValue(data, HOST_CLASS_STATUS, 42, &entry));
    EXPECT_EQ(entry.time, 0u);
    EXPECT_EQ(entry.mark, 1);
}

TEST_F(LinkTest, AnswerEndingIn0xFFFFEndsTheMarking) {
    node.prop("qrbBaseTma", "3:7");
    std::vector<uint16_t> numbers(128);
    // The numbers 65408 to 65535, a full answer of 128.
    std::iota(numbers.begin(), numbers.end(), uint16_t(0xFFFF - 127));
    host.configureObjects(HOST_CLASS_STATUS, 3, 7, numbers);
    port->setLinkState(1);
    attach();
    ASSERT_TRUE(eventually([&] { return subscriptions().size() == 1; }));
    sync();
    size_t statusCalls = 0;
    for (const th::EnumCall& e : host.enumCalls())
        statusCalls += e.objectClass == HOST_CLASS_STATUS;
    // The number after 0xFFFF would wrap to 0 and start the enumeration over, so the marking has
    // to stop without another call.
    EXPECT_EQ(statusCalls, 1u);
    ASSERT_EQ(subscriptions().size(), 1u);
    EXPECT_EQ(subscriptions()[0].entries.back().c, 0xFFFF);
}

// Host answers that the marking pass must bound by itself.
struct EnumLog {
    std::mutex lock;
    std::vector<th::EnumCall> calls;
    void add(const th::EnumCall& c) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(c);
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<uint16_t> firsts(uint16_t objectClass) {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<uint16_t> f;
        for (const th::EnumCall& c : calls)
            if (c.objectClass == objectClass) f.push_back(c.first);
        return f;
    }
};
// Global because the host entries are plain function pointers and cannot carry a fixture with
// them.
EnumLog enumLog;

// Claims 200 numbers although the array holds 128.
uint8_t HOST_DFT_CC overlongEnum(uint16_t objectClass, uint32_t capacity, uint16_t* numbers, uint16_t a,
                                 uint16_t b, uint16_t first) {
    // Asked from 0, 128 and 256: two full answers and an empty one, three calls in all. Going by
    // the claimed 200 would read past the end of the array; cut to 128, the numbers 0 to 255 make
    // two full lists.
    enumLog.add({objectClass, capacity, a, b, first, 0});
    if (first >= 256) return 0;
    for (uint16_t i = 0; i < 128; ++i)
        numbers[i] = uint16_t(first + i);
    return 200;
}
// Never says it is done.
uint8_t HOST_DFT_CC endlessEnum(uint16_t objectClass, uint32_t capacity, uint16_t* numbers, uint16_t a,
                                uint16_t b, uint16_t first) {
    // Each answer holds only the number asked for, so every call moves on by one. 512 calls mark 0
    // to 511, which gives four lists of 128.
    enumLog.add({objectClass, capacity, a, b, first, 0});
    numbers[0] = first;
    return 1;
}

struct EnumCase {
    const char* name;
    DftEnumObjectsFn fn;
    // Calls for one class; statuses and analogs are enumerated separately and each has the full
    // allowance.
    size_t calls;
    std::vector<size_t> lists; // per class
};

class EnumBoundTest : public LinkTest, public ::testing::WithParamInterface<EnumCase> {};

TEST_P(EnumBoundTest, MarkingStaysWithinItsBounds) {
    const EnumCase& c = GetParam();
    {
        // The log outlives a test, so it is emptied before the device attaches and its worker
        // begins to call.
        std::lock_guard<std::mutex> hold(enumLog.lock);
        enumLog.calls.clear();
    }
    node.prop("qrbBaseTma", "3:7");
    // Replaced before attaching, so that the first marking pass already meets this answer.
    host.setEntry(HOST_DFT_ENUM_OBJECTS, reinterpret_cast<void*>(c.fn));
    port->setLinkState(1);
    attach();
    // Twice the lists of a class: statuses and analogs get the same answers, and no control adds a
    // list.
    ASSERT_TRUE(eventually([&] { return subscriptions().size() == 2 * c.lists.size(); }));
    sync();
    for (uint16_t objectClass : {HOST_CLASS_STATUS, HOST_CLASS_ANALOG})
        EXPECT_EQ(enumLog.firsts(objectClass).size(), c.calls);
    const std::vector<th::SubscribeRec> subs = subscriptions();
    ASSERT_EQ(subs.size(), 2 * c.lists.size());
    // The expected sizes repeat for the second class, hence the remainder.
    for (size_t i = 0; i < subs.size(); ++i)
        EXPECT_EQ(subs[i].entries.size(), c.lists[i % c.lists.size()]);
}

const EnumCase kEnumCases[] = {
    {"CountAbove128TakenAs128", &overlongEnum, 3, {128, 128}},
    {"AtMost512Calls", &endlessEnum, 512, {128, 128, 128, 128}},
};
INSTANTIATE_TEST_SUITE_P(Enum, EnumBoundTest, ::testing::ValuesIn(kEnumCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without qrbBaseTma the address is 0:0. Objects the host holds there may be enumerated and
// marked, but no value list goes out for them.
TEST_F(LinkTest, WithoutBaseAddressOnlyControlsAreSubscribed) {
    control("10", "5:6:17");
    host.configureObjects(HOST_CLASS_STATUS, 0, 0, {1, 2});
    port->setLinkState(1);
    attach();
    ASSERT_TRUE(eventually([&] { return subscriptions().size() == 1; }));
    sync();
    ASSERT_EQ(subscriptions().size(), 1u);
    EXPECT_EQ(subscriptions()[0].entries.size(), 1u);
    EXPECT_EQ(subscriptions()[0].entries[0].mode, 2);
    // The marking pass still asks for the objects under 0:0.
    bool asked = false;
    for (const th::EnumCall& e : host.enumCalls())
        asked |= e.objectClass == HOST_CLASS_STATUS && e.a == 0 && e.b == 0;
    EXPECT_TRUE(asked);
}

// Control 12 has no address and is left out, so the entries e[0], e[1] and e[2] belong to controls
// 10, 11 and 13. The record tells the host where to deliver, and the mode is 2 for ordinary and 4
// for additional controls.
TEST_F(LinkTest, ControlsCarryTheirModeAndReceiverRecord) {
    control("10", "5:6:17");
    control("11", "5:6:18", true);
    control("12", nullptr); // no address: never subscribed
    control("13", "9:250:65535");
    // The largest third part that 16 bits can hold, to show that nothing is cut off.
    port->setLinkState(1);
    attach();
    ASSERT_TRUE(eventually([&] { return subscriptions().size() == 1; }));
    const std::vector<SubscriptionEntry> e = subscriptions()[0].entries;
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].mode, 2);
    EXPECT_EQ(e[1].mode, 4);
    // Ordinary controls share one record, additional ones have their own; each carries the host's checks.
    EXPECT_EQ(subscriberOf(e[2]), subscriberOf(e[0]));
    EXPECT_NE(subscriberOf(e[1]), subscriberOf(e[0]));
    for (const SubscriptionEntry& entry : e) {
        RqbSubscriber* record = subscriberOf(entry);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->check, (uint32_t)(uintptr_t)record ^ HOST_SUBSCRIBER_CHECK_MASK);
        EXPECT_EQ(record->tag, HOST_TAG_SUBSCRIBER);
    }
    // The host's commands through either record reach this device's controls.
    ASSERT_TRUE(th::command(subscriberOf(e[0]), 1024, 5, 6, 17, 1, 0));
    ASSERT_TRUE(waitFrames(1));
    // Both commands send number and command byte alike, with 81 for select ON; only the cause of
    // transmission tells an additional control's command from an ordinary one.
    EXPECT_EQ(rw::sentOf(frames()[0]), (rw::Sent{3, RQB_COT_ACTIVATION, {10, 0, 0x81}}));
    ASSERT_TRUE(th::command(subscriberOf(e[1]), 1024, 5, 6, 18, 1, 0));
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(rw::sentOf(frames()[1]), (rw::Sent{3, RQB_COT_ADDITIONAL, {11, 0, 0x81}}));
    const uint16_t want[3][3] = {{5, 6, 17}, {5, 6, 18}, {9, 250, 65535}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e[i].objectClass, HOST_CLASS_STATUS);
        EXPECT_EQ(e[i].one, 1);
        EXPECT_EQ(e[i].a, want[i][0]);
        EXPECT_EQ(e[i].b, want[i][1]);
        EXPECT_EQ(e[i].c, want[i][2]);
    }
}

// 130 controls make a full list and a rest of two, which ends with control 130.
TEST_F(LinkTest, ManyControlsGoOutInRunsOf128) {
    for (int i = 1; i <= 130; ++i)
        control(std::to_string(i).c_str(), ("5:6:" + std::to_string(i)).c_str());
    port->setLinkState(1);
    attach();
    ASSERT_TRUE(eventually([&] { return subscriptions().size() == 2; }));
    EXPECT_EQ(subscriptions()[0].entries.size(), 128u);
    ASSERT_EQ(subscriptions()[1].entries.size(), 2u);
    EXPECT_EQ(subscriptions()[1].entries[1].c, 130);
}

TEST_F(LinkTest, StopEndsTheWorkerWithinAPass) {
    port->setLinkState(1);
    attach();
    // Makes sure that the worker is running its passes before it is told to stop.
    ASSERT_TRUE(eventually([&] { return port->linkQueries() == 1; }));
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(port->free(), 0);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
            .count();
    // free() waits for the worker, so its duration shows how soon the stop was noticed; a wait
    // that ran out would also leave "timeout" among the host's errors.
    EXPECT_LT(took, 500);
    EXPECT_EQ(host.errors().find("timeout"), std::string::npos);
}

} // namespace
