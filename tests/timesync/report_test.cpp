// The time corrector's diagnostic rows.
#include "tcor_fixture.h"

namespace tcortest {
namespace {

using Rows = std::vector<std::string>;

class Report : public TcorTest {
  protected:
    // Four time packets one second apart with the counter in step: the block is calibrated.
    void calibrate() {
        // The first packet has nothing to compare with and counts as bad; the next three agree,
        // and the third of them calibrates the block. That happens at counter 1000 + 3 * kFreq,
        // since the last increment is never passed on.
        uint64_t counter = 1000;
        for (uint32_t i = 0; i < 4; ++i) {
            // The counter has to be in place before the update, which compares the device time
            // with it.
            tscRefSet(1, kFreq, counter);
            pfcUpdate(&tcor, kDeviceSeconds + i, 500);
            counter += kFreq;
        }
    }
};

TEST_F(Report, EmptyWithCorrectionOff) {
    // Set before create(), which reads the settings.
    node->prop("xaltCorrTime", "-");
    create();
    EXPECT_TRUE(report().empty());
}

TEST_F(Report, ValidityRowAlone) {
    // With the host's counter not in use the precise clock stays off, so its rows do not follow
    // the validity row.
    tscRefSet(0, kFreq, 0);
    create();
    EXPECT_EQ(report(), Rows{"*GPS: Time validity = ?"});
    node->prop("xaltTimeValidityStatus", "1:2:3");
    create();
    // Written directly, so that the row can be tested without running the validity check.
    tcor.validity = 1;
    EXPECT_EQ(report(), Rows{"*GPS: Time validity (1:2:3) = 1"});
    tcor.validity = 0;
    EXPECT_EQ(report(), Rows{"*GPS: Time validity (1:2:3) = 0"});
    // This row appears only with a count other than zero, which is why the reports above lack it.
    tcor.sysInconsistent = 4;
    EXPECT_EQ(report(), (Rows{"*GPS: Time validity (1:2:3) = 0", "*SYS: time inconsistent=4"}));

    // The language changes the label alone; the object and the value keep their form.
    qvsIF_LANG = 0;
    EXPECT_EQ(report().front(),
              "*GPS: \xC4\xEE\xF1\xF2\xEE\xE2\xE5\xF0\xED\xEE\xF1\xF2\xFC \xE2\xF0\xE5\xEC\xE5\xED\xE8"
              " (1:2:3) = 0");
    // The language is a global, so it is put back for the tests that expect English rows.
    qvsIF_LANG = 1;
}

TEST_F(Report, ValidityRowTextRecord) {
    tscRefSet(0, kFreq, 0);
    create();
    tcorReport(&tcor);
    std::vector<th::Bytes> records = port->userData();
    ASSERT_EQ(records.size(), 1u);
    const std::string text = "*GPS: Time validity = ?";
    // The length byte counts the whole record: a leading zero, itself, the text and the closing
    // zero. Here 23 characters give 26.
    th::Bytes expected = {0, static_cast<uint8_t>(text.size() + 3)};
    expected.insert(expected.end(), text.begin(), text.end());
    expected.push_back(0);
    EXPECT_EQ(records[0], expected);
}

TEST_F(Report, NoPreciseClockRowsWithoutBlock) {
    create();
    // The clock was switched on by create(), but without the shared block even its frequency row
    // is left out.
    tscRefSetBlockPresent(0);
    EXPECT_EQ(report(), Rows{"*GPS: Time validity = ?"});
}

TEST_F(Report, NeverCalibrated) {
    create();
    // The rows for last update, shift and both GMT times are missing until the block holds a
    // calibration. With ok at 0 the average is shown as 0.
    EXPECT_EQ(report(), (Rows{"*GPS: Time validity = ?", "*PFC: freq = 10000000",
                              "*PFC: d=0 mcs, d_av=0 mcs ,ok=0, bad=0", "*PFC: ok total=0, bad total=0"}));
}

TEST_F(Report, DeviationAverageAndCounters) {
    create();
    // Too large for 32 bits, so a narrowed value would show up in the row.
    tcor.d = -1234567890123;
    // The average is dSum / ok, cut toward zero: -7 / 3 gives -2, not -3.
    tcor.dSum = -7;
    tcor.ok = 3;
    tcor.bad = 0;
    tcor.okTotal = 17;
    tcor.badTotal = 4;
    tcor.pfcInconsistent = 2;
    Rows rows = report();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2], "*PFC: d=-1234567890123 mcs, d_av=-2 mcs ,ok=3, bad=0");
    EXPECT_EQ(rows[3], "*PFC: ok total=17, bad total=4");
    EXPECT_EQ(rows[4], "*PFC: time inconsistent=2");
}

TEST_F(Report, TriggerPortText) {
    struct Case {
        const char* trigCom;
        bool present;
        const char* row;
    } const cases[] = {
        {"", true, "*PFC: d=0 mcs, d_av=0 mcs ,ok=0, bad=0"},
        {"6", false, "*PFC: d=0 mcs, d_av=0 mcs ,ok=0, bad=0, com=err!"},
        {"6", true, "*PFC: d=0 mcs, d_av=0 mcs ,ok=0, bad=0, com=6"},
    };
    for (const Case& c : cases) {
        // Presence matters when create() opens the port, so it is set first. A configured port
        // that fails to open shows as err!, an unconfigured one adds nothing.
        emuSetComPortPresent(6, c.present);
        node->prop("xaltTrigCom", c.trigCom);
        // Closes the port of the previous round before the next create() opens it again.
        tcorRelease(&tcor);
        create();
        Rows rows = report();
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[2], c.row);
    }
}

TEST_F(Report, CalibratedWithExactTimeFromTheHost) {
    create();
    calibrate();
    tscRefAdvance(2 * kFreq + kFreq / 4); // 2250 ms after the calibration
    emuSetClockMs(int64_t(kDeviceSeconds + 5) * 1000 + 900);
    // One millisecond off the 25.750 that the block would give, so the row proves that the host's
    // value is the one shown.
    PlSystemTime exact = {2023, 11, 0, 14, 22, 13, 25, 751};
    qvsRefSetExactTime(1, &exact);
    // The shift is device time minus counter time, both in microseconds, at ten counts each:
    // 1700000003500000 - 3000100 = 1700000000499900.
    const int64_t shift =
        (int64_t(kDeviceSeconds + 3) * 1000 + 500) * 1000 - (1000 + 3 * int64_t(kFreq)) / 10;
    EXPECT_EQ(report(), (Rows{
                            "*GPS: Time validity = ?",
                            "*PFC: freq = 10000000",
                            "*PFC: last pfc update = 2250 ms ago",
                            "*PFC: shift = " + std::to_string(shift) + " mcs",
                            "*PFC: system GMT = 14.11.2023 22:13:25.900",
                            "*PFC: exact  GMT = 14.11.2023 22:13:25.751",
                            "*PFC: d=0 mcs, d_av=0 mcs ,ok=3, bad=0",
                            "*PFC: ok total=3, bad total=1",
                        }));
}

TEST_F(Report, CalibratedWithComputedExactTime) {
    create();
    calibrate();
    tscRefAdvance(2 * kFreq + kFreq / 4);
    PlSystemTime none = {};
    // The host has no exact time now, so it is computed from the block: calibrated at
    // 22:13:23.500, plus 2.25 s, gives 22:13:25.750. The (*) marks a computed value.
    qvsRefSetExactTime(0, &none);
    Rows rows = report();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[5], "*PFC: exact  GMT = 14.11.2023 22:13:25.750 (*)");
}

} // namespace
} // namespace tcortest
