// An operator command, delivered as the host does: a HostMessage to the receiver record's handler.
#include "testhost/testhost.h"
#include "testhost/host_records.h"

#include <cstring>

namespace th {

bool command(RqbSubscriber* record, uint16_t msgCode, uint16_t a, uint16_t b, uint16_t c, uint32_t on,
             uint32_t cmdRef) {
    if (!record) return false;
    if (record->check !=
        (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record)) ^ HOST_SUBSCRIBER_CHECK_MASK))
        return false;
    if (!record->handler || record->handlerNot != ~reinterpret_cast<uintptr_t>(record->handler)) return false;
    if (record->tag != HOST_TAG_SUBSCRIBER) return false;
    uint8_t message[HOST_MSG_SIZE];
    buildHostMessage(message, msgCode, a, b, c, on, cmdRef);
    record->handler(record, message);
    return true;
}

} // namespace th
