// How the bench host shows what the driver hands to the host: traces, values, subscriptions, messages,
// result records and user-data records. `port` is the "D,A,P" an event belongs to, empty if none.
#pragma once

#include "said.h"
#include "testhost/testhost.h"

#include <string>

namespace tmhost {

const char* levelName(int level);       // error, info, debug
std::string timeText(uint32_t seconds); // the host library's text, "never" for 0
std::string msText(unsigned ms);        // ".250"
std::string valueText(const ValueRecord& value);
std::string valueJson(const ValueRecord& value); // the value as a JSON number
const char* kindName(uint8_t kind);
std::string qualityText(uint8_t quality); // as JSON has them
const char* kindShown(uint8_t kind);      // as the readable lines have them
std::string qualityShown(uint8_t quality);
std::string linkText(int32_t state);                           // "up (1)", "down (0)"
Said controlSaid(uint32_t a, uint32_t b, uint32_t c, bool on); // "control 3:7:12 ON"

void showSink(int level, const char* text);
void showTrace(const th::TraceRec& trace, const std::string& port);
void showValue(const th::ValueRec& value, const std::string& port);
void showSubscription(const th::SubscribeRec& subscription, const std::string& port);
void showPortMessage(const th::PortMessageRec& message, const std::string& port);
// `command` names the operator's command the record answers, empty if none is known.
void showResult(const ResultRecord& result, const std::string& port, const Said& command);

// One user-data record (text line or row) as the host would display it, and as a JSON object.
std::string describeUserData(const th::Bytes& record);
std::string userDataJson(const th::Bytes& record);

} // namespace tmhost
