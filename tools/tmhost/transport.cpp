#include "transport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tmhost {

namespace {

bool resolve(const Endpoint& endpoint, sockaddr_in* out) {
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(endpoint.port);
    std::string host = endpoint.host == "localhost" ? "127.0.0.1" : endpoint.host;
    return inet_pton(AF_INET, host.c_str(), &out->sin_addr) == 1;
}

class QueueTransport : public Transport {
  public:
    void push(const Bytes& packet) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(packet);
    }
    std::deque<Bytes> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::deque<Bytes> out;
        out.swap(queue_);
        return out;
    }

  private:
    std::mutex mutex_;
    std::deque<Bytes> queue_;
};

class SimTransport : public QueueTransport {
  public:
    SimTransport(std::unique_ptr<Simulator> sim, std::function<void(const std::string&)> report)
        : sim_(std::move(sim)) {
        sim_->toDriver = [this](const Bytes& packet) { push(packet); };
        sim_->report = std::move(report);
    }
    bool open(std::string*) override { return true; }
    std::string peer() const override { return "the simulator"; }
    void send(const Bytes& frame) override { sim_->fromDriver(frame); }
    std::deque<Bytes> poll(int64_t nowMs) override {
        sim_->tick(nowMs);
        return take();
    }

  private:
    std::unique_ptr<Simulator> sim_;
};

class NoTransport : public Transport {
  public:
    bool open(std::string*) override { return true; }
    std::string peer() const override { return "nothing"; }
    void send(const Bytes&) override {}
    std::deque<Bytes> poll(int64_t) override { return {}; }
};

class UdpTransport : public Transport {
  public:
    explicit UdpTransport(const TransportConfig& config) : config_(config) {}
    bool open(std::string* error) override { return socket_.open(config_.local, config_.remote, error); }
    void send(const Bytes& frame) override { socket_.send(frame); }
    std::string peer() const override {
        return config_.remote.host + ":" + std::to_string(config_.remote.port);
    }
    std::deque<Bytes> poll(int64_t) override {
        std::deque<Bytes> out;
        Bytes packet;
        while (out.size() < 256 && socket_.receive(&packet))
            out.push_back(packet);
        return out;
    }

  private:
    TransportConfig config_;
    UdpSocket socket_;
};

} // namespace

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool UdpSocket::open(const Endpoint& local, const Endpoint& remote, std::string* error) {
    sockaddr_in l, r;
    if (!resolve(local, &l) || !resolve(remote, &r)) {
        *error = "cannot use " + local.host + ":" + std::to_string(local.port) + " -> " + remote.host + ":" +
                 std::to_string(remote.port) + ": only numeric IPv4 addresses are accepted";
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) {
        *error = std::string("cannot create a UDP socket: ") + std::strerror(errno);
        return false;
    }
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&l), sizeof l) != 0) {
        *error =
            "cannot bind UDP " + local.host + ":" + std::to_string(local.port) + ": " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    static_assert(sizeof remote_ >= sizeof r);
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
    uint8_t buffer[65536];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return false;
    packet->assign(buffer, buffer + n);
    return true;
}

std::unique_ptr<Transport> makeTransport(const TransportConfig& config,
                                         std::function<void(const std::string&)> report) {
    if (config.kind == "sim-rqbus")
        return std::make_unique<SimTransport>(makeRqbusSimulator(config.attrs), report);
    if (config.kind == "sim-xalt")
        return std::make_unique<SimTransport>(makeXaltSimulator(config.attrs), report);
    if (config.kind == "udp") return std::make_unique<UdpTransport>(config);
    return std::make_unique<NoTransport>();
}

} // namespace tmhost
