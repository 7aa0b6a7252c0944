// Display names of the RQ-BUS frame types.
#include "rqbus/rqb.h"

#include "host/diag/diag.h"

const char* rqbTypeName(uint32_t type) {
    switch (type & 0xFFu) {
    case RQB_TYPE_ANALOGS:
        return ktLang("ANALOGs ", "ТИТ");
    case RQB_TYPE_STATUSES:
        return ktLang("STATUSes", "ТС");
    case RQB_TYPE_CONTROL:
        return ktLang("CONTROL ", "ТУ");
    case RQB_TYPE_TIME:
        return ktLang("TIME", "ВРЕМЯ");
    case RQB_TYPE_SILENCE:
        return ktLang("SILENCE", "ТИШИНА");
    case RQB_TYPE_MESSAGE:
        return ktLang("MESSAGE", "СООБЩЕНИЕ");
    default:
        return "??";
    }
}
