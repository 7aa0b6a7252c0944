// Records handed to the host: value records, user-data records, tree lines.
#pragma once

#include "host/port/port.h"

int ktPutValue(RqbSubscriber* context, uint32_t tma, uint8_t kind, uint8_t bits, const void* value, int valid,
               int invalid, int flagged, uint16_t stateCode, uint32_t time, uint16_t ms);
int ktPutStatus(RqbSubscriber* context, uint32_t tma, uint8_t value, int valid, int invalid, int flagged,
                uint16_t stateCode, uint32_t time, uint16_t ms);
int ktPutAnalog16(RqbSubscriber* context, uint32_t tma, int16_t value, int valid, int invalid, int flagged,
                  uint32_t time, uint16_t ms);
// The value travels as its IEEE-754 bits, so no floating-point register can alter them.
int ktPutAnalogFloat(RqbSubscriber* context, uint32_t tma, uint32_t valueBits, int valid, int invalid,
                     int flagged, uint32_t time, uint16_t ms);

void ktAppendText(PortBase* base, const char* text);
enum { KT_PATH_TEXT_SIZE = 16 * 11 + 1 };
size_t ktPathText(const DevAddr* addr, char* buffer); // "10,1,2,1"; returns its length
void ktWriteLine(PlHandle file, const char* text);    // text, then CR LF
