// Messages: prefix, length limit, '%' rule, routing; type names, address texts and fault reports.
#include "core_fixture.h"
#include "host/diag/format.h"

#include <cstdarg>

namespace core {
namespace {

// Checks how a message is built and where it ends up. `ktFormatMessage` puts the type prefix
// before the text, cuts the result to its area and blanks the percent signs; the error, message
// and debug calls then send it to the port if a device address is given and to the host's sinks if
// not. Address texts and fault reports are checked for their exact characters. Many tests switch
// the global `qvsIF_LANG`, where 0 is Russian and 1 English, and the fixture restores it.
class Messages : public HostTest {};

std::string formatted(const DevAddr* addr, const char* format, ...) {
    char area[KT_MESSAGE_SIZE];
    // The filler makes a missing terminator or a wrong returned length show up in the comparison
    // below.
    std::memset(area, 'Z', sizeof area);
    va_list args;
    va_start(args, format);
    const size_t n = ktFormatMessage(area, addr, format, args);
    va_end(args);
    EXPECT_EQ(n, std::strlen(area));
    return std::string(area, n);
}

// The type is the fourth address word. Type -1 and a null address share the plain prefix, while
// other unlisted values give "UNK"; just type 0 has a name that differs by language.
TEST_F(Messages, PrefixIsTheTypeName) {
    struct Case {
        int32_t type;
        const char* english;
        const char* russian;
    };
    const Case cases[] = {
        {0, "KORVEN-T: ", "\xCA\xCE\xD0\xC2\xC5\xCD-\xD2: "},
        {1, "DERN RQ-BUS: ", "DERN RQ-BUS: "},
        {-1, "RQ-BUS: ", "RQ-BUS: "},
        {7, "RQ-BUS UNK: ", "RQ-BUS UNK: "},
        {-2, "RQ-BUS UNK: ", "RQ-BUS UNK: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const DevAddr a = devAddr({10, 1, 2, c.type});
        qvsIF_LANG = 1;
        EXPECT_EQ(formatted(&a, "x"), std::string(c.english) + "x");
        qvsIF_LANG = 0;
        EXPECT_EQ(formatted(&a, "x"), std::string(c.russian) + "x");
    }
    qvsIF_LANG = 1;
    EXPECT_EQ(formatted(nullptr, "x"), "RQ-BUS: x");
    EXPECT_STREQ(ktTypeName(nullptr), "RQ-BUS");
}

// The blanks are put in after formatting, so signs from arguments are replaced as well as those
// from "%%". "50% done" becomes "50  done", and a text such as "%s%n%d" ends up holding no
// conversion.
TEST_F(Messages, EveryPercentBecomesABlank) {
    EXPECT_EQ(formatted(nullptr, "%s at %d%%\n", "50% done", 7), "RQ-BUS: 50  done at 7 \n");
    ktErrorf(nullptr, "%s\n", "%s%n%d");
    EXPECT_EQ(host.errors(), "RQ-BUS:  s n d\n");
}

TEST_F(Messages, LongTextsAreCutToTheArea) {
    const std::string text(5000, 'x');
    const std::string out = formatted(nullptr, "%s", text.c_str());
    // The limit of 4095 characters includes the prefix: "RQ-BUS: " takes 8 and leaves 4087 for the
    // text.
    EXPECT_EQ(out.size(), 4095u);
    EXPECT_EQ(out, "RQ-BUS: " + std::string(4095 - 8, 'x'));

    const DevAddr a = devAddr({1, 2, 3, 1});
    // The prefix here has 13 characters, so 4082 of the 4090 letters fit and the percent signs
    // fall beyond the cut, leaving no blanks behind.
    const std::string withPercent = std::string(4090, 'y') + "%%%%%%%%%%";
    const std::string cut = formatted(&a, "%s", withPercent.c_str());
    EXPECT_EQ(cut, "DERN RQ-BUS: " + std::string(4082, 'y'));

    ktDebugf(nullptr, "%s", text.c_str());
    EXPECT_EQ(host.debugs(), out);
}

// A table with a port message entry is in use here, so it is the null address alone that sends
// these to the sinks.
TEST_F(Messages, MessagesWithoutDevAddrGoToTheSinks) {
    ktErrorf(nullptr, "e%d\n", 1);
    ktMessagef(nullptr, "m%d\n", 2);
    ktDebugf(nullptr, "d%d\n", 3);
    EXPECT_EQ(host.errors(), "RQ-BUS: e1\n");
    EXPECT_EQ(host.infos(), "RQ-BUS: m2\n");
    EXPECT_EQ(host.debugs(), "RQ-BUS: d3\n");
    EXPECT_TRUE(host.portMessages().empty());
}

TEST_F(Messages, MessagesWithDevAddrGoToThePort) {
    const DevAddr a = devAddr({10, 1, 2, 0, 5});
    ktErrorf(&a, "e\n");
    ktMessagef(&a, "m%%\n");
    ktDebugf(&a, "d\n");
    const auto messages = host.portMessages();
    ASSERT_EQ(messages.size(), 3u);
    // The host's level numbers are 0 for errors, 1 for messages and 2 for debug texts.
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(messages[level].level, level);
        EXPECT_EQ(messages[level].addr, (th::Path{10, 1, 2, 0, 5}));
    }
    EXPECT_EQ(messages[0].text, "KORVEN-T: e\n");
    EXPECT_EQ(messages[1].text, "KORVEN-T: m \n");
    EXPECT_EQ(messages[2].text, "KORVEN-T: d\n");
    EXPECT_EQ(host.errors() + host.infos() + host.debugs(), "");
}

TEST_F(Messages, AddressTextInBothLanguages) {
    char buffer[KT_ADDR_TEXT_SIZE];
    // D is written as eight hex digits, A and P as signed decimals.
    const DevAddr a = devAddr({0x1A, 3, 4});
    EXPECT_STREQ(ktAddrText(&a, buffer), "(D0000001A:A3:P4)");
    qvsIF_LANG = 0;
    // The literal is split because a hex escape takes in every hex digit that follows it;
    // "\xC40000001A" would be read as one character.
    EXPECT_STREQ(ktAddrText(&a, buffer), "(\xC4"
                                         "0000001A:\xC0"
                                         "3:\xCF"
                                         "4)");
    // The longest text fills the buffer exactly.
    const DevAddr widest = devAddr({(int32_t)0xFFFFFFFF, INT32_MIN, INT32_MIN});
    EXPECT_STREQ(ktAddrText(&widest, buffer), "(\xC4"
                                              "FFFFFFFF:\xC0-2147483648:\xCF-2147483648)");
    qvsIF_LANG = 1;
    EXPECT_STREQ(ktAddrText(&widest, buffer), "(DFFFFFFFF:A-2147483648:P-2147483648)");
    EXPECT_EQ(std::strlen(buffer), 37u);

    // The same text can be made from a port target. A value of -1 is printed here as a number and
    // does not end anything.
    PortTarget target{};
    target.D = 0xBEEF;
    target.A = -1;
    target.P = 12;
    EXPECT_STREQ(ktAddrText(&target, buffer), "(D0000BEEF:A-1:P12)");
}

// The third field tells a read (0) from a write (1) and the fourth is the address touched. Both
// are used for access violations; for the division they are set but must stay out of the text,
// which leaves two blanks before the line end.
TEST_F(Messages, FaultReports) {
    PlFault access{PL_FAULT_ACCESS_VIOLATION, 0x00401A2B, 0, 0x34};
    ktExceptionFilter("rqbV", &access);
    PlFault write{PL_FAULT_ACCESS_VIOLATION, 0x10, 1, 0xDEADBEEF};
    ktExceptionFilter("rqbTcProc[1]", &write);
    PlFault divide{PL_FAULT_INT_DIVIDE_BY_ZERO, 0x12345678, 1, 0x99};
    ktExceptionFilter("rqbThread", &divide);
    EXPECT_EQ(host.errors(),
              "RQ-BUS: EXCEPTION FILTER - rqbV(): Exception C0000005 at 00401A2B Read failure of "
              "address 00000034 \n"
              "RQ-BUS: EXCEPTION FILTER - rqbTcProc[1](): Exception C0000005 at 00000010 Write "
              "failure of address DEADBEEF \n"
              "RQ-BUS: EXCEPTION FILTER - rqbThread(): Exception C0000094 at 12345678  \n");
    EXPECT_TRUE(host.portMessages().empty());
}

} // namespace
} // namespace core
