// The host routines that fault when told to (common/faulting_entries.h) in this suite's namespace, and the
// guard reports they cause.
#pragma once

#include "common/fault_reports.h"
#include "common/faulting_entries.h"
#include "robust_fixture.h"

#include <atomic>

namespace robust {

using tf::fault;
using tf::faultCalls;
using tf::faultingEnum;
using tf::faultingPortMessage;
using tf::faultingPutValue;
using tf::faultingSends;
using tf::faultingSubscribe;
using tf::faultingTrace;
using tf::realSend;
using tf::SendKind;
using tf::switchableSend;
using enum tf::SendKind;

using tc::countReports;
using tc::reportOf;
using tc::reportsSeen;

// The entry the test host's table holds at the 32-bit layout's offset.
inline void* tableEntry(uint32_t offset) {
    void* function;
    std::memcpy(&function, static_cast<uint8_t*>(th::Host::get().table()) + hostDftEntryPos(offset),
                sizeof function);
    return function;
}

} // namespace robust
