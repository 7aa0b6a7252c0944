// Display names of the RQ-BUS frame types.
#include "rqbus/rqb.h"

#include "host/diag/diag.h"

const char* rqbTypeName(uint32_t type) {
    switch (type & 0xFFu) {
    case 1:
        return ktLang("ANALOGs ", "ТИТ");
    case 2:
        return ktLang("STATUSes", "ТС");
    case 3:
        return ktLang("CONTROL ", "ТУ");
    case 4:
        return ktLang("TIME", "ВРЕМЯ");
    case 5:
        return ktLang("SILENCE", "ТИШИНА");
    case 6:
        return ktLang("MESSAGE", "СООБЩЕНИЕ");
    default:
        return "??";
    }
}
