// The IPv4 socket address of an endpoint, for both systems' UDP sockets; the includer brings the
// system's socket headers first. Only numeric addresses (and "localhost") are taken.
#pragma once

#include "station.h"

#include <cstring>
#include <string>

namespace tmhost {

inline bool resolveIpv4(const Endpoint& endpoint, sockaddr_in* out) {
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(endpoint.port);
    std::string host = endpoint.host == "localhost" ? "127.0.0.1" : endpoint.host;
    return inet_pton(AF_INET, host.c_str(), &out->sin_addr) == 1;
}

} // namespace tmhost
