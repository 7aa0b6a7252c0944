// A station file: the host's ports, how each reaches its field devices, the objects the host has
// configured, and the configuration nodes handed to the driver, exactly as the host's tree holds them.
//
// <station>
//   <port d="0x10" a="1" p="1">
//     <transport kind="sim-rqbus" password="..."/>       kind: sim-rqbus, sim-xalt, udp, none
//     <objects class="status" a="3" b="7" numbers="1-8,12"/>
//     <config>
//       <TMO_QRBUS qrbBaseTma="3:7"> ... </TMO_QRBUS>     element = node tag, attribute = property
//     </config>
//   </port>
// </station>
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tmhost {

struct ConfigNode {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> props;
    std::vector<ConfigNode> children;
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

struct Station {
    std::string name;
    std::vector<PortConfig> ports;
};

// Errors read "FILE:LINE: what is wrong".
bool parseStation(const std::string& xml, const std::string& fileName, Station* station, std::string* error);
bool loadStation(const std::string& path, Station* station, std::string* error);

bool parseEndpoint(const std::string& text, Endpoint* endpoint);
bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t* value); // decimal or 0x hex

} // namespace tmhost
