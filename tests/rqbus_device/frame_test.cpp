// RQ-BUS frames in both directions: layout, packet number, check word, traces, what is left alone.
#include "rqb_fixture.h"

#include "host/qvs.h"

namespace rqbt {
namespace {

// Adds nothing to RqbTest; it gives these tests a suite name of their own.
class FrameTest : public RqbTest {};

TEST_F(FrameTest, SentFrameLayoutAndCheckWord) {
    RqbLink* dev = attachLink();
    ASSERT_NE(dev, nullptr);
    const Bytes payload{0x11, 0x22, 0x33};
    EXPECT_EQ(rqbSendFrame(dev, payload.data(), 3, 3, 6), 1);
    EXPECT_EQ(rqbSendFrame(dev, nullptr, 0, 4, 16), 1);
    auto frames = port->frames();
    ASSERT_EQ(frames.size(), 2u);
    const Bytes& f = frames[0];
    ASSERT_EQ(f.size(), 16u);
    // Two fixed bytes, four bytes 01 00 00 00, the packet number at 6, the type at 7 and the cause
    // at 8, then the payload. With the four-byte check word that makes 9 + 3 + 4 = 16.
    EXPECT_EQ(th::hexText(Bytes(f.begin(), f.begin() + 12)), "FA CE 01 00 00 00 00 03 06 11 22 33");
    EXPECT_EQ(le32(f, 12), crc32(f.data(), 12) ^ kMask);
    // An empty payload: the check word covers the nine header bytes only.
    ASSERT_EQ(frames[1].size(), 13u);
    // The number counts sent frames whatever their type, so the TIME frame follows the CONTROL
    // frame with 1.
    EXPECT_EQ(frames[1][6], 1);
    EXPECT_EQ(le32(frames[1], 9), crc32(frames[1].data(), 9) ^ kMask);

    auto sent = tracesAt(devPath());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].direction, 4);
    EXPECT_EQ(sent[0].text, "(N=0,COT=6) CONTROL  -");
    EXPECT_EQ(sent[0].frame, f);
    EXPECT_EQ(sent[1].text, "(N=1,COT=16) TIME -");
}

TEST_F(FrameTest, PayloadLimitsAndPacketNumbers) {
    RqbLink* dev = attachLink();
    // One byte more than the limit, so that the refused call is also given a buffer as long as it
    // claims. The largest frame taken is 9 + 256 + 4 = 269 bytes.
    Bytes big(257, 0xA5);
    EXPECT_EQ(rqbSendFrame(dev, big.data(), 256, 1, 3), 1);
    EXPECT_EQ(rqbSendFrame(dev, big.data(), 257, 1, 3), 0);
    EXPECT_EQ(messagesAt(devPath()),
              std::vector<std::string>{"DERN RQ-BUS: ktSend(): packet too long (257)!\n"});
    auto frames = port->frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 269u);
    EXPECT_EQ(le32(frames[0], 265), crc32(frames[0].data(), 265) ^ kMask);

    // The refused frame used no number: frames 256 and 257 carry 255 and 0.
    for (int i = 1; i < 257; ++i)
        ASSERT_EQ(rqbSendFrame(dev, nullptr, 0, 5, 0), 1);
    // The vector is a copy, so it has to be fetched again after the loop. The loop sent 256 frames
    // after the first one, which makes 257, and the one-byte number wraps from 255 to 0 on the
    // last.
    frames = port->frames();
    ASSERT_EQ(frames.size(), 257u);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i][6], (uint8_t)i) << i;
    EXPECT_EQ(frames[255][6], 255);
    EXPECT_EQ(frames[256][6], 0);
}

TEST_F(FrameTest, CheckWordWithPasswordAndSwitchedOff) {
    const std::string password = "bus-secret-7";
    node->prop("qrbPassw", password);
    RqbLink* dev = attachLink();
    const Bytes payload{1, 2, 3, 4};
    rqbSendFrame(dev, payload.data(), 4, 2, 20);
    // The check word is keyed by the password's CRC.
    Bytes f = port->frames().at(0);
    // The password changes the check word and not the layout: its CRC is one more XOR term beside
    // the mask, and the word still stands right after the 9 + 4 bytes it covers.
    EXPECT_EQ(le32(f, 13), crc32(f.data(), 13) ^ crc32(password) ^ kMask);

    // Frames of a station that knows the password are taken; others fail the check.
    port->recv(frame(7, 0, 5, 1, {}, password));
    // The same kind of frame built without the password lacks that XOR term, so it ends as BAD
    // CRC.
    port->recv(frame(7, 1, 5, 1, {}));
    EXPECT_EQ(traceTexts(devPath()),
              (std::vector<std::string>{"(N=0,COT=20) STATUSes -", "(N=0,COT=1) SILENCE -", "BAD CRC! -"}));
}

TEST_F(FrameTest, CrcOffSendsZeroAndTakesAnyCheckWord) {
    node->prop("qrbUseCrc", "0");
    RqbLink* dev = attachLink();
    rqbSendFrame(dev, nullptr, 0, 3, 6);
    EXPECT_EQ(le32(port->frames().at(0), 9), 0u); // check words off

    Bytes f = frame(3, 0, 2, 20, {5, 0, 1});
    // Spoils the last byte of the check word. With checking on this would be traced as BAD CRC;
    // here status 5 must still reach its row.
    f[f.size() - 1] ^= 0xFF;
    EXPECT_EQ(port->recv(f), 0);
    const std::vector<Bytes> statuses = rowsAt(childPath(1));
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(le16(statuses[0], 2), 5);
    EXPECT_EQ(statuses[0][16], 1);
}

TEST_F(FrameTest, RefusedFrameIsTracedBeforeTheSend) {
    RqbLink* dev = attachLink();
    port->setFrameResult(5);
    // 99 cannot be mistaken for a real count here: reading 0 afterwards shows that the trace
    // callback ran, and that it ran before the frame was sent.
    size_t framesAtTrace = 99;
    host.onTrace = [&](const th::TraceRec&) { framesAtTrace = port->frames().size(); };
    EXPECT_EQ(rqbSendFrame(dev, nullptr, 0, 3, 6), 0);
    // The callback holds a reference to a local variable, so it is removed before that variable
    // goes out of scope.
    host.onTrace = nullptr;
    EXPECT_EQ(framesAtTrace, 0u);
    EXPECT_EQ(traceTexts(devPath()), std::vector<std::string>{"(N=0,COT=6) CONTROL  -"});
    // The trace stands at the device's path, but the failure of the port's Send is reported at the
    // port's path with the code it returned.
    EXPECT_EQ(messagesAt({(int32_t)kD, kA, kP}),
              std::vector<std::string>{"RQ-BUS: ktSend(): target.Send() failed (5)!\n"});
}

TEST_F(FrameTest, ReceivedLengthsAndForeignFrames) {
    attach();
    const Path portPath{(int32_t)kD, kA, kP};

    Bytes thirteen = frame(1, 4, 0, 20, {});
    // Thirteen bytes, nine of header and four of check word, are the shortest frame taken; one
    // byte less is shown at the port as unknown.
    Bytes twelve(thirteen.begin(), thirteen.end() - 1);
    port->recv(twelve);
    port->recv(thirteen);
    Bytes longest = frame(1, 5, 6, 3, Bytes(256, 0x41));
    ASSERT_EQ(longest.size(), 269u);
    port->recv(longest);
    for (uint8_t korven : {0xCC, 0x08}) {
        Bytes f = frame(1, 6, 2, 20, {9, 0, 1});
        f[2] = korven;
        // Refit the check word so that only byte 2 makes the difference.
        f.resize(f.size() - 4);
        // The CRC argument is computed before putLe32 appends the word, so it covers the shortened
        // frame.
        putLe32(f, crc32(f.data(), f.size()) ^ kMask);
        port->recv(f);
    }

    auto atPort = tracesAt(portPath);
    // The frame of twelve bytes and the two with a foreign byte 2. Their check words are right, so
    // that byte alone keeps them from the device.
    ASSERT_EQ(atPort.size(), 3u);
    EXPECT_EQ(atPort[0].text, "??? -");
    EXPECT_EQ(atPort[0].frame, twelve);
    auto atDev = tracesAt(devPath());
    ASSERT_EQ(atDev.size(), 2u);
    EXPECT_EQ(atDev[0].text, "(N=4,COT=20) ?? -");
    EXPECT_EQ(atDev[0].direction, 3);
    EXPECT_EQ(atDev[0].frame, thirteen);
    EXPECT_EQ(atDev[1].text, "(N=5,COT=3) MESSAGE -");
    EXPECT_EQ(port->notifies(), 5);

    // Left alone: neither entered as senders nor dispatched.
    const std::vector<std::string> senders = busDeviceRows();
    ASSERT_EQ(senders.size(), 1u);
    // Finding the text at position 0 is a prefix test. NP=5 comes from the longest frame, the last
    // one taken; the frames numbered 6 left no row.
    EXPECT_EQ(senders[0].rfind(senderText(1) + ":  { NP=5 ", 0), 0u) << senders[0];
    EXPECT_TRUE(listedAt(childPath(1)).empty());
}

TEST_F(FrameTest, BadCheckWordIsTracedAndTheSenderStillEntered) {
    attach();
    Bytes f = frame(0x04030201, 9, 2, 20, {5, 0, 1});
    // Damages the check word and leaves header and payload whole, so the sender and its number 9
    // can still be read from the frame.
    f[f.size() - 2] ^= 0x10;
    EXPECT_EQ(port->recv(f), 0);
    auto traces = tracesAt(devPath());
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].text, "BAD CRC! -");
    EXPECT_EQ(traces[0].frame, f);
    EXPECT_TRUE(tracesAt(childPath(1)).empty());
    const std::vector<std::string> senders = busDeviceRows();
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0].rfind(senderText(0x04030201) + ":  { NP=9 ", 0), 0u) << senders[0];
    EXPECT_TRUE(listedAt(childPath(1)).empty());
    // Taken up, so not shown as an unknown packet.
    EXPECT_TRUE(tracesAt({(int32_t)kD, kA, kP}).empty());
}

TEST_F(FrameTest, UnknownTypesAreShownAsQuestionMarks) {
    attach();
    // The type is also used as the packet number, so each expected line tells which type it
    // belongs to. The payload is empty, since no item format is known for these.
    for (uint8_t type : {0, 7, 200})
        port->recv(frame(1, type, type, 1, {}));
    EXPECT_EQ(traceTexts(devPath()),
              (std::vector<std::string>{"(N=0,COT=1) ?? -", "(N=7,COT=1) ?? -", "(N=200,COT=1) ?? -"}));
}

TEST(FrameTypeNames, BothLanguages) {
    struct Case {
        uint32_t type;
        const char* english;
        const char* russian;
    };
    // The last case, 0x102, is named like type 2: bits above the low byte do not count.
    const Case cases[] = {{1, "ANALOGs ", "ТИТ"}, {2, "STATUSes", "ТС"},    {3, "CONTROL ", "ТУ"},
                          {4, "TIME", "ВРЕМЯ"},   {5, "SILENCE", "ТИШИНА"}, {6, "MESSAGE", "СООБЩЕНИЕ"},
                          {0, "??", "??"},        {7, "??", "??"},          {0x102, "STATUSes", "ТС"}};
    // The language is a global that other tests read too. The EXPECT checks do not leave the
    // function, so the restore after the loop is reached even when a name is wrong.
    const int saved = qvsIF_LANG;
    for (const Case& c : cases) {
        qvsIF_LANG = 1;
        EXPECT_STREQ(rqbTypeName(c.type), c.english) << c.type;
        qvsIF_LANG = 0;
        EXPECT_STREQ(rqbTypeName(c.type), c.russian) << c.type;
    }
    qvsIF_LANG = saved;
}

} // namespace
} // namespace rqbt
