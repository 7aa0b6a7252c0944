/*
 * Records a run's packets as UDP datagrams. open() only proves that the path can be written;
 * ports() gives each port a host and a field address and opens the writer. receiving() and sent()
 * then write each packet with those two addresses in opposite order, until finish() closes the
 * writer. One mutex guards the address table and the writer.
 */
#include "recorder.h"

#include "lang.h"

#include "testhost/files.h"

#include <cstdio>

namespace tmhost {

namespace {

bool ipv4(const std::string& host, uint32_t* ip) {
    if (host == "localhost") {
        *ip = 0x7F000001;
        return true;
    }
    unsigned a, b, c, d;
    char tail;
    if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 ||
        c > 255 || d > 255)
        return false;
    *ip = a << 24 | b << 16 | c << 8 | d;
    return true;
}

} // namespace

bool Recorder::open(const std::string& path, std::string* error) {
    path_ = path;
    // The writer opens once the ports are known: their host ports go into the section comment.
    std::FILE* probe = th::openFile(path, "wb");
    if (!probe) {
        *error = path + ": " + tr("cannot write the file");
        return false;
    }
    std::fclose(probe);
    return true;
}

void Recorder::addresses(const PortConfig& config, size_t index, UdpAddress* host, UdpAddress* field) {
    host->ip = field->ip = 0x7F000001;
    // Index 0 gets 47101 for the host and 47102 for the field, index 1 gets 47201 and 47202.
    host->port = uint16_t(47001 + 100 * (index + 1));
    field->port = uint16_t(host->port + 1);
    if (config.transport.kind != "udp") return;
    uint32_t ip;
    if (ipv4(config.transport.local.host, &ip)) host->ip = ip;
    if (ipv4(config.transport.remote.host, &ip)) field->ip = ip;
    host->port = config.transport.local.port;
    field->port = config.transport.remote.port;
}

void Recorder::ports(const std::vector<PortConfig>& configs, const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string comment = "tmhost recording of ports";
    for (const std::string& name : names)
        comment += " " + name;
    comment += "; host ports";
    for (size_t i = 0; i < configs.size(); ++i) {
        UdpAddress host, field;
        addresses(configs[i], i, &host, &field);
        sides_.emplace_back(host, field);
        comment += " " + std::to_string(host.port);
    }
    std::string error;
    writer_.open(path_, comment, &error);
}

void Recorder::receiving(size_t port, const Bytes& packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A packet for a port that ports() has not listed is left out.
    if (port < sides_.size())
        writer_.datagram(pcClockMs() * 1000, sides_[port].second, sides_[port].first, packet, false);
}

void Recorder::sent(size_t port, const Bytes& packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (port < sides_.size())
        writer_.datagram(pcClockMs() * 1000, sides_[port].first, sides_[port].second, packet, true);
}

void Recorder::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    writer_.close();
}

} // namespace tmhost
