// An entry's value and time are written by the receive path and read by the worker and the command thread
// without a lock; each access is a relaxed atomic, so no field is ever torn (value and time may still come
// from different packets). `configured` and `tma` are set at creation, before any other thread runs.
#pragma once

#include <stdint.h>

template <class T> inline T xaltLoad(const T& field) {
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}
template <class T> inline void xaltStore(T& field, T value) {
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}

// Little-endian fields of received messages and of the row records.
inline uint16_t xaltLe16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
inline uint32_t xaltLe32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void xaltPutLe16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void xaltPutLe32(uint8_t* p, uint32_t v) {
    xaltPutLe16(p, (uint16_t)v);
    xaltPutLe16(p + 2, (uint16_t)(v >> 16));
}
