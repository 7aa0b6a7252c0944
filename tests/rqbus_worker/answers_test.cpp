// The device's answers to telecontrol commands, one table of cases against a device record of its own
// (no worker), in both languages.
#include "worker_fixture.h"

#include <cstring>

namespace {

using rw::Bytes;

// One row of the table: how control 12 stands before the answer, the answer itself, and the state,
// result and trace line expected after it. A control that must not react has wantState equal to
// state and kUntouched as its result.
struct AnswerCase {
    const char* name;
    // Non-zero makes control 12 an additional one. Both rows that set it expect the control to
    // stay as it was, whether the cause is an additional acknowledgement or an error; on an
    // ordinary control the same causes end the command as failed.
    uint8_t additional;
    RqbControlState state;
    // The direction that was ordered. A confirmation moves the control on only if bit 0 of its
    // third byte agrees: with onOff 1, 81 confirms the select and 80 does not.
    uint8_t onOff;
    // Decides the branch before the command byte does: termination, additional acknowledgement and
    // error have one trace text each, whatever the third byte says. A cause of 44 is expected to
    // act as an error too.
    uint8_t cot;
    // The control number in two bytes, low byte first, then the command byte with bit 7 for select
    // and bit 0 for ON. So 0C 00 81 selects control 12 ON, and E7 03 is control 999. Fewer than
    // three bytes, or bit 2 set as in 84, drops the answer.
    const char* payload; // hex text
    RqbControlState wantState;
    uint16_t wantResult;
    // A traced answer need not have changed anything: an unknown control or a wrong direction
    // still gets its line.
    const char* english; // null: no trace line
    const char* russian;
};

// One case a line: name, additional, state, onOff, COT, payload, state after, result after (the control
// starts with kUntouched), English and Russian trace lines (null: none).
using S = RqbControlState;
// Stored in the result before the call, so finding it afterwards shows that the call wrote no
// result.
constexpr uint16_t kUntouched = 0x7777;

// clang-format off
const AnswerCase kCases[] = {
    {"SelectConfirmed", 0, S::SelectSent, 1, RQB_COT_CONFIRMATION, "0C 00 81", S::SelectConfirmed, kUntouched, "• CONTROL  (12: ACK SELECT ON)", "• ТУ (12: КВИТ ВЫБОРА ВКЛ)"},
    {"SelectOtherDirection", 0, S::SelectSent, 1, RQB_COT_CONFIRMATION, "0C 00 80", S::SelectSent, kUntouched, "• CONTROL  (12: ACK SELECT OFF)", "• ТУ (12: КВИТ ВЫБОРА ОТКЛ)"},
    {"SelectNotAwaited", 0, S::ExecuteSent, 1, RQB_COT_CONFIRMATION, "0C 00 81", S::ExecuteSent, kUntouched, "• CONTROL  (12: ACK SELECT ON)", "• ТУ (12: КВИТ ВЫБОРА ВКЛ)"},
    {"ExecuteConfirmed", 0, S::ExecuteSent, 1, RQB_COT_CONFIRMATION, "0C 00 01", S::Finished, RQB_RESULT_CARRIED_OUT, "• CONTROL  (12: ACK EXEC ON)", "• ТУ (12: КВИТ ИСПОЛНЕНИЯ ВКЛ)"},
    {"ExecuteOffConfirmed", 0, S::ExecuteSent, 0, RQB_COT_CONFIRMATION, "0C 00 00", S::Finished, RQB_RESULT_CARRIED_OUT, "• CONTROL  (12: ACK EXEC OFF)", "• ТУ (12: КВИТ ИСПОЛНЕНИЯ ОТКЛ)"},
    {"ExecuteWhileSelecting", 0, S::SelectSent, 1, RQB_COT_CONFIRMATION, "0C 00 01", S::SelectSent, kUntouched, "• CONTROL  (12: ACK EXEC ON)", "• ТУ (12: КВИТ ИСПОЛНЕНИЯ ВКЛ)"},
    {"ExecuteOtherDirection", 0, S::ExecuteSent, 1, RQB_COT_CONFIRMATION, "0C 00 00", S::ExecuteSent, kUntouched, "• CONTROL  (12: ACK EXEC OFF)", "• ТУ (12: КВИТ ИСПОЛНЕНИЯ ОТКЛ)"},
    {"Termination", 0, S::ExecuteSent, 1, RQB_COT_TERMINATION, "0C 00 01", S::ExecuteSent, kUntouched, "• CONTROL  (12: TERMINATION)", "• ТУ (12: ЗАВЕРШЕНИЕ)"},
    {"AdditionalAckFailsOrdinary", 0, S::ExecuteSent, 1, RQB_COT_ADDITIONAL_ACK, "0C 00 01", S::Finished, RQB_RESULT_FAILED, "• CONTROL  (12: ADDITIONAL ACK)", "• ТУ (12: КВИТ. ДОПОЛНИТЕЛЬНОЕ)"},
    {"AdditionalControlUntouched", 1, S::Armed, 1, RQB_COT_ADDITIONAL_ACK, "0C 00 81", S::Armed, kUntouched, "• CONTROL  (12: ADDITIONAL ACK)", "• ТУ (12: КВИТ. ДОПОЛНИТЕЛЬНОЕ)"},
    {"AdditionalControlIgnoresError", 1, S::SelectSent, 1, RQB_COT_NEGATIVE, "0C 00 81", S::SelectSent, kUntouched, "• CONTROL  (12: ERROR)", "• ТУ (12: ОШИБКА)"},
    {"ErrorWhileExecuting", 0, S::ExecuteSent, 1, RQB_COT_NEGATIVE, "0C 00 01", S::Finished, RQB_RESULT_FAILED, "• CONTROL  (12: ERROR)", "• ТУ (12: ОШИБКА)"},
    {"ErrorWhileSelecting", 0, S::SelectSent, 0, RQB_COT_NEGATIVE, "0C 00 80", S::Finished, RQB_RESULT_FAILED, "• CONTROL  (12: ERROR)", "• ТУ (12: ОШИБКА)"},
    {"ErrorBeforeSending", 0, S::Armed, 1, 44, "0C 00 81", S::Finished, RQB_RESULT_FAILED, "• CONTROL  (12: ERROR)", "• ТУ (12: ОШИБКА)"},
    // A late failure answer must not turn an idle or finished control into a new report.
    {"LateErrorForIdleControl", 0, S::Idle, 1, RQB_COT_NEGATIVE, "0C 00 01", S::Idle, kUntouched, "• CONTROL  (12: ERROR)", "• ТУ (12: ОШИБКА)"},
    {"LateErrorForFinishedControl", 0, S::Finished, 1, RQB_COT_NEGATIVE, "0C 00 01", S::Finished, kUntouched, "• CONTROL  (12: ERROR)", "• ТУ (12: ОШИБКА)"},
    {"BytesAfterTheThirdIgnored", 0, S::SelectSent, 1, RQB_COT_CONFIRMATION, "0C 00 81 FF 04", S::SelectConfirmed, kUntouched, "• CONTROL  (12: ACK SELECT ON)", "• ТУ (12: КВИТ ВЫБОРА ВКЛ)"},
    {"UnknownControlTracedOnly", 0, S::ExecuteSent, 1, RQB_COT_CONFIRMATION, "E7 03 01", S::ExecuteSent, kUntouched, "• CONTROL  (999: ACK EXEC ON)", "• ТУ (999: КВИТ ИСПОЛНЕНИЯ ВКЛ)"},
    {"TooShortDropped", 0, S::ExecuteSent, 1, RQB_COT_CONFIRMATION, "0C 00", S::ExecuteSent, kUntouched, nullptr, nullptr},
    {"EmptyDropped", 0, S::ExecuteSent, 1, RQB_COT_NEGATIVE, "", S::ExecuteSent, kUntouched, nullptr, nullptr},
    {"IgnoreBitDropped", 0, S::ExecuteSent, 1, RQB_COT_NEGATIVE, "0C 00 84", S::ExecuteSent, kUntouched, nullptr, nullptr},
};
// clang-format on

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class AnswerTest : public ::testing::TestWithParam<std::tuple<AnswerCase, bool>> {
  protected:
    th::Host& host = th::Host::get();
    th::Port port{rw::kD, rw::kA, rw::kP};
    PortBase base{};
    RqbLink link{};
    RqbTelecontrol* dev = nullptr;
    RqbControl* twelve = nullptr;
    RqbControl* other = nullptr;

    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
        base.tag = KT_TAG_PORTBASE;
        base.target = *port.target();
        for (int32_t& w : base.addr.w)
            w = -1;
        base.addr.w[0] = (int32_t)rw::kD;
        base.addr.w[1] = rw::kA;
        base.addr.w[2] = rw::kP;
        dev = static_cast<RqbTelecontrol*>(plAlloc(sizeof(RqbTelecontrol)));
        ASSERT_NE(dev, nullptr);
        dev->tag = RQB_TAG_TELECONTROL;
        link.port = &base;
        dev->link = &link;
        dev->controlsAddr = base.addr;
        dev->controlsAddr.w[3] = 1;
        dev->controlsAddr.w[4] = 4;
        plLockInit(&dev->controlLock);
        // Control 13 ahead of 12 in the list: the answer goes by number, not by position.
        other = static_cast<RqbControl*>(plAlloc(sizeof(RqbControl)));
        twelve = static_cast<RqbControl*>(plAlloc(sizeof(RqbControl)));
        other->number = 13;
        other->state = S::ExecuteSent;
        other->onOff = 1;
        other->result = kUntouched;
        other->next = twelve;
        twelve->number = 12;
        dev->controls = other;
    }
    void TearDown() override {
        qvsIF_LANG = 1;
        plFree(twelve, sizeof(RqbControl));
        plFree(other, sizeof(RqbControl));
        plLockDelete(&dev->controlLock);
        plFree(dev, sizeof(RqbTelecontrol));
    }
};

// The call is synchronous, so state, result and trace can be checked as soon as it returns. The
// state is compared for dropped answers as well, before the early return.
TEST_P(AnswerTest, MovesTheControlAndTracesTheAnswer) {
    const auto& [c, english] = GetParam();
    qvsIF_LANG = english ? 1 : 0;
    twelve->additional = c.additional;
    twelve->state = c.state;
    twelve->onOff = c.onOff;
    twelve->result = kUntouched;

    const Bytes payload = th::hex(c.payload);
    // The payload may be empty, and then its data pointer may be null: the length alone says what
    // can be read.
    rqbRecvControl(dev, payload.data(), (uint32_t)payload.size(), c.cot);

    EXPECT_EQ(twelve->state, c.wantState);
    EXPECT_EQ(twelve->result, c.wantResult);
    EXPECT_EQ(other->state, S::ExecuteSent);
    EXPECT_EQ(other->result, kUntouched);
    const std::vector<th::TraceRec> traces = host.traces();
    const char* want = english ? c.english : c.russian;
    if (!want) {
        EXPECT_TRUE(traces.empty());
        return;
    }
    // One line for each answer that is not dropped, whether or not a control was moved.
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].text, want);
    EXPECT_EQ(traces[0].direction, 3);
    EXPECT_EQ(traces[0].addr, th::pathOf(dev->controlsAddr.w));
    EXPECT_TRUE(traces[0].frame.empty());
}

// 21 cases in two languages make 42 tests.
INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             // Test names must be unique, so the language is added, as in
                             // SelectConfirmed_Russian.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_English" : "_Russian");
                         });

} // namespace
