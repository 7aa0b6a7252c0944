// TMInit 1: the check of the host function table, its messages in order, and the accepted table.
#include "core_fixture.h"
#include "host/dft/dft.h"
#include "host/diag/diag.h"

#include <cstring>
#include <vector>

namespace core {
namespace {

// Builds good and spoiled host function tables, hands them to the library with command 1 and
// checks the return code, the error text and which table is in use afterwards. One group spoils
// the host's own table before `host.start()`; the other passes a local copy straight to `init`, so
// the table accepted in SetUp stays in place behind it. The tests then send a packet or a message
// to see which table is live. Return 0 means accepted and 21000 rejected, and a rejection adds
// this closing line after the line that names the cause.
const std::string kNewer =
    "RQ-BUS: In order to work properly _XALT library needs newer version of executable!\n";

class Dft : public HostTest {
  protected:
    // A table of our own: a copy of the host's, with the given entry cleared and size set.
    struct Table {
        // Zeroed and aligned to 8 so that pointer entries can be read in place.
        alignas(8) uint8_t bytes[512] = {};
        // Offsets are those of the 32-bit table; `hostDftEntryPos` turns them into byte positions,
        // and a whole pointer is zeroed there.
        void clear(uint32_t offset32) { std::memset(bytes + hostDftEntryPos(offset32), 0, sizeof(void*)); }
        // The size word lies at byte 4 and counts bytes up to the given end, so an entry starting
        // at that end is no longer covered.
        void sizeForEnd(uint32_t offset32End) {
            const uint32_t size = (uint32_t)hostDftEntryPos(offset32End);
            std::memcpy(bytes + 4, &size, 4);
        }
    };
    // The size is written anew, so the copy covers every entry up to 112 whatever size the host's
    // table states.
    Table copyOfHostTable() {
        Table t;
        std::memcpy(t.bytes, host.table(), hostDftEntryPos(116));
        t.sizeForEnd(116);
        return t;
    }
    int start(const void* table) { return init(1, nullptr, reinterpret_cast<intptr_t>(table)); }
    // A node with an unknown tag still attaches, but no device takes the packet, so the port
    // traces it as unknown: exactly one trace if the table in use has a working trace entry. The
    // records are cleared after the attach because the unknown tag is itself reported.
    void expectTracesReachTheHost() {
        th::Port port(10, 1, 2);
        th::Node node("TMO_NONE");
        ASSERT_EQ(port.attach(node), 0);
        host.clearRecords();
        ASSERT_EQ(port.recv(th::Bytes{1}), 0);
        EXPECT_EQ(host.traces().size(), 1u);
    }
};

TEST_F(Dft, FullTableIsAcceptedWithPortMessages) {
    host.reset();
    EXPECT_EQ(host.start(), 0);
    EXPECT_EQ(host.errors(), "");
    // The fourth word, 1, selects the "DERN RQ-BUS" prefix, and the path handed to the host ends
    // before the first -1.
    const DevAddr a = devAddr({10, 1, 2, 1});
    ktMessagef(&a, "hello\n");
    const auto messages = host.portMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, 1);
    EXPECT_EQ(messages[0].addr, (th::Path{10, 1, 2, 1}));
    EXPECT_EQ(messages[0].text, "DERN RQ-BUS: hello\n");
    EXPECT_EQ(host.infos(), "");
}

// The check stops at its first failure, in the order signature, size, entries by rising offset. A
// table with 104 and 112 both null therefore reports 104, and size 7 with a null entry 20 reports
// the size. Size 67 ends inside the four bytes of entry 64, so a partly covered entry counts as
// missing.
TEST_F(Dft, RejectedTablesReportTheirFirstFailure) {
    struct Case {
        const char* name;
        std::function<void(th::Host&)> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"size 112", [](th::Host& h) { h.setSizeForEnd(112); }, "RQ-BUS: DFT entry (off = 112) not found!\n"},
        {"DFT in memory order", [](th::Host& h) { h.setSignature(0x00544644); },
         "RQ-BUS: Wrong DFT signature!\n"},
        {"signature zero", [](th::Host& h) { h.setSignature(0); }, "RQ-BUS: Wrong DFT signature!\n"},
        {"size 4", [](th::Host& h) { h.setSize(4); }, "RQ-BUS: Wrong DFT size!\n"},
        {"size 7 and no entries", [](th::Host& h) { h.setSize(7), h.setEntry(20, nullptr); },
         "RQ-BUS: Wrong DFT size!\n"},
        {"size 8", [](th::Host& h) { h.setSize(8); }, "RQ-BUS: DFT entry (off = 20) not found!\n"},
        {"null 20", [](th::Host& h) { h.setEntry(20, nullptr); },
         "RQ-BUS: DFT entry (off = 20) not found!\n"},
        {"null 64", [](th::Host& h) { h.setEntry(64, nullptr); },
         "RQ-BUS: DFT entry (off = 64) not found!\n"},
        {"null 100", [](th::Host& h) { h.setEntry(100, nullptr); },
         "RQ-BUS: DFT entry (off = 100) not found!\n"},
        {"null 104 and 112", [](th::Host& h) { h.setEntry(104, nullptr), h.setEntry(112, nullptr); },
         "RQ-BUS: DFT entry (off = 104) not found!\n"},
        {"null 112", [](th::Host& h) { h.setEntry(112, nullptr); },
         "RQ-BUS: DFT entry (off = 112) not found!\n"},
        {"size 67", [](th::Host& h) { h.setSizeForEnd(67); }, "RQ-BUS: DFT entry (off = 64) not found!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh host, or the spoiled fields and error text of the previous one
        // would carry over.
        host.reset();
        c.spoil(host);
        EXPECT_EQ(host.start(), 21000);
        EXPECT_EQ(host.errors(), c.message + kNewer);
    }
}

TEST_F(Dft, NullAndUnreadableTables) {
    EXPECT_EQ(start(nullptr), 21000);
    EXPECT_EQ(host.errors(), "RQ-BUS: DFT pointer not defined!\n" + kNewer);
    host.clearRecords();
    // Address 0x34 is not null, so it passes the null check and faults on reading; the guard turns
    // the fault into an ordinary rejection.
    EXPECT_EQ(start(reinterpret_cast<void*>(static_cast<uintptr_t>(0x34))), 21000);
    EXPECT_EQ(host.errors(), "RQ-BUS: EXCEPTION in ktCheckDFT()!\n" + kNewer);
}

// The language changes the closing sentence alone; the line with the cause stays in English. The
// expected bytes are Windows-1251, and TearDown sets the language back.
TEST_F(Dft, TheRejectionIsInRussianToo) {
    qvsIF_LANG = 0;
    EXPECT_EQ(start(nullptr), 21000);
    // "Для нормальной работы библиотеке _XALT требуется более свежая версия основной программы!\n"
    EXPECT_EQ(host.errors(),
              "RQ-BUS: DFT pointer not defined!\n"
              "RQ-BUS: \xC4\xEB\xFF \xED\xEE\xF0\xEC\xE0\xEB\xFC\xED\xEE\xE9 \xF0\xE0\xE1\xEE\xF2\xFB "
              "\xE1\xE8\xE1\xEB\xE8\xEE\xF2\xE5\xEA\xE5 _XALT \xF2\xF0\xE5\xE1\xF3\xE5\xF2\xF1\xFF "
              "\xE1\xEE\xEB\xE5\xE5 \xF1\xE2\xE5\xE6\xE0\xFF \xE2\xE5\xF0\xF1\xE8\xFF "
              "\xEE\xF1\xED\xEE\xE2\xED\xEE\xE9 \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB!\n");
}

// Entry 108 is optional: its absence is reported but the table is accepted, without the closing
// line about a newer executable. Messages that carry a device address then fall back to the sinks
// and keep their type prefix.
TEST_F(Dft, TableWithoutPortMessageEntrySendsMessagesToTheSinks) {
    host.reset();
    host.setEntry(108, nullptr);
    host.setSizeForEnd(116);
    EXPECT_EQ(host.start(), 0);
    EXPECT_EQ(host.errors(), "RQ-BUS: DFT entry (off = 108) not found!\n");
    host.clearRecords();
    const DevAddr a = devAddr({10, 1, 2, 0});
    ktErrorf(&a, "e\n");
    ktMessagef(&a, "m\n");
    ktDebugf(&a, "d\n");
    EXPECT_TRUE(host.portMessages().empty());
    EXPECT_EQ(host.errors(), "KORVEN-T: e\n");
    EXPECT_EQ(host.infos(), "KORVEN-T: m\n");
    EXPECT_EQ(host.debugs(), "KORVEN-T: d\n");
}

// The library must switch tables after the whole check has passed, not while it is running;
// otherwise entry 64 would be lost here.
TEST_F(Dft, AFailedTableLeavesTheEarlierOneInUse) {
    Table spoiled = copyOfHostTable();
    spoiled.clear(64);
    EXPECT_EQ(start(spoiled.bytes), 21000);
    EXPECT_EQ(host.errors(), "RQ-BUS: DFT entry (off = 64) not found!\n" + kNewer);
    expectTracesReachTheHost();

    // Port messages stay with the earlier table as well.
    host.clearRecords();
    const DevAddr a = devAddr({10, 1, 2});
    ktErrorf(&a, "still\n");
    EXPECT_EQ(host.portMessages().size(), 1u);
    EXPECT_EQ(host.errors(), "");
}

// Whether port messages exist must be set anew by each accepted table, in both directions. The
// host's table is accepted again while the local copy is still alive.
TEST_F(Dft, ALaterTableWithoutPortMessagesClearsTheFlag) {
    Table later = copyOfHostTable();
    later.clear(108);
    EXPECT_EQ(start(later.bytes), 0);
    EXPECT_EQ(host.errors(), "RQ-BUS: DFT entry (off = 108) not found!\n");
    host.clearRecords();
    // With three words given, the type word is -1, hence the plain "RQ-BUS" prefix.
    const DevAddr a = devAddr({10, 1, 2});
    ktErrorf(&a, "to the sink\n");
    EXPECT_TRUE(host.portMessages().empty());
    EXPECT_EQ(host.errors(), "RQ-BUS: to the sink\n");
    expectTracesReachTheHost(); // its other entries are the host's

    // And the host's full table brings them back.
    EXPECT_EQ(host.start(), 0);
    host.clearRecords();
    ktErrorf(&a, "to the port\n");
    EXPECT_EQ(host.portMessages().size(), 1u);
}

// An entry is present when the table is not null, the offset lies past the header, the size covers
// the entry to its end and the pointer is not null.
TEST_F(Dft, EntryPresence) {
    Table t = copyOfHostTable();
    EXPECT_TRUE(ktEntryPresent(t.bytes, 20));
    EXPECT_TRUE(ktEntryPresent(t.bytes, 112));
    EXPECT_FALSE(ktEntryPresent(nullptr, 20));
    EXPECT_FALSE(ktEntryPresent(t.bytes, 4)); // below the header
    EXPECT_FALSE(ktEntryPresent(t.bytes, 0));
    t.sizeForEnd(112);
    EXPECT_FALSE(ktEntryPresent(t.bytes, 112));
    // Entry 108 ends exactly at 112, so a size for end 112 still covers it.
    EXPECT_TRUE(ktEntryPresent(t.bytes, 108));
    t.clear(108);
    EXPECT_FALSE(ktEntryPresent(t.bytes, 108));
    // The size is compared as unsigned: read as signed it would be -1 and every entry would seem
    // missing.
    const uint32_t huge = 0xFFFFFFFFu;
    std::memcpy(t.bytes + 4, &huge, 4);
    EXPECT_TRUE(ktEntryPresent(t.bytes, 112));
}

} // namespace
} // namespace core
