// The device's answers to telecontrol commands, one table of cases against a device record of its own
// (no worker), in both languages.
#include "worker_fixture.h"

#include <cstring>

namespace {

using rw::Bytes;

struct AnswerCase {
    const char* name;
    uint8_t additional, state, onOff;
    uint8_t cot;
    Bytes payload;
    uint8_t wantState;
    uint16_t wantResult; // the control starts with result 0x7777
    const char* english; // null: no trace line
    const char* russian;
};

const AnswerCase kCases[] = {
    {"SelectConfirmed",
     0,
     2,
     1,
     7,
     {0x0C, 0x00, 0x81},
     3,
     0x7777,
     "• CONTROL  (12: ACK SELECT ON)",
     "• ТУ (12: КВИТ ВЫБОРА ВКЛ)"},
    {"SelectOtherDirection",
     0,
     2,
     1,
     7,
     {0x0C, 0x00, 0x80},
     2,
     0x7777,
     "• CONTROL  (12: ACK SELECT OFF)",
     "• ТУ (12: КВИТ ВЫБОРА ОТКЛ)"},
    {"SelectNotAwaited",
     0,
     4,
     1,
     7,
     {0x0C, 0x00, 0x81},
     4,
     0x7777,
     "• CONTROL  (12: ACK SELECT ON)",
     "• ТУ (12: КВИТ ВЫБОРА ВКЛ)"},
    {"ExecuteConfirmed",
     0,
     4,
     1,
     7,
     {0x0C, 0x00, 0x01},
     5,
     1,
     "• CONTROL  (12: ACK EXEC ON)",
     "• ТУ (12: КВИТ ИСПОЛНЕНИЯ ВКЛ)"},
    {"ExecuteOffConfirmed",
     0,
     4,
     0,
     7,
     {0x0C, 0x00, 0x00},
     5,
     1,
     "• CONTROL  (12: ACK EXEC OFF)",
     "• ТУ (12: КВИТ ИСПОЛНЕНИЯ ОТКЛ)"},
    {"ExecuteWhileSelecting",
     0,
     2,
     1,
     7,
     {0x0C, 0x00, 0x01},
     2,
     0x7777,
     "• CONTROL  (12: ACK EXEC ON)",
     "• ТУ (12: КВИТ ИСПОЛНЕНИЯ ВКЛ)"},
    {"ExecuteOtherDirection",
     0,
     4,
     1,
     7,
     {0x0C, 0x00, 0x00},
     4,
     0x7777,
     "• CONTROL  (12: ACK EXEC OFF)",
     "• ТУ (12: КВИТ ИСПОЛНЕНИЯ ОТКЛ)"},
    {"Termination",
     0,
     4,
     1,
     10,
     {0x0C, 0x00, 0x01},
     4,
     0x7777,
     "• CONTROL  (12: TERMINATION)",
     "• ТУ (12: ЗАВЕРШЕНИЕ)"},
    {"AdditionalAckFailsOrdinary",
     0,
     4,
     1,
     17,
     {0x0C, 0x00, 0x01},
     5,
     0xFFFE,
     "• CONTROL  (12: ADDITIONAL ACK)",
     "• ТУ (12: КВИТ. ДОПОЛНИТЕЛЬНОЕ)"},
    {"AdditionalControlUntouched",
     1,
     1,
     1,
     17,
     {0x0C, 0x00, 0x81},
     1,
     0x7777,
     "• CONTROL  (12: ADDITIONAL ACK)",
     "• ТУ (12: КВИТ. ДОПОЛНИТЕЛЬНОЕ)"},
    {"AdditionalControlIgnoresError",
     1,
     2,
     1,
     47,
     {0x0C, 0x00, 0x81},
     2,
     0x7777,
     "• CONTROL  (12: ERROR)",
     "• ТУ (12: ОШИБКА)"},
    {"ErrorWhileExecuting",
     0,
     4,
     1,
     47,
     {0x0C, 0x00, 0x01},
     5,
     0xFFFE,
     "• CONTROL  (12: ERROR)",
     "• ТУ (12: ОШИБКА)"},
    {"ErrorWhileSelecting",
     0,
     2,
     0,
     47,
     {0x0C, 0x00, 0x80},
     5,
     0xFFFE,
     "• CONTROL  (12: ERROR)",
     "• ТУ (12: ОШИБКА)"},
    {"ErrorBeforeSending",
     0,
     1,
     1,
     44,
     {0x0C, 0x00, 0x81},
     5,
     0xFFFE,
     "• CONTROL  (12: ERROR)",
     "• ТУ (12: ОШИБКА)"},
    // A late failure answer must not turn an idle or finished control into a new report.
    {"LateErrorForIdleControl",
     0,
     0,
     1,
     47,
     {0x0C, 0x00, 0x01},
     0,
     0x7777,
     "• CONTROL  (12: ERROR)",
     "• ТУ (12: ОШИБКА)"},
    {"LateErrorForFinishedControl",
     0,
     5,
     1,
     47,
     {0x0C, 0x00, 0x01},
     5,
     0x7777,
     "• CONTROL  (12: ERROR)",
     "• ТУ (12: ОШИБКА)"},
    {"BytesAfterTheThirdIgnored",
     0,
     2,
     1,
     7,
     {0x0C, 0x00, 0x81, 0xFF, 0x04},
     3,
     0x7777,
     "• CONTROL  (12: ACK SELECT ON)",
     "• ТУ (12: КВИТ ВЫБОРА ВКЛ)"},
    {"UnknownControlTracedOnly",
     0,
     4,
     1,
     7,
     {0xE7, 0x03, 0x01},
     4,
     0x7777,
     "• CONTROL  (999: ACK EXEC ON)",
     "• ТУ (999: КВИТ ИСПОЛНЕНИЯ ВКЛ)"},
    {"TooShortDropped", 0, 4, 1, 7, {0x0C, 0x00}, 4, 0x7777, nullptr, nullptr},
    {"EmptyDropped", 0, 4, 1, 47, {}, 4, 0x7777, nullptr, nullptr},
    {"IgnoreBitDropped", 0, 4, 1, 47, {0x0C, 0x00, 0x84}, 4, 0x7777, nullptr, nullptr},
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class AnswerTest : public ::testing::TestWithParam<std::tuple<AnswerCase, bool>> {
  protected:
    th::Host& host = th::Host::get();
    th::Port port{rw::kD, rw::kA, rw::kP};
    PortBase base{};
    RqbDevice* dev = nullptr;
    RqbControl* twelve = nullptr;
    RqbControl* other = nullptr;

    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
        base.tag = RQB_TAG_PORTBASE;
        base.target = *port.target();
        for (int32_t& w : base.addr.w)
            w = -1;
        base.addr.w[0] = (int32_t)rw::kD;
        base.addr.w[1] = rw::kA;
        base.addr.w[2] = rw::kP;
        dev = static_cast<RqbDevice*>(plAlloc(sizeof(RqbDevice)));
        ASSERT_NE(dev, nullptr);
        dev->tag = RQB_TAG_DEVICE;
        dev->port = &base;
        dev->controlsAddr = base.addr;
        dev->controlsAddr.w[3] = 1;
        dev->controlsAddr.w[4] = 4;
        plLockInit(&dev->controlLock);
        // Control 13 ahead of 12 in the list: the answer goes by number, not by position.
        other = static_cast<RqbControl*>(plAlloc(sizeof(RqbControl)));
        twelve = static_cast<RqbControl*>(plAlloc(sizeof(RqbControl)));
        other->number = 13;
        other->state = 4;
        other->onOff = 1;
        other->result = 0x7777;
        other->next = twelve;
        twelve->number = 12;
        dev->controls = other;
    }
    void TearDown() override {
        qvsIF_LANG = 1;
        plFree(twelve, sizeof(RqbControl));
        plFree(other, sizeof(RqbControl));
        plLockDelete(&dev->controlLock);
        plFree(dev, sizeof(RqbDevice));
    }
};

TEST_P(AnswerTest, MovesTheControlAndTracesTheAnswer) {
    const auto& [c, english] = GetParam();
    qvsIF_LANG = english ? 1 : 0;
    twelve->additional = c.additional;
    twelve->state = c.state;
    twelve->onOff = c.onOff;
    twelve->result = 0x7777;

    rqbRecvControl(dev, c.payload.data(), (uint32_t)c.payload.size(), c.cot);

    EXPECT_EQ(twelve->state, c.wantState);
    EXPECT_EQ(twelve->result, c.wantResult);
    EXPECT_EQ(other->state, 4);
    EXPECT_EQ(other->result, 0x7777);
    const std::vector<th::TraceRec> traces = host.traces();
    const char* want = english ? c.english : c.russian;
    if (!want) {
        EXPECT_TRUE(traces.empty());
        return;
    }
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].text, want);
    EXPECT_EQ(traces[0].direction, 3);
    EXPECT_EQ(traces[0].addr, th::pathOf(dev->controlsAddr.w));
    EXPECT_TRUE(traces[0].frame.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_English" : "_Russian");
                         });

} // namespace
