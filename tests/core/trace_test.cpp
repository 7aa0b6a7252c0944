// Traces: the node, direction, the " -" rule, the REFPTR check and the guard's fault report.
#include "core_fixture.h"
#include "host/diag/diag.h"

#include <regex>

namespace core {
namespace {

// These tests call ktTrace on one attached port and compare the records that reach the host's
// trace entry: address, direction, text, name and frame bytes. The port is a member, so it exists
// before SetUp attaches it and lives until the test ends. Each test then reads host.traces() for
// what arrived, or host.errors() for what a guard reported. One test swaps the trace entry in the
// host's table and has to put it back before tracing again.
class Traces : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        th::Node node("TMO_NONE");
        ASSERT_EQ(port.attach(node), 0);
        // Drops what attaching recorded, so that the trace counts start at zero.
        host.clearRecords();
    }
    th::Port port{10, 1, 2};
};

TEST_F(Traces, TextGetsADashOnlyWithAFrame) {
    const uint8_t frame[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const uint8_t* frame;
        uint32_t length;
        const char* text;
        const char* shown;
    };
    // The dash needs a frame pointer, a non-zero length and a text. A null text stays empty even
    // with a frame, while an empty text becomes " -".
    const Case cases[] = {
        {frame, 9, "???", "??? -"},   {frame, 0, "???", "???"},
        {nullptr, 9, "???", "???"},   {nullptr, 0, "time corrected", "time corrected"},
        {frame, 9, nullptr, ""},      {frame, 1, "", " -"},
        {frame, 1, "100%", "100% -"}, // no '%' rule for traces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        host.clearRecords();
        ktTrace(baseOf(port), nullptr, 0, c.frame, c.length, c.text);
        const auto traces = host.traces();
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].text, c.shown);
        // A null frame is expected as no bytes, whatever its length says; the condition also
        // avoids computing nullptr + 9.
        EXPECT_EQ(traces[0].frame, c.frame ? th::Bytes(c.frame, c.frame + c.length) : th::Bytes{});
    }
}

TEST_F(Traces, NodeDirectionAndTypeName) {
    const uint8_t frame[] = {0xFA, 0xCE};
    ktTrace(baseOf(port), nullptr, 1, frame, 2, "sent");
    const DevAddr a = devAddr({10, 1, 2, 0, 3});
    ktTrace(baseOf(port), &a, 0, nullptr, 0, "text");
    // Switches the language between two traces; the same address then shows its type name in the
    // other spelling.
    qvsIF_LANG = 0;
    ktTrace(baseOf(port), &a, 5, nullptr, 0, "ru");
    const auto traces = host.traces();
    // Without an address the port's own path and the name "RQ-BUS" are used. Direction 0 is
    // recorded as 3, while 1 and 5 both become 4, so any non-zero value tested counts as the other
    // direction.
    EXPECT_EQ(traces, (std::vector<th::TraceRec>{
                          {{10, 1, 2}, 4, "sent -", "RQ-BUS", {0xFA, 0xCE}},
                          {{10, 1, 2, 0, 3}, 3, "text", "KORVEN-T", {}},
                          {{10, 1, 2, 0, 3}, 4, "ru", "\xCA\xCE\xD0\xC2\xC5\xCD-\xD2", {}},
                      }));
}

TEST_F(Traces, LongTextsAreCutToTheArea) {
    const std::string text(600, 't');
    const uint8_t frame[] = {1};
    ktTrace(baseOf(port), nullptr, 0, frame, 1, text.c_str());
    ktTrace(baseOf(port), nullptr, 0, nullptr, 0, text.c_str());
    // The area holds 511 characters: 509 plus the two of " -" just fit, while a 600 character text
    // fills it and loses its dash.
    const std::string at509(509, 'u');
    ktTrace(baseOf(port), nullptr, 0, frame, 1, at509.c_str());
    const auto traces = host.traces();
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_EQ(traces[0].text, std::string(511, 't'));
    EXPECT_EQ(traces[1].text, std::string(511, 't'));
    EXPECT_EQ(traces[2].text, at509 + " -");
}

TEST_F(Traces, NothingWithoutAValidPortBase) {
    // A wrong first word, a null pointer and an address that cannot be read are all dropped
    // without a trace or an error, where ktSend would report a wrong REFPTR.
    uint32_t notABase[32] = {0x11151E10};
    ktTrace(reinterpret_cast<PortBase*>(notABase), nullptr, 0, nullptr, 0, "x");
    ktTrace(nullptr, nullptr, 0, nullptr, 0, "x");
    ktTrace(reinterpret_cast<PortBase*>(static_cast<uintptr_t>(0x34)), nullptr, 0, nullptr, 0, "x");
    EXPECT_TRUE(host.traces().empty());
    EXPECT_EQ(host.errors(), "");
}

TEST_F(Traces, AFaultInsideTheTraceIsReported) {
    void* hostTrace = nullptr;
    // The current entry is copied out of the table as raw bytes, so that it can be put back below.
    std::memcpy(&hostTrace, static_cast<uint8_t*>(host.table()) + hostDftEntryPos(20), sizeof hostTrace);
    host.setEntry(20, reinterpret_cast<void*>(&faultingTrace));
    ktTrace(baseOf(port), nullptr, 0, nullptr, 0, "x");
    // Restored before any check, so the trace at the end reaches the host's own routine again.
    host.setEntry(20, hostTrace);
    const std::string errors = host.errors();
    const std::regex expected(
        "RQ-BUS: EXCEPTION FILTER - ktTrace\\(\\): Exception C0000005 at [0-9A-F]{8,16} Read "
        "failure of address 00000034 \n");
    EXPECT_TRUE(std::regex_match(errors, expected)) << errors;

    // The guard is gone: the next trace arrives.
    host.clearRecords();
    ktTrace(baseOf(port), nullptr, 0, nullptr, 0, "y");
    EXPECT_EQ(host.traces().size(), 1u);
}

} // namespace
} // namespace core
