// Telecontrol. Placeholder: the receiver records exist and commands are ignored.
#include "rqbus/rqb.h"

RqbSubscriber* rqbInitSubscriber(RqbSubscriber* record, RqbDevice* dev) {
    record->check = (uint32_t)(uintptr_t)record ^ RQB_SUBSCRIBER_CHECK_MASK;
    record->handler = rqbHostCommand;
    record->handlerNot = ~(uintptr_t)record->handler;
    record->tag = RQB_TAG_SUBSCRIBER;
    record->device = dev;
    return record;
}

void RQB_HANDLER_CC rqbHostCommand(RqbSubscriber*, const uint8_t*) {}
