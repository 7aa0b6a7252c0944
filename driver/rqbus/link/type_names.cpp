// Display names of the RQ-BUS frame types.
#include "rqbus/link/rqb_link.h"

#define RQB_NAME(text)                                                                                       \
    { text, sizeof text - 1 }
const RqbTypeName rqbTypeNames[RQB_TYPE_NAMES][2] = {
    {RQB_NAME("??"), RQB_NAME("??")},
    {RQB_NAME("ANALOGs "), RQB_NAME("ТИТ")},
    {RQB_NAME("STATUSes"), RQB_NAME("ТС")},
    {RQB_NAME("CONTROL "), RQB_NAME("ТУ")},
    {RQB_NAME("TIME"), RQB_NAME("ВРЕМЯ")},
    {RQB_NAME("SILENCE"), RQB_NAME("ТИШИНА")},
    {RQB_NAME("MESSAGE"), RQB_NAME("СООБЩЕНИЕ")},
};
#undef RQB_NAME

const char* rqbTypeName(uint32_t type) {
    return rqbTypeNameOf(type).text;
}
