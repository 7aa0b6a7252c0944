// Display names of the RQ-BUS frame types.
#include "rqbus/link/rqb_link.h"

// Pairs each frame type's display names, English then Russian, in type order, with row 0 for
// unknown types. The macro stores the length in bytes without the terminating NUL: "TIME" gets
// sizeof 5 - 1 = 4.
#define RQB_NAME(text)                                                                                       \
    { text, sizeof text - 1 }
const RqbTypeName rqbTypeNames[RQB_TYPE_NAMES * 2] = {
    RQB_NAME("??"),       RQB_NAME("??"),        // unknown
    RQB_NAME("ANALOGs "), RQB_NAME("ТИТ"),       // 1
    RQB_NAME("STATUSes"), RQB_NAME("ТС"),        // 2
    RQB_NAME("CONTROL "), RQB_NAME("ТУ"),        // 3
    RQB_NAME("TIME"),     RQB_NAME("ВРЕМЯ"),     // 4
    RQB_NAME("SILENCE"),  RQB_NAME("ТИШИНА"),    // 5
    RQB_NAME("MESSAGE"),  RQB_NAME("СООБЩЕНИЕ"), // 6
};
#undef RQB_NAME

const char* rqbTypeName(uint32_t type) {
    return rqbTypeNameOf(type).text;
}
