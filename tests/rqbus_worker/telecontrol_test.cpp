// Telecontrol end to end: operator commands in, select / execute frames out, the device's answers through
// TMRecv, results over the TMS channel; the lock-out is driven by moving the tick.
#include "worker_fixture.h"

namespace {

using rw::Bytes;
using rw::eventually;
using rw::Sent;
using rw::sentOf;
using rw::WorkerTest;

class TelecontrolTest : public WorkerTest {
  protected:
    void SetUp() override {
        WorkerTest::SetUp();
        node.prop("qrbBaseTma", "3:7");
        control("30", "3:7:300");
        control("12", "3:7:100");
        control("13", "3:7:100");
        control("20", "3:7:200", true);
    }
    Sent sent(size_t i) {
        const std::vector<Bytes> f = frames();
        return i < f.size() ? sentOf(f[i]) : Sent{};
    }
    static Sent select(uint16_t n, bool on) {
        return {3, RQB_COT_ACTIVATION, {uint8_t(n), uint8_t(n >> 8), uint8_t(0x80 | on)}};
    }
    static Sent execute(uint16_t n, bool on) {
        return {3, RQB_COT_ACTIVATION, {uint8_t(n), uint8_t(n >> 8), uint8_t(on)}};
    }

    // Confirms the select just sent for an ordinary control, then its execute.
    void exchange(uint16_t number, bool on) {
        const size_t before = frames().size();
        answer(RQB_COT_CONFIRMATION, number, uint8_t(0x80 | on));
        ASSERT_TRUE(waitFrames(before + 1));
        EXPECT_EQ(sent(before), execute(number, on));
        answer(RQB_COT_CONFIRMATION, number, uint8_t(on));
    }
    std::vector<ResultRecord> results() { return port->results(); }

    // A referenced command for 30, first of the list, goes out within a pass unless the lock-out refuses it.
    bool refused(bool on, uint32_t ref) {
        const size_t before = frames().size();
        if (!command(300, on, ref)) return false;
        sync();
        return frames().size() == before;
    }
    // A select confirmation for a control that is idle sends nothing.
    bool idle(uint16_t number, bool on) {
        const size_t before = frames().size();
        answer(RQB_COT_CONFIRMATION, number, uint8_t(0x80 | on));
        sync();
        return frames().size() == before;
    }
};

class FullExchangeTest : public TelecontrolTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullExchangeTest, SelectExecuteAndResult) {
    const bool on = GetParam();
    attach();
    ASSERT_TRUE(command(100, on, 0xABCD0001));
    ASSERT_TRUE(waitFrames(1));
    EXPECT_EQ(sent(0), select(12, on));
    const Bytes first = frames()[0];
    EXPECT_EQ(th::hexText(Bytes(first.begin(), first.begin() + 6)), "FA CE 01 00 00 00");
    EXPECT_TRUE(refused(!on, 0xABCD00FF)); // its lock-out has started

    answer(RQB_COT_CONFIRMATION, 12, uint8_t(0x80 | on));
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(sent(1), execute(12, on));
    EXPECT_TRUE(results().empty());

    answer(RQB_COT_CONFIRMATION, 12, uint8_t(on));
    ASSERT_TRUE(waitResults(1));
    const ResultRecord r = results()[0];
    EXPECT_EQ(r.msgCode, 7);
    EXPECT_EQ(r.cmdRef, 0xABCD0001u);
    EXPECT_EQ(r.success, 1u);
    for (const th::SendRec& s : port->sends())
        if (s.d == HOST_SEND_TMS && s.hasData) {
            ASSERT_EQ(s.data.size(), sizeof(ResultRecord));
            const Bytes zeros(6, 0);
            EXPECT_EQ(Bytes(s.data.begin(), s.data.begin() + 6), zeros);
            EXPECT_EQ(Bytes(s.data.begin() + 8, s.data.begin() + 16), Bytes(8, 0));
        }

    const std::string word = on ? "ON" : "OFF";
    const std::vector<std::string> sentLines = traceTexts(4);
    ASSERT_EQ(sentLines.size(), 2u);
    EXPECT_EQ(sentLines[0], "• CONTROL  (12: SELECT " + word + ")");
    EXPECT_EQ(sentLines[1], "• CONTROL  (12: EXECUTE " + word + ")");
    const std::vector<std::string> received = traceTexts(3);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], "• CONTROL  (12: ACK SELECT " + word + ")");
    EXPECT_EQ(received[1], "• CONTROL  (12: ACK EXEC " + word + ")");
    EXPECT_TRUE(idle(12, on));
    EXPECT_EQ(results().size(), 1u);

    // The lock-out has ended: the next command with a reference is taken at once.
    ASSERT_TRUE(command(300, !on, 0xABCD0002));
    ASSERT_TRUE(waitFrames(3));
    EXPECT_EQ(sent(2), select(30, !on));
}
INSTANTIATE_TEST_SUITE_P(Directions, FullExchangeTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "On" : "Off"); });

TEST_F(TelecontrolTest, RussianStepWords) {
    qvsIF_LANG = 0; // before the worker starts
    attach();
    ASSERT_TRUE(command(100, true, 5));
    ASSERT_TRUE(waitFrames(1));
    answer(RQB_COT_CONFIRMATION, 12, 0x81);
    ASSERT_TRUE(waitFrames(2));
    ASSERT_TRUE(command(200, false, 0, true));
    ASSERT_TRUE(waitFrames(3));
    const std::vector<std::string> lines = traceTexts(4);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "• ТУ (12: ВЫБОР ВКЛ)");
    EXPECT_EQ(lines[1], "• ТУ (12: ИСПОЛНЕНИЕ ВКЛ)");
    EXPECT_EQ(lines[2], "• ТУ (20: ДОПОЛНИТЕЛЬНОЕ ОТКЛ)");
    port->free();
    qvsIF_LANG = 1;
}

TEST_F(TelecontrolTest, RefusedWithin20000MsAcceptedAfter) {
    attach();
    ASSERT_TRUE(command(100, true, 1));
    ASSERT_TRUE(waitFrames(1)); // 12 waits for its confirmation
    emuAdvanceTick(5000);
    EXPECT_TRUE(refused(true, 2)); // +4002 ms
    EXPECT_EQ(frames().size(), 1u);
    EXPECT_TRUE(results().empty());

    // The refused command left the lock-out where it began: 20000 ms after the first it is over.
    emuAdvanceTick(20000 - 5000 - 4002);
    ASSERT_TRUE(command(300, true, 3));
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(sent(1), select(30, true));
    // The new lock-out began with the new command: refused 1 ms before its end.
    emuAdvanceTick(20000 - 1);
    EXPECT_TRUE(refused(false, 4));
    EXPECT_TRUE(idle(12, true));    // the first command has lapsed with the lock-out
    EXPECT_TRUE(results().empty()); // the lapsed commands are never reported
}

TEST_F(TelecontrolTest, LapseIdlesEverythingOnceWithoutReport) {
    attach(false); // the worker stays suspended: the test makes its passes
    ASSERT_TRUE(command(100, true, 1));
    pass();
    ASSERT_EQ(frames().size(), 1u);
    emuAdvanceTick(19999);
    for (int i = 0; i < 3; ++i)
        pass();
    ASSERT_TRUE(command(300, true, 2)); // refused: the lock-out still stands
    pass();
    EXPECT_EQ(frames().size(), 1u);
    emuAdvanceTick(1);
    pass();
    answer(RQB_COT_CONFIRMATION, 12, 0x81); // too late: 12 has been idled
    pass();
    EXPECT_EQ(frames().size(), 1u);
    EXPECT_TRUE(results().empty());

    // After the lapse a command without reference is served to its end, not idled again.
    ASSERT_TRUE(command(300, true, 0));
    pass();
    ASSERT_EQ(frames().size(), 2u);
    EXPECT_EQ(sent(1), select(30, true));
    answer(RQB_COT_CONFIRMATION, 30, 0x81);
    pass();
    ASSERT_EQ(frames().size(), 3u);
    EXPECT_EQ(sent(2), execute(30, true));
    answer(RQB_COT_CONFIRMATION, 30, 0x01);
    pass();
    for (int i = 0; i < 2; ++i) {
        emuAdvanceTick(2001);
        pass();
    }
    answer(RQB_COT_CONFIRMATION, 30, 0x81); // 30 is idle: a stray confirmation moves nothing
    pass();
    EXPECT_EQ(frames().size(), 3u);
    EXPECT_TRUE(results().empty());
}

TEST_F(TelecontrolTest, TwoControlsWithOneAddress) {
    attach();
    // With a reference only the first control of the address is armed.
    ASSERT_TRUE(command(100, true, 7));
    ASSERT_TRUE(waitFrames(1));
    EXPECT_EQ(sent(0), select(12, true));
    exchange(12, true);
    ASSERT_TRUE(waitResults(1));
    sync();
    EXPECT_EQ(frames().size(), 2u); // 13 was never armed

    // Without one, both, served one after the other in list order.
    ASSERT_TRUE(command(100, false, 0));
    ASSERT_TRUE(waitFrames(3));
    EXPECT_EQ(sent(2), select(12, false));
    sync();
    EXPECT_EQ(frames().size(), 3u); // 13 held up behind 12
    exchange(12, false);
    ASSERT_TRUE(waitFrames(5));
    EXPECT_EQ(sent(4), select(13, false));
    exchange(13, false);
    sync();
    EXPECT_TRUE(idle(13, false));
    EXPECT_TRUE(idle(12, false));
    EXPECT_EQ(frames().size(), 6u);
    EXPECT_EQ(results().size(), 1u);
}

TEST_F(TelecontrolTest, AdditionalControlSendsOneFrameWithoutReport) {
    attach();
    ASSERT_TRUE(command(200, true, 9, true));
    ASSERT_TRUE(waitFrames(1));
    EXPECT_EQ(sent(0), (Sent{3, RQB_COT_ADDITIONAL, {0x14, 0x00, 0x81}}));
    EXPECT_EQ(traceTexts(4), std::vector<std::string>{"• CONTROL  (20: ADDITIONAL ON)"});
    sync();                         // +4002 ms
    EXPECT_EQ(frames().size(), 1u); // sent once, then cleared
    EXPECT_TRUE(results().empty());

    // Its lock-out lasts the full 20000 ms.
    EXPECT_TRUE(refused(true, 10)); // +4002 ms
    emuAdvanceTick(20000 - 2 * 4002);
    ASSERT_TRUE(command(300, true, 11));
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(sent(1), select(30, true));
}

TEST_F(TelecontrolTest, SelectThatCannotBeSentFails) {
    attach();
    port->setFrameResult(5);
    ASSERT_TRUE(command(100, true, 21));
    ASSERT_TRUE(waitResults(1));
    EXPECT_EQ(results()[0].cmdRef, 21u);
    EXPECT_EQ(results()[0].success, 0u);
    EXPECT_EQ(traceTexts(4), std::vector<std::string>{"• CONTROL  (12: SELECT ON)"});
    EXPECT_TRUE(idle(12, true));

    // The lock-out has ended: a failed additional command is taken, and cleared without a report.
    ASSERT_TRUE(command(200, true, 22, true));
    ASSERT_TRUE(waitFrames(2));
    sync();
    EXPECT_EQ(frames().size(), 2u);
    EXPECT_EQ(results().size(), 1u);
}

TEST_F(TelecontrolTest, FailureAnswerWhileExecuting) {
    attach();
    ASSERT_TRUE(command(100, true, 31));
    ASSERT_TRUE(waitFrames(1));
    answer(RQB_COT_CONFIRMATION, 12, 0x81);
    ASSERT_TRUE(waitFrames(2)); // execute sent: state 4
    answer(RQB_COT_NEGATIVE, 12, 0x01);
    ASSERT_TRUE(waitResults(1));
    EXPECT_EQ(results()[0].cmdRef, 31u);
    EXPECT_EQ(results()[0].success, 0u);
    EXPECT_EQ(traceTexts(3).back(), "• CONTROL  (12: ERROR)");

    // The failure ended the lock-out: the next referenced command is taken at once.
    ASSERT_TRUE(command(300, true, 32));
    ASSERT_TRUE(waitFrames(3));
    EXPECT_EQ(sent(2), select(30, true));
}

TEST_F(TelecontrolTest, LateFailureAnswerForIdleControlIsOnlyTraced) {
    attach();
    ASSERT_TRUE(command(100, true, 41));
    ASSERT_TRUE(waitFrames(1));
    exchange(12, true);
    ASSERT_TRUE(waitResults(1));
    ASSERT_TRUE(command(300, true, 42)); // another command in progress
    ASSERT_TRUE(waitFrames(3));

    answer(RQB_COT_NEGATIVE, 12, 0x01);
    EXPECT_EQ(traceTexts(3).back(), "• CONTROL  (12: ERROR)");
    EXPECT_TRUE(refused(false, 43)); // the lock-out of 42 stands
    EXPECT_EQ(results().size(), 1u);

    // 42 goes on to its end; 12 stayed idle, so 41 is not reported again behind it.
    exchange(30, true);
    ASSERT_TRUE(waitResults(2));
    sync();
    ASSERT_EQ(results().size(), 2u);
    EXPECT_EQ(results()[1].cmdRef, 42u);
    EXPECT_EQ(results()[1].success, 1u);
}

TEST_F(TelecontrolTest, AnswersWithIgnoreBitOrTooShortAreDropped) {
    attach();
    ASSERT_TRUE(command(100, true, 51));
    ASSERT_TRUE(waitFrames(1));
    answer(RQB_COT_NEGATIVE, 12, 0x84);
    port->recv(rw::deviceFrame(3, 47, {0x0C, 0x00}, kPassword, answerN++));
    EXPECT_TRUE(traceTexts(3).empty());

    // 12 still waits for its select confirmation.
    answer(RQB_COT_CONFIRMATION, 12, 0x81);
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(sent(1), execute(12, true));
    EXPECT_TRUE(results().empty());
}

} // namespace

// A command without reference that finishes leaves the lock-out of the referenced one in progress alone.
TEST_F(TelecontrolTest, UnreferencedCommandKeepsTheLockoutOfAReferencedOne) {
    attach();
    ASSERT_TRUE(command(100, true, 61));
    ASSERT_TRUE(waitFrames(1)); // 12 waits for its select confirmation
    ASSERT_TRUE(command(300, true, 0));
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(sent(1), select(30, true));
    exchange(30, true);

    // A second referenced command is still refused, and the first one lapses in its time.
    EXPECT_TRUE(refused(false, 62));
    EXPECT_EQ(frames().size(), 3u);
    emuAdvanceTick(20000);
    sync();
    EXPECT_TRUE(idle(12, true));
    ASSERT_TRUE(command(300, false, 63));
    ASSERT_TRUE(eventually([&] { return frames().size() >= 4; }));
    EXPECT_EQ(sent(3), select(30, false));
    EXPECT_TRUE(results().empty());
}

// Overwriting a control whose referenced command is in progress reports that command as failed and ends
// its lock-out; the new command is then served.
TEST_F(TelecontrolTest, OverwrittenReferencedCommandIsReportedFailed) {
    attach();
    ASSERT_TRUE(command(100, true, 71));
    ASSERT_TRUE(waitFrames(1));
    ASSERT_TRUE(command(100, false, 0)); // arms 12 and 13
    ASSERT_TRUE(waitResults(1));
    EXPECT_EQ(results()[0].msgCode, 7u);
    EXPECT_EQ(results()[0].cmdRef, 71u);
    EXPECT_EQ(results()[0].success, 0u);
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(sent(1), select(12, false));
    exchange(12, false);
    ASSERT_TRUE(waitFrames(4));
    EXPECT_EQ(sent(3), select(13, false));
    EXPECT_EQ(results().size(), 1u);

    // Its lock-out has ended: a referenced command is taken at once, 30 served first of the list.
    ASSERT_TRUE(command(300, true, 72));
    ASSERT_TRUE(waitFrames(5));
    EXPECT_EQ(sent(4), select(30, true));
}
