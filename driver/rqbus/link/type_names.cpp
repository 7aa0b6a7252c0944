// Display names of the RQ-BUS frame types.
#include "rqbus/rqb.h"

#include "host/diag/diag.h"

#include <string.h>

namespace {
// Whole blocks, so that a copy is two moves.
struct TypeName {
    char text[24]; // the longest name, also as UTF-8 where the compiler keeps it so
    uint8_t length;
};
#define RQB_NAME(text)                                                                                       \
    { text, sizeof text - 1 }
// By type, English then Russian; the last for any other type.
const TypeName kNames[][2] = {
    {RQB_NAME("??"), RQB_NAME("??")},
    {RQB_NAME("ANALOGs "), RQB_NAME("ТИТ")},
    {RQB_NAME("STATUSes"), RQB_NAME("ТС")},
    {RQB_NAME("CONTROL "), RQB_NAME("ТУ")},
    {RQB_NAME("TIME"), RQB_NAME("ВРЕМЯ")},
    {RQB_NAME("SILENCE"), RQB_NAME("ТИШИНА")},
    {RQB_NAME("MESSAGE"), RQB_NAME("СООБЩЕНИЕ")},
};
#undef RQB_NAME

const TypeName& nameOf(uint32_t type) {
    type &= 0xFFu;
    return kNames[type < sizeof kNames / sizeof kNames[0] ? type : 0][ktEnglish() ? 0 : 1];
}
} // namespace

const char* rqbTypeName(uint32_t type) {
    return nameOf(type).text;
}

// Writes 24 bytes: the callers' areas have the room.
char* rqbPutTypeName(char* out, uint32_t type) {
    const TypeName& name = nameOf(type);
    memcpy(out, name.text, sizeof name.text);
    return out + name.length;
}
