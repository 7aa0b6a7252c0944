// How the bench host shows what the driver hands to the host: traces, values, subscriptions, messages,
// result records and user-data records.
#pragma once

#include "testhost/testhost.h"

#include <string>

namespace tmhost {

const char* levelName(int level);       // error, info, debug
std::string timeText(uint32_t seconds); // the host library's text, "never" for 0
std::string msText(unsigned ms);        // ".250"
std::string valueText(const ValueRecord& value);
const char* kindName(uint8_t kind);

void showSink(int level, const char* text);
void showTrace(const th::TraceRec& trace);
void showValue(const th::ValueRec& value);
void showSubscription(const th::SubscribeRec& subscription);
void showPortMessage(const th::PortMessageRec& message);
void showResult(const ResultRecord& result);

// One user-data record (text line or row) as the host would display it.
std::string describeUserData(const th::Bytes& record);

} // namespace tmhost
