// Behaviours that need the emulated machine: failing allocations, in-memory files for tree lines.
#include "host/diag/diag.h"
#include "port/port.h"
#include "host/records/records.h"
#include "platform/posix/emu.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

namespace {

// Uses the emulated machine to reach what a real one does not show on demand: an allocation that
// fails, the count of live allocations and the bytes of a written file. Each test starts with the
// full table accepted and its records cleared. The failure setting and the language are global, so
// TearDown resets both even when a test stops early.
class Posix : public ::testing::Test {
  protected:
    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
        host.clearRecords();
    }
    void TearDown() override {
        emuFailAllocAfter(-1);
        qvsIF_LANG = 1;
    }
    th::Host& host = th::Host::get();
};

TEST_F(Posix, NoMemoryForThePortBase) {
    th::Port port(10, 1, 2);
    th::Node node("TMO_XALT");
    // From here allocations fail until -1 is set, so the second attach, in Russian, fails too.
    emuFailAllocAfter(0);
    EXPECT_EQ(port.attach(node), 8);
    EXPECT_EQ(port.target()->slot, nullptr);
    qvsIF_LANG = 0;
    EXPECT_EQ(port.attach(node), 8);
    emuFailAllocAfter(-1);
    // "TmInit(): Ошибка выделения памяти (%s)!\n"
    EXPECT_EQ(host.errors(),
              "RQ-BUS: TmInit(): No memory ((D0000000A:A1:P2))!\n"
              "RQ-BUS: TmInit(): \xCE\xF8\xE8\xE1\xEA\xE0 \xE2\xFB\xE4\xE5\xEB\xE5\xED\xE8\xFF "
              "\xEF\xE0\xEC\xFF\xF2\xE8 ((\xC4"
              "0000000A:\xC0"
              "1:\xCF"
              "2))!\n");
}

TEST_F(Posix, ThePortBaseIsReleased) {
    const long before = emuLiveAllocations();
    {
        th::Port port(10, 1, 2);
        th::Node node("TMO_NONE");
        ASSERT_EQ(port.attach(node), 0);
        // The unknown tag yields no device, so the port base is the one allocation counted.
        EXPECT_EQ(emuLiveAllocations(), before + 1);
        EXPECT_EQ(port.free(), 0);
    }
    EXPECT_EQ(emuLiveAllocations(), before);
}

TEST_F(Posix, TreeLinesEndWithCrLf) {
    PlHandle file = emuCreateMemoryFile();
    ktWriteLine(file, "10,1,2,0;3,KORVEN-T");
    // An empty line must still write its CR LF.
    ktWriteLine(file, "");
    ktWriteLine(file, ",1;4,x");
    const uint8_t* data = nullptr;
    const size_t size = emuMemoryFileData(file, &data);
    // The bytes are copied into a string before the handle is closed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size),
              "10,1,2,0;3,KORVEN-T\r\n\r\n,1;4,x\r\n");
    plCloseHandle(file);
}

} // namespace
