// Telecontrol's names, shared by the code and its tests: the states of a control, its results, and the
// causes of transmission of the frames that carry commands and their answers.
#pragma once

#include <stdint.h>

// RqbControl::state, changed only under controlLock.
enum class RqbControlState : uint8_t {
    Idle = 0,            // nothing to do
    Armed = 1,           // command accepted, first frame still to be sent
    SelectSent = 2,      // waiting for the select's confirmation
    SelectConfirmed = 3, // execute still to be sent
    ExecuteSent = 4,     // waiting for the execute's confirmation
    Finished = 5,        // result to be reported
};

// RqbControl::result once Finished.
constexpr uint16_t RQB_RESULT_CARRIED_OUT = 1;
constexpr uint16_t RQB_RESULT_FAILED = 0xFFFE;

// Causes of transmission: 6 and 16 on commands sent, the others on the device's answers; an answer with
// any cause but confirmation, termination and additional acknowledgement reports a failure.
enum : uint8_t {
    RQB_COT_ACTIVATION = 6,
    RQB_COT_CONFIRMATION = 7,
    RQB_COT_TERMINATION = 10,
    RQB_COT_ADDITIONAL = 16,
    RQB_COT_ADDITIONAL_ACK = 17,
    RQB_COT_NEGATIVE = 47, // one failure answer of the many a device may send
};
