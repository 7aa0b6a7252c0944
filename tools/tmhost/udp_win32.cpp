// UDP through Winsock for the Windows build: the same socket as on Linux, one datagram one packet,
// never blocking.
#include "transport.h"
#include "lang.h"

#include <winsock2.h>
// after winsock2.h
#include <ws2tcpip.h>
#include <mswsock.h> // SIO_UDP_CONNRESET

#include "udp_address.h"

#include "testhost/system_error.h"

#include <cstring>
#include <mutex>

namespace tmhost {

namespace {
// Winsock is started once for the process and left running until it ends.
bool startWinsock(std::string* error) {
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result != 0) *error = trf("cannot start Winsock: %s", th::systemErrorText(unsigned(result)).c_str());
    return result == 0;
}

std::string lastError() {
    return th::systemErrorText(unsigned(WSAGetLastError()));
}
} // namespace

UdpSocket::~UdpSocket() {
    if (fd_ != -1) closesocket(static_cast<SOCKET>(fd_));
}

bool UdpSocket::open(const Endpoint& local, const Endpoint& remote, std::string* error) {
    sockaddr_in l, r;
    if (!resolveIpv4(local, &l) || !resolveIpv4(remote, &r)) {
        *error = trf("cannot use %s:%u -> %s:%u: only numeric IPv4 addresses are accepted",
                     local.host.c_str(), unsigned(local.port), remote.host.c_str(), unsigned(remote.port));
        return false;
    }
    if (!startWinsock(error)) return false;
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        *error = trf("cannot create a UDP socket: %s", lastError().c_str());
        return false;
    }
    if (::bind(s, reinterpret_cast<sockaddr*>(&l), sizeof l) != 0) {
        *error =
            trf("cannot bind UDP %s:%u: %s", local.host.c_str(), unsigned(local.port), lastError().c_str());
        closesocket(s);
        return false;
    }
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    // A datagram refused by the far end must not end the socket's reception (WSAECONNRESET).
    BOOL report = FALSE;
    DWORD got = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &got, nullptr, nullptr);
    static_assert(sizeof remote_ >= sizeof r);
    std::memcpy(remote_, &r, sizeof r);
    fd_ = static_cast<intptr_t>(s);
    return true;
}

void UdpSocket::send(const Bytes& packet) {
    if (fd_ == -1) return;
    ::sendto(static_cast<SOCKET>(fd_), reinterpret_cast<const char*>(packet.data()), int(packet.size()), 0,
             reinterpret_cast<const sockaddr*>(remote_), sizeof(sockaddr_in));
}

bool UdpSocket::receive(Bytes* packet) {
    if (fd_ == -1) return false;
    static thread_local char buffer[65536];
    int n = ::recv(static_cast<SOCKET>(fd_), buffer, sizeof buffer, 0);
    if (n < 0) return false;
    packet->assign(buffer, buffer + n);
    return true;
}

} // namespace tmhost
