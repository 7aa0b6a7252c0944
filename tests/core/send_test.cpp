// Every form of the host's send routine call.
#include "core_fixture.h"

#include <regex>

namespace core {
namespace {

// These tests make ktSend, ktTmsSend, ktTmsReconn and ktAppendUserData calls on a test port and
// read back exactly what arrived. A test builds a th::Port, attaches it with the helper below,
// calls through baseOf(port), then compares port.sends() and the host's recorded messages. Frames
// travel under the port's own address, while TMS records and link queries use d = 0xFFFFFFFF and
// user data uses d = 0xFFFFFFFD. Changes to the target's routine have to be made before attaching.
// Results and link states can be set afterwards, between two calls.
class Sends : public HostTest {
  protected:
    // Returns void because ASSERT_EQ can only be used in a function without a result.
    void attach(th::Port& port) {
        th::Node node("TMO_NONE");
        ASSERT_EQ(port.attach(node), 0);
        // Whatever attaching recorded is dropped, so sends[0] and the message counts below belong
        // to the calls under test alone.
        host.clearRecords();
        port.clearSends();
    }
};

TEST_F(Sends, FrameGoesToTheFieldWithThePortCodeOfTheCopy) {
    th::Port port(0x1A, 3, 4, 9);
    attach(port);
    // The live target now says 0x77 while the expected code stays 9, so a send that read the
    // target at call time would fail here.
    port.target()->portCode = 0x77; // frames keep the code copied at creation
    const th::Bytes frame = th::hex("FA CE 01 02");
    EXPECT_EQ(ktSend(baseOf(port), frame.data(), (uint32_t)frame.size()), 1);
    const auto sends = port.sends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].d, 0x1Au);
    EXPECT_EQ(sends[0].a, 3u);
    EXPECT_EQ(sends[0].p, 4u);
    EXPECT_EQ(sends[0].code, 9);
    EXPECT_EQ(sends[0].data, frame);
    EXPECT_EQ(sends[0].length, 4u);
    // Only ktSend passes a limit of 4000; the TMS and user data calls below pass 0.
    EXPECT_EQ(sends[0].limit, 4000u);
    EXPECT_EQ(port.frames(), std::vector<th::Bytes>{frame});
}

TEST_F(Sends, ARefusedFrameIsReportedWithItsCode) {
    th::Port port(10, 1, 2);
    attach(port);
    // A non-zero result from the send routine means refused: ktSend turns it into 0 and prints the
    // number.
    port.setFrameResult(5);
    const uint8_t frame[] = {1, 2};
    EXPECT_EQ(ktSend(baseOf(port), frame, 2), 0);
    // The message names the port, so it goes to the port's message entry.
    const auto messages = host.portMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, 2);
    EXPECT_EQ(messages[0].addr, (th::Path{10, 1, 2}));
    EXPECT_EQ(messages[0].text, "RQ-BUS: ktSend(): target.Send() failed (5)!\n");

    port.setFrameResult(-1);
    EXPECT_EQ(ktSend(baseOf(port), frame, 2), 0);
    // The result is printed as an unsigned 32-bit number, so -1 reads 4294967295. The first
    // message is still recorded, hence back().
    EXPECT_EQ(host.portMessages().back().text, "RQ-BUS: ktSend(): target.Send() failed (4294967295)!\n");
}

TEST_F(Sends, FrameWithoutSendRoutineIsNotSent) {
    th::Port port(10, 1, 2);
    // Set before attaching, so the port is already without a routine when it is attached.
    port.setNoSend(true);
    attach(port);
    const uint8_t frame[] = {1, 2};
    // A missing routine makes ktSend fail silently; ktTmsSend reports the same state with a
    // message.
    EXPECT_EQ(ktSend(baseOf(port), frame, 2), 0);
    EXPECT_EQ(host.errors(), "");
    EXPECT_TRUE(host.portMessages().empty());
}

TEST_F(Sends, WrongRefptrIsReportedByEachForm) {
    // Readable memory whose first word does not mark a port base, so the check has to reject it by
    // content and not by a fault.
    uint32_t notABase[32] = {0x1234};
    PortBase* bad = reinterpret_cast<PortBase*>(notABase);
    const uint8_t frame[] = {1};
    ResultRecord record{};
    EXPECT_EQ(ktSend(bad, frame, 1), 0);
    EXPECT_EQ(ktSend(nullptr, frame, 1), 0);
    EXPECT_EQ(ktTmsSend(bad, &record), 0);
    EXPECT_EQ(ktTmsReconn(bad), 0);
    ktAppendUserData(bad, frame, 1);
    // Five calls give three lines: ktTmsReconn and ktAppendUserData reject the pointer without a
    // message. The text goes to the host's general errors, since there is no valid port to
    // address.
    EXPECT_EQ(host.errors(), "RQ-BUS: ktSend(): wrong REFPTR!\n"
                             "RQ-BUS: ktSend(): wrong REFPTR!\n"
                             "RQ-BUS: ktTmsSend(): wrong REFPTR!\n");
}

TEST_F(Sends, TmsRecordGoesToTheTmsChannel) {
    th::Port port(10, 1, 2, 9);
    attach(port);
    ResultRecord record{};
    record.msgCode = 7;
    record.cmdRef = 0x01020304;
    record.success = 1;
    EXPECT_EQ(ktTmsSend(baseOf(port), &record), 1);
    auto sends = port.sends();
    ASSERT_EQ(sends.size(), 1u);
    // The port was built with 10, 1, 2 and code 9, yet none of these appear: the channel is chosen
    // by d alone and the other address fields are 0.
    EXPECT_EQ(sends[0].d, 0xFFFFFFFFu);
    EXPECT_EQ(sends[0].a, 0u);
    EXPECT_EQ(sends[0].p, 0u);
    EXPECT_EQ(sends[0].code, 0);
    EXPECT_TRUE(sends[0].hasData);
    // The record is handed over by pointer with length 0, so the receiver has to know its size.
    // The fields checked below show that it arrived intact.
    EXPECT_EQ(sends[0].length, 0u);
    EXPECT_EQ(sends[0].limit, 0u);
    const auto results = port.results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].msgCode, 7);
    EXPECT_EQ(results[0].cmdRef, 0x01020304u);
    EXPECT_EQ(results[0].success, 1u);

    // A refused record gives 0 like a refused frame, but leaves no text in the host's errors.
    port.setTmsResult(3);
    EXPECT_EQ(ktTmsSend(baseOf(port), &record), 0);
    EXPECT_EQ(host.errors(), "");
}

TEST_F(Sends, TmsRecordWithoutSendRoutineIsReported) {
    th::Port port(10, 1, 2);
    port.setNoSend(true);
    attach(port);
    ResultRecord record{};
    EXPECT_EQ(ktTmsSend(baseOf(port), &record), 0);
    const auto messages = host.portMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, 0);
    EXPECT_EQ(messages[0].text, "RQ-BUS: base->target.Send==NULL!\n");
    // Neither of these calls adds a message for the missing routine, so the count below stays at
    // the one from ktTmsSend.
    EXPECT_EQ(ktTmsReconn(baseOf(port)), 0);
    ktAppendUserData(baseOf(port), &record, 3);
    EXPECT_EQ(host.portMessages().size(), 1u);
    EXPECT_EQ(host.errors(), "");
}

TEST_F(Sends, LinkStateComesFromTheTmsChannel) {
    th::Port port(10, 1, 2);
    attach(port);
    // Before any state is set the answer is 0, the same value a bad pointer or a missing routine
    // gives.
    EXPECT_EQ(ktTmsReconn(baseOf(port)), 0);
    port.setLinkState(1);
    EXPECT_EQ(ktTmsReconn(baseOf(port)), 1);
    port.setLinkState(17);
    // The state is passed through as a number and not reduced to 0 or 1.
    EXPECT_EQ(ktTmsReconn(baseOf(port)), 17);
    // One query for each call: the answer is fetched anew and not remembered.
    EXPECT_EQ(port.linkQueries(), 3);
    for (const auto& s : port.sends()) {
        EXPECT_EQ(s.d, 0xFFFFFFFFu);
        // A query shares its channel with TMS records and differs from them by carrying no data
        // pointer.
        EXPECT_FALSE(s.hasData);
        EXPECT_EQ(s.length, 0u);
        EXPECT_EQ(s.limit, 0u);
    }
}

TEST_F(Sends, UserDataGoesToTheCollector) {
    th::Port port(10, 1, 2);
    attach(port);
    const th::Bytes record = th::hex("02 05 AA BB CC");
    ktAppendUserData(baseOf(port), record.data(), (uint32_t)record.size());
    const auto sends = port.sends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].d, 0xFFFFFFFDu);
    EXPECT_EQ(sends[0].a, 0u);
    EXPECT_EQ(sends[0].p, 0u);
    EXPECT_EQ(sends[0].code, 0);
    // Unlike a TMS record, user data does carry its length, here the 5 bytes of the record.
    EXPECT_EQ(sends[0].length, 5u);
    EXPECT_EQ(sends[0].limit, 0u);
    EXPECT_EQ(port.userData(), std::vector<th::Bytes>{record});
}

// A fault inside the host's routine ends the call and is reported under the guard's name.
TEST_F(Sends, FaultsInsideTheSendRoutineAreReportedByName) {
    th::Port port(10, 1, 2);
    // The routine is replaced before attaching, so the calls below run into the fault.
    port.target()->Send = faultingSend;
    attach(port);
    ResultRecord record{};
    EXPECT_EQ(ktTmsSend(baseOf(port), &record), 0);
    EXPECT_EQ(ktTmsReconn(baseOf(port)), 0);
    ktAppendUserData(baseOf(port), &record, 2);
    EXPECT_EQ(ktTmsSend(baseOf(port), &record), 0); // the guards are left in order

    const std::string errors = host.errors();
    const std::string report = " Exception C0000005 at [0-9A-F]{8,16} Read failure of address 00000034 \n";
    // The code address varies between builds and is matched as 8 to 16 hex digits. ktTmsSend
    // reports under the name iecTmsSend. regex_match has to cover the whole text, so a missing,
    // extra or reordered line fails.
    const std::regex expected("RQ-BUS: EXCEPTION FILTER - iecTmsSend\\(\\):" + report +
                              "RQ-BUS: EXCEPTION FILTER - ktTmsReconn\\(\\):" + report +
                              "RQ-BUS: EXCEPTION FILTER - ktAppendUserData\\(\\):" + report +
                              "RQ-BUS: EXCEPTION FILTER - iecTmsSend\\(\\):" + report);
    EXPECT_TRUE(std::regex_match(errors, expected)) << errors;
    // After four faults the port can still be released normally.
    EXPECT_EQ(port.free(), 0);
}

} // namespace
} // namespace core
