/*
 * Lets a port talk to a simulator, a UDP peer or nothing through one interface: makeTransport()
 * picks the class, send() takes the driver's frames and poll() hands back packets. Simulator
 * packets arrive by callback and wait in a locked queue; UDP packets stay in the socket until
 * poll() reads them.
 */
#include "transport.h"

namespace tmhost {

namespace {

class QueueTransport : public Transport {
  public:
    void push(const Bytes& packet) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(packet);
    }
    // Swapping under the lock empties the queue without copying packets, so push() is held up only
    // briefly.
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
    SimTransport(std::unique_ptr<Simulator> sim, std::function<void(const Said&)> report)
        : sim_(std::move(sim)) {
        // The callback holds `this`, so the object must stay where it was built. `sim_` is
        // destroyed before the base class's queue that it pushes to.
        sim_->toDriver = [this](const Bytes& packet) { push(packet); };
        sim_->report = std::move(report);
    }
    bool open(std::string*) override { return true; }
    std::string peer() const override { return "the simulator"; }
    Simulator* simulator() override { return sim_.get(); }
    void send(const Bytes& frame) override { sim_->fromDriver(frame); }
    std::deque<Bytes> poll(int64_t nowMs) override {
        // Ticks first, so that packets the tick brings out are returned by this same call.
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
        // The count is tested before receive(), so a datagram past the 256th stays in the socket
        // for the next call, and a steady stream cannot hold poll() here.
        while (out.size() < 256 && socket_.receive(&packet))
            out.push_back(packet);
        return out;
    }

  private:
    TransportConfig config_;
    UdpSocket socket_;
};

} // namespace

std::unique_ptr<Transport> makeTransport(const TransportConfig& config,
                                         std::function<void(const Said&)> report) {
    if (config.kind == "sim-rqbus")
        return std::make_unique<SimTransport>(makeRqbusSimulator(config.attrs), report);
    if (config.kind == "sim-xalt")
        return std::make_unique<SimTransport>(makeXaltSimulator(config.attrs), report);
    if (config.kind == "udp") return std::make_unique<UdpTransport>(config);
    // An unknown kind ends here too, without an error.
    return std::make_unique<NoTransport>();
}

} // namespace tmhost
