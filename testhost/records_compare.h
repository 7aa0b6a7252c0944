// Comparison and printing of what the test host records, so that a test states a whole record it expects
// and a failure shows the record it got.
#pragma once

#include "testhost/testhost.h"

#include <cstring>
#include <ostream>

// Gives the recorded types equality and stream output, so that assertions can compare whole
// records, or vectors of them, and print both sides on a mismatch. ValueRecord and ValueTime are
// taken as raw bytes: every byte counts in the comparison and the printout is a hex dump. The
// other records compare field by field and print labelled fields; those built from smaller ones,
// such as ValueRec and SubscribeRec, rely on the operators here for their parts.
inline bool operator==(const ValueRecord& x, const ValueRecord& y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}
inline bool operator==(const ValueTime& x, const ValueTime& y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}
// The subscriber is matched by address, so entries for two separate receiver records differ even
// if those records hold the same contents.
inline bool operator==(const SubscriptionEntry& x, const SubscriptionEntry& y) {
    return x.subscriber == y.subscriber && x.objectClass == y.objectClass && x.one == y.one &&
           x.mode == y.mode && x.a == y.a && x.b == y.b && x.c == y.c;
}
inline std::ostream& operator<<(std::ostream& os, const ValueRecord& r) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return os << th::hexText(th::Bytes(p, p + sizeof r));
}
inline std::ostream& operator<<(std::ostream& os, const ValueTime& t) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&t);
    return os << th::hexText(th::Bytes(p, p + sizeof t));
}
inline std::ostream& operator<<(std::ostream& os, const SubscriptionEntry& e) {
    // std::dec must follow the class, since the base stays set on the stream and a later 16 would
    // print as 10. unsigned() makes a byte-wide field print as a number, not as a character.
    return os << "{" << static_cast<const void*>(e.subscriber) << " class " << std::hex << e.objectClass
              << std::dec << " one " << unsigned(e.one) << " mode " << unsigned(e.mode) << " " << e.a << ":"
              << e.b << ":" << e.c << "}";
}

namespace th {

inline std::ostream& operator<<(std::ostream& os, const Path& path) {
    os << "{";
    for (size_t i = 0; i < path.size(); ++i)
        os << (i ? "," : "") << path[i];
    return os << "}";
}

inline bool operator==(const TraceRec& x, const TraceRec& y) {
    return x.addr == y.addr && x.direction == y.direction && x.text == y.text && x.typeName == y.typeName &&
           x.frame == y.frame;
}
inline std::ostream& operator<<(std::ostream& os, const TraceRec& r) {
    return os << "trace " << r.addr << " dir " << r.direction << " \"" << r.text << "\" type \"" << r.typeName
              << "\" frame [" << hexText(r.frame) << "]";
}

inline bool operator==(const ValueRec& x, const ValueRec& y) {
    // The time counts only when present: hasTime is already known to be equal, so testing
    // x.hasTime covers both records, and leftover bytes in an unused time cannot make them differ.
    return x.value == y.value && x.hasTime == y.hasTime && (!x.hasTime || x.time == y.time) &&
           x.stateCode == y.stateCode && x.context == y.context;
}
inline std::ostream& operator<<(std::ostream& os, const ValueRec& r) {
    os << "value [" << r.value << "]";
    if (r.hasTime) os << " time [" << r.time << "]";
    return os << " state " << r.stateCode << " context " << static_cast<const void*>(r.context);
}

inline bool operator==(const SubscribeRec& x, const SubscribeRec& y) {
    // Entries must match in order as well as in content.
    return x.addr == y.addr && x.entries == y.entries;
}
inline std::ostream& operator<<(std::ostream& os, const SubscribeRec& r) {
    os << "subscribe " << r.addr << " [";
    for (const SubscriptionEntry& e : r.entries)
        os << e;
    return os << "]";
}

inline bool operator==(const PortMessageRec& x, const PortMessageRec& y) {
    return x.addr == y.addr && x.level == y.level && x.text == y.text;
}
inline std::ostream& operator<<(std::ostream& os, const PortMessageRec& r) {
    return os << "message " << r.addr << " level " << r.level << " \"" << r.text << "\"";
}

inline bool operator==(const EnumCall& x, const EnumCall& y) {
    return x.objectClass == y.objectClass && x.capacity == y.capacity && x.a == y.a && x.b == y.b &&
           x.first == y.first && x.answered == y.answered;
}
inline std::ostream& operator<<(std::ostream& os, const EnumCall& c) {
    return os << "enum class " << std::hex << c.objectClass << std::dec << " capacity " << c.capacity << " "
              << c.a << ":" << c.b << " from " << c.first << " answered " << unsigned(c.answered);
}

inline bool operator==(const SendRec& x, const SendRec& y) {
    // hasData is compared beside data, because a send without data and one with zero bytes both
    // hold an empty vector.
    return x.d == y.d && x.a == y.a && x.p == y.p && x.code == y.code && x.data == y.data &&
           x.hasData == y.hasData && x.length == y.length && x.limit == y.limit;
}
inline std::ostream& operator<<(std::ostream& os, const SendRec& r) {
    // A data-less send from port 10,1,2 with code 7 prints as "send 10:1:2 code 7 length 0 limit
    // 0".
    os << "send " << r.d << ":" << r.a << ":" << r.p << " code " << unsigned(r.code);
    if (r.hasData) os << " [" << hexText(r.data) << "]";
    return os << " length " << r.length << " limit " << r.limit;
}

} // namespace th
