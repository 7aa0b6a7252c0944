// The periodic time-valid check and its published status.
#include "tcor_fixture.h"

namespace tcortest {
namespace {

class Tick : public TcorTest {
  protected:
    void SetUp() override {
        TcorTest::SetUp();
        node->prop("xaltTimeValidityStatus", "1:2:3");
        create();
    }

    // The validity values published so far, in order.
    std::vector<int> published() {
        std::vector<int> values;
        for (const th::ValueRec& v : host.values()) {
            EXPECT_EQ(v.value.tmaA, 1);
            EXPECT_EQ(v.value.tmaB, 2);
            EXPECT_EQ(v.value.tmaC, 3);
            EXPECT_EQ(v.value.kind, 16);
            EXPECT_EQ(v.value.quality, 0);
            EXPECT_EQ(v.value.bits, 1);
            EXPECT_FALSE(v.hasTime);
            EXPECT_EQ(v.context, nullptr);
            EXPECT_EQ(v.stateCode, 0);
            values.push_back(v.value.value[0]);
        }
        return values;
    }

    void tickAt(uint32_t tick) {
        emuSetTick(tick);
        tcorTick(&tcor);
    }
};

TEST_F(Tick, UnknownUntilTheFirstCheckThenNotValid) {
    tickAt(kCreationTick);
    tickAt(kCreationTick + 19998);
    EXPECT_EQ(validity(), "?");
    EXPECT_TRUE(published().empty());

    tickAt(kCreationTick + 19999); // 20000 ms after the initial last check
    EXPECT_EQ(validity(), "0");
    EXPECT_EQ(published(), (std::vector<int>{0}));
    // The next check counts from this one.
    host.clearRecords();
    tickAt(kCreationTick + 19999 + 19999);
    EXPECT_TRUE(published().empty());
    tickAt(kCreationTick + 19999 + 20000);
    EXPECT_EQ(published(), (std::vector<int>{0}));
}

TEST_F(Tick, PublishedAtEveryCheckButNotMoreOftenThan20000Ms) {
    const uint32_t first = kCreationTick + 20000;
    tickAt(first);
    tickAt(first + 10000);
    tickAt(first + 19999);
    EXPECT_EQ(published(), (std::vector<int>{0}));
    tickAt(first + 20000);
    tickAt(first + 30000);
    tickAt(first + 40000);
    EXPECT_EQ(published(), (std::vector<int>{0, 0, 0}));
}

TEST_F(Tick, ValidWithinSixtySecondsOfAGoodClock) {
    emuSetTick(kCreationTick + 1000);
    tcorConfirm(&tcor);

    tickAt(kCreationTick + 20000);
    EXPECT_EQ(validity(), "1");
    tickAt(kCreationTick + 1000 + 59999);
    EXPECT_EQ(validity(), "1");
    tickAt(kCreationTick + 1000 + 59999 + 20000); // 79999 ms after the good clock
    EXPECT_EQ(validity(), "0");
    EXPECT_EQ(published(), (std::vector<int>{1, 1, 0}));
    // The good clock counts from the tick of its confirmation: 60000 ms after it, no longer valid.
    create();
    emuSetTick(kCreationTick + 1000);
    tcorConfirm(&tcor);
    tickAt(kCreationTick + 20000);
    tickAt(kCreationTick + 1000 + 60000);
    EXPECT_EQ(validity(), "0");

    emuSetTick(kCreationTick + 1000 + 200000 - 60000);
    tcorConfirm(&tcor);
    tickAt(kCreationTick + 1000 + 200000); // exactly 60000 ms: no longer valid
    EXPECT_EQ(validity(), "0");
}

TEST_F(Tick, TickWrapsAround) {
    const uint32_t creation = 0xFFFFF000u;
    tcor = Tcor{};
    tcorInit(&tcor, base, &addr, creation);
    tcorSetup(&tcor, node->raw(), &tcorXaltKeys);
    emuSetTick(creation + 5000);
    tcorConfirm(&tcor);
    tickAt(creation + 19998);
    EXPECT_EQ(validity(), "?");
    tickAt(creation + 20000); // the tick has wrapped past zero
    EXPECT_EQ(validity(), "1");
    tickAt(creation + 5000 + 60000 + 1000);
    EXPECT_EQ(validity(), "0");
}

TEST_F(Tick, TickBackwardsCountsByItsDistance) {
    tickAt(kCreationTick + 20000);
    tickAt(kCreationTick + 20000 - 19999);
    EXPECT_EQ(published().size(), 1u);
    tickAt(kCreationTick + 20000 - 20000);
    EXPECT_EQ(published().size(), 2u);
}

TEST_F(Tick, WithoutStatusObjectNothingIsPublished) {
    node->prop("xaltTimeValidityStatus", "");
    create();
    tickAt(kCreationTick + 20000);
    EXPECT_EQ(validity(), "0");
    EXPECT_TRUE(host.values().empty());
}

TEST_F(Tick, RunsAlsoWithCorrectionOff) {
    node->prop("xaltCorrTime", "-");
    create();
    tickAt(kCreationTick + 20000);
    // Neither published nor reported with correction off: only the record holds the result.
    EXPECT_EQ(tcor.validity, 0);
    EXPECT_TRUE(report().empty());
    EXPECT_TRUE(host.values().empty()); // the object is only read with correction on
}

} // namespace
} // namespace tcortest
