// UDP through the POSIX socket calls: one datagram one packet, never blocking.
#include "transport.h"
#include "lang.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "udp_address.h"

namespace tmhost {

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

// Both addresses are checked before a socket exists. A first open() that fails sets `error` and
// leaves fd_ negative, so send() and receive() do nothing.
bool UdpSocket::open(const Endpoint& local, const Endpoint& remote, std::string* error) {
    sockaddr_in l, r;
    if (!resolveIpv4(local, &l) || !resolveIpv4(remote, &r)) {
        *error = trf("cannot use %s:%u -> %s:%u: only numeric IPv4 addresses are accepted",
                     local.host.c_str(), unsigned(local.port), remote.host.c_str(), unsigned(remote.port));
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) {
        *error = trf("cannot create a UDP socket: %s", std::strerror(errno));
        return false;
    }
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&l), sizeof l) != 0) {
        *error =
            trf("cannot bind UDP %s:%u: %s", local.host.c_str(), unsigned(local.port), std::strerror(errno));
        ::close(fd_);
        // Without this the destructor would close the same number again, perhaps after the process
        // had reused it.
        fd_ = -1;
        return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    static_assert(sizeof remote_ >= sizeof r);
    // Held as raw bytes, so the header needs no socket headers; send() reads them back as a
    // sockaddr_in.
    std::memcpy(remote_, &r, sizeof r);
    return true;
}

void UdpSocket::send(const Bytes& packet) {
    if (fd_ < 0) return;
    ::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(remote_),
             sizeof(sockaddr_in));
}

bool UdpSocket::receive(Bytes* packet) {
    if (fd_ < 0) return false;
    // Larger than the 65507 bytes a UDP datagram over IPv4 can carry, so none is cut short.
    uint8_t buffer[65536];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // Covers an empty socket and an error alike. A datagram without data gives n = 0 and still
    // counts as a packet.
    if (n < 0) return false;
    packet->assign(buffer, buffer + n);
    return true;
}

} // namespace tmhost
