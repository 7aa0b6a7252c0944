// Settings, administrator rights, the precise clock start and the trigger port.
#include "tcor_fixture.h"

namespace tcortest {
namespace {

class TcorSetup : public TcorTest {
  protected:
    std::string validityRow() {
        const std::vector<std::string> rows = report();
        return rows.empty() ? "<no report>" : rows[0];
    }
    // The validity row of a corrector whose check has not run yet, with the given status object.
    static std::string validityRowOf(uint32_t tma) {
        if (tma == 0) return "*GPS: Time validity = ?";
        return "*GPS: Time validity (" + std::to_string(tma >> 24) + ":" + std::to_string(tma >> 16 & 0xFF) +
               ":" + std::to_string(tma & 0xFFFF) + ") = ?";
    }
};

TEST_F(TcorSetup, InitialValues) {
    tcorInit(&tcor, base, &addr, kCreationTick);
    EXPECT_EQ(tcor.port, base);
    EXPECT_EQ(tcor.addr, &addr);
    EXPECT_EQ(tcor.lastCheckTick, kCreationTick - 1);
    EXPECT_EQ(tcor.lastGoodTick, kCreationTick - 240000);
    EXPECT_EQ(tcor.validity, -1);
    EXPECT_EQ(tcor.corrTime, 0);
    EXPECT_EQ(tcor.hCom, nullptr);
}

TEST_F(TcorSetup, WithoutAdministratorNothingIsReadOrOpenedOrConsumed) {
    emuSetAdministrator(0);
    node->prop("xaltCorrTime", "+").prop("xaltUseLog", "+").prop("xaltTrigCom", "3");
    node->prop("xaltTimeValidityStatus", "1:2:3");
    create();
    // Off, and no status object: the report is empty and a due check publishes nothing.
    EXPECT_TRUE(report().empty());
    emuSetTick(kCreationTick + 20000);
    tcorTick(&tcor);
    EXPECT_TRUE(host.values().empty());
    // Neither shown nor used while correction is off: only the record holds them.
    EXPECT_EQ(tcor.useLog, 0);
    EXPECT_EQ(tcor.pfcOn, 0);
    EXPECT_EQ(emuComPortOpen(3), 0);
    EXPECT_STREQ(emuRtsLog(3), "");

    emuSetAdministrator(1); // rights gained later change nothing: settings are read once
    EXPECT_EQ(tcorGotTime(&tcor, kDeviceSeconds, 0, nullptr, 0), 0);
    EXPECT_EQ(tcorGotTime(&tcor, kDeviceSeconds + 1, 0, nullptr, 0), 0);
    EXPECT_TRUE(host.traces().empty());
    EXPECT_EQ(emuSetSystemTimeCalls(), 0u);
    EXPECT_TRUE(report().empty());
    EXPECT_EQ(tcor.lastGpsMs, 0); // nothing taken, and nothing to show it
}

TEST_F(TcorSetup, DefaultsWithAnEmptyNode) {
    create();
    // On, validity unknown and without an object, the precise clock in use at the host's frequency,
    // no trigger port.
    EXPECT_EQ(report(), (std::vector<std::string>{"*GPS: Time validity = ?", "*PFC: freq = 10000000",
                                                  "*PFC: d=0 mcs, d_av=0 mcs ,ok=0, bad=0",
                                                  "*PFC: ok total=0, bad total=0"}));
    EXPECT_EQ(tcor.useLog, 1);
}

TEST_F(TcorSetup, CorrectionOffStopsReading) {
    node->prop("xaltCorrTime", "-").prop("xaltUseLog", "+").prop("xaltTrigCom", "3");
    node->prop("xaltTimeValidityStatus", "1:2:3");
    create();
    EXPECT_TRUE(report().empty());
    emuSetTick(kCreationTick + 20000);
    tcorTick(&tcor);
    EXPECT_TRUE(host.values().empty()) << "no status object";
    // Neither shown nor used while correction is off: only the record holds them.
    EXPECT_EQ(tcor.useLog, 0);
    EXPECT_EQ(tcor.pfcOn, 0);
    EXPECT_EQ(emuComPortOpen(3), 0);
    EXPECT_EQ(tcorGotTime(&tcor, kDeviceSeconds, 0, nullptr, 0), 0);
    EXPECT_TRUE(host.traces().empty());
}

TEST_F(TcorSetup, RqBusKeysAreTheirOwn) {
    node->prop("xaltUseLog", "-").prop("rqbTcorCorrTime", "+").prop("rqbTcorUseLog", "-");
    node->prop("rqbTcorTrigCom", "4").prop("rqbTcorTimeValidityStatus", "7:8:9");
    create(&tcorRqbKeys);
    const std::vector<std::string> rows = report(); // not empty: correction on
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "*GPS: Time validity (7:8:9) = ?");
    EXPECT_EQ(rows[2], "*PFC: d=0 mcs, d_av=0 mcs ,ok=0, bad=0, com=4");
    EXPECT_EQ(tcor.useLog, 0);
    EXPECT_EQ(emuComPortOpen(4), 1);

    th::Node other("TMO_QRBUS");
    other.prop("rqbTcorCorrTime", "-");
    tcorRelease(&tcor);
    tcor = Tcor{};
    tcorInit(&tcor, base, &addr, kCreationTick);
    tcorSetup(&tcor, other.raw(), &tcorRqbKeys);
    EXPECT_TRUE(report().empty()) << "correction off";
}

TEST_F(TcorSetup, PreciseClockNeedsTheHostCounterAndAFrequency) {
    struct Case {
        int use;
        uint64_t freq;
        bool pfcOn;
    } const cases[] = {{1, kFreq, true}, {0, kFreq, false}, {1, 0, false}};
    for (const Case& c : cases) {
        tscRefSet(c.use, c.freq, 0);
        create();
        // In use, the report shows its rows after the validity row.
        EXPECT_EQ(report().size(), c.pfcOn ? 4u : 1u) << c.use << " " << c.freq;
    }
}

TEST_F(TcorSetup, TimeValidityStatusBounds) {
    struct Case {
        const char* text;
        uint32_t tma;
    } const cases[] = {
        {"0:1:1", (1u << 16) | 1u},
        {"1:2:3", (1u << 24) | (2u << 16) | 3u},
        {"255:255:65534", (255u << 24) | (255u << 16) | 65534u},
        {" 1: 2: 3 tail", (1u << 24) | (2u << 16) | 3u},
        {"1:0:1", 0},
        {"1:1:0", 0},
        {"256:1:1", 0},
        {"1:1:65535", 0},
        {"1:1", 0},
        {"", 0},
        {"a:b:c", 0},
    };
    for (const Case& c : cases) {
        node->prop("xaltTimeValidityStatus", c.text);
        create();
        EXPECT_EQ(validityRow(), validityRowOf(c.tma)) << '"' << c.text << '"';
    }
    EXPECT_EQ(said(0), ""); // a bad value is not reported
}

TEST_F(TcorSetup, TimeValidityStatusLengthLimitPerDeviceKind) {
    // The object text starts at character 200: inside the KORVEN-IP-T limit, beyond the RQ-BUS one.
    std::string text = std::string(200, ' ') + "1:2:3";
    node->prop("xaltTimeValidityStatus", text).prop("rqbTcorTimeValidityStatus", text);
    create(&tcorXaltKeys);
    EXPECT_EQ(validityRow(), validityRowOf((1u << 24) | (2u << 16) | 3u));
    create(&tcorRqbKeys);
    EXPECT_EQ(validityRow(), validityRowOf(0));
}

TEST_F(TcorSetup, TriggerPortOpenedWithRtsRaisedAndClosedOnRelease) {
    node->prop("xaltTrigCom", "3");
    create();
    ASSERT_EQ(emuComPortOpen(3), 1);
    EXPECT_EQ(report().at(2), "*PFC: d=0 mcs, d_av=0 mcs ,ok=0, bad=0, com=3");
    EXPECT_STREQ(emuRtsLog(3), "+");
    tcorRelease(&tcor);
    EXPECT_EQ(emuComPortOpen(3), 0);
    tcorRelease(&tcor); // a second release closes nothing twice
    EXPECT_EQ(emuComPortOpen(3), 0);
}

TEST_F(TcorSetup, TriggerPortThatCannotBeOpened) {
    emuSetComPortPresent(5, 0);
    node->prop("xaltTrigCom", "5");
    create();
    EXPECT_EQ(tcor.hCom, PL_INVALID_HANDLE);
    EXPECT_STREQ(emuRtsLog(5), "");
    EXPECT_EQ(said(0), "");
    setTrigLine(tcor.hCom, true); // line control skips the failed handle
    setTrigLine(nullptr, true);
    tcorRelease(&tcor);
}

TEST_F(TcorSetup, TriggerPortNumberInHex) {
    node->prop("xaltTrigCom", "$0C");
    create();
    EXPECT_EQ(report().at(2), "*PFC: d=0 mcs, d_av=0 mcs ,ok=0, bad=0, com=12");
    EXPECT_EQ(emuComPortOpen(12), 1);
}

} // namespace
} // namespace tcortest
