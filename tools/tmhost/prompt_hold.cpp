/*
 * Diverts the program's output into a bounded queue while a prompt owns the terminal; the prompt
 * empties it with take() between keys and ends the diversion with stop(), which leaves the queue
 * for one last take().
 */
#include "prompt.h"

#include "lang.h"
#include "output.h"

namespace tmhost {

namespace {
constexpr size_t kMaxWaiting = 20000; // lines held for the terminal between two keys
} // namespace

HeldOutput::HeldOutput() {
    Output::get().setWriter([this](const std::string& out) {
        // Once the queue is full, new pieces are only counted: the oldest 20000 survive.
        if (waiting_.size() < kMaxWaiting)
            waiting_.push_back(out);
        else
            ++dropped_;
    });
}

void HeldOutput::stop() {
    if (holding_) Output::get().setWriter(nullptr);
    holding_ = false;
}

bool HeldOutput::take(std::string* text) {
    std::deque<std::string> lines;
    size_t dropped = 0;
    Output::get().locked([&] {
        lines.swap(waiting_);
        std::swap(dropped, dropped_);
    });
    if (lines.empty() && !dropped) return false;
    text->clear();
    for (const std::string& l : lines)
        *text += l;
    if (dropped) *text += trf("(%zu lines not shown: the terminal fell behind)", size_t(dropped)) + "\n";
    return true;
}

} // namespace tmhost
