// The fixture of the core tests: a fresh host with its full function table accepted.
#pragma once

#include "port/port.h"
#include "testhost/records_compare.h"
#include "testhost/testhost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace core {

class HostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.reset();
        ASSERT_EQ(host.start(), 0);
        host.clearRecords();
    }
    void TearDown() override { qvsIF_LANG = 1; }

    static PortBase* baseOf(th::Port& port) { return static_cast<PortBase*>(port.target()->slot); }
    static int init(int command, void* port, intptr_t arg) { return th::driver().init(command, port, arg); }

    th::Host& host = th::Host::get();
};

// A DevAddr from its leading words, the rest -1.
inline DevAddr devAddr(std::initializer_list<int32_t> words) {
    DevAddr a;
    for (int32_t& w : a.w)
        w = -1;
    int i = 0;
    for (int32_t w : words)
        a.w[i++] = w;
    return a;
}

// Reads a word at a small address, which no process maps: the fault the guards must catch.
inline int readLowAddress() {
    volatile uintptr_t address = 0x34; // hidden from the optimiser, which rejects a constant one
    return *reinterpret_cast<volatile int*>(address);
}

// Host routines that fault and own nothing that a jump out of them would leak.
inline int32_t HOST_SEND_CC faultingSend(uint32_t, uint32_t, uint32_t, uint8_t, const void*, uint32_t,
                                         uint32_t) {
    return readLowAddress();
}
inline int HOST_DFT_CC faultingTrace(const int32_t*, int, const char*, const char*, const uint8_t*,
                                     uint32_t) {
    return readLowAddress();
}

} // namespace core
