// A station file: the host's ports, how each reaches its field devices, the objects the host has
// configured, and the configuration nodes handed to the driver, exactly as the host's tree holds them.
//
// <station name="..." language="en">                     language: the driver's, en or ru
//   <port d="0x10" a="1" p="1" code="0" link="1">
//     <transport kind="sim-rqbus" password="..."/>       kind: sim-rqbus, sim-xalt, udp, none
//     <objects class="status" a="3" b="7" numbers="1-8,12"/>
//     <config>
//       <TMO_QRBUS qrbBaseTma="3:7"> ... </TMO_QRBUS>     element = node tag, attribute = property
//     </config>
//   </port>
// </station>
// Everything outside <config> is checked: an unknown element or attribute, a number out of range or with
// leading zeros, a second transport or none, a port address used twice all stop the load. Inside
// <config>, what the driver would not read as written is a warning (driver_config.h).
#pragma once

#include "said.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tmhost {

struct ConfigNode {
    std::string tag;
    int line = 0;
    std::vector<std::pair<std::string, std::string>> props;
    std::vector<ConfigNode> children;
    std::vector<int> propLines; // the line of each property, where the file gives it
};

struct ObjectSet {
    uint16_t objectClass = 0; // 0x8000 statuses (and controls), 0x8001 analogs
    uint8_t a = 0, b = 0;
    std::vector<uint16_t> numbers;
};

struct Endpoint {
    std::string host;
    uint16_t port = 0;
};

struct TransportConfig {
    std::string kind; // sim-rqbus, sim-xalt, udp, none
    std::map<std::string, std::string> attrs;
    Endpoint local, remote; // udp
    int silenceSeconds = 0; // udp: "no packet from ..." after this long; 0 never
    int line = 0;
};

struct PortConfig {
    uint32_t d = 0;
    int32_t a = 0, p = 0;
    uint8_t code = 0;
    int32_t linkState = 1; // what the host reports for the port's TMS link
    TransportConfig transport;
    std::vector<ObjectSet> objects;
    std::vector<ConfigNode> devices;
    int line = 0;
};

// Something the driver would read otherwise than the file seems to say; the text in code page 1251, as
// the driver's own texts are.
struct StationWarning {
    int line = 0;
    std::string text;
};

struct Station {
    std::string file; // for FILE:LINE in errors found when the ports open
    std::string name;
    bool russianDriver = false; // language="ru": the host's language flag selects the driver's Russian texts
    std::vector<PortConfig> ports;
    std::vector<StationWarning> warnings; // about <config>: see driver_config.h
};

// Errors read "FILE:LINE: what is wrong". The file is UTF-8 unless its XML declaration names
// windows-1251; the texts of <config> and of the simulators are kept in code page 1251, as the driver and
// the field devices take them.
bool parseStation(const std::string& xml, const std::string& fileName, Station* station, std::string* error);
bool loadStation(const std::string& path, Station* station, std::string* error);

constexpr size_t kMaxPorts = 64;         // ports the test host serves at once
constexpr size_t kMaxObjects = 1u << 20; // configured objects of a station, the host's table of them

bool parseEndpoint(const std::string& text, Endpoint* endpoint, std::string* why = nullptr);
// Decimal or 0x hex; a decimal number with leading zeros is refused (it is not read as octal).
bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t* value);
// "1-8,12": numbers and ranges, each from low to high; sorted, each once; false with the bad item.
bool parseNumberList(const std::string& text, int64_t low, int64_t high, std::vector<uint16_t>* out,
                     std::string* bad);
// The candidate nearest to `name` when one is near enough to be a typing mistake, else "".
std::string closestName(const std::string& name, const std::vector<std::string>& candidates);
// A simulator's settings (transport attributes or `simulate --set`): every key known for the device kind
// ("sim-rqbus", "sim-xalt") and every value valid; false with what is wrong and the key.
bool checkSimSettings(const std::string& kind, const std::map<std::string, std::string>& settings,
                      std::string* error, std::string* key);
// The settings each simulator takes, for help texts.
const std::vector<std::string>& simSettingNames(const std::string& kind);
// What the driver makes of a simulated RQ-BUS device's sender id, when that is not what it seems: an id
// it never hears, one it hears but never lists, or its own. Empty for a good id or another kind.
Said simSenderWarning(const std::string& kind, const std::map<std::string, std::string>& settings);

} // namespace tmhost
