// Item trace lines of the STATUSes and ANALOGs handlers.
#include "rqbus/data/item_trace.h"

#include "host/diag/diag.h"

#include <stdio.h>
#include <string.h>

namespace {
constexpr size_t kSplitAt = 400;
}

RqbItemTrace::RqbItemTrace(RqbDevice* dev, const DevAddr* addr, uint8_t type)
    : dev_(dev), addr_(addr), count_(0) {
    const int n = snprintf(text_, sizeof text_, "• %s", rqbTypeName(type));
    headerLen_ = n < 0 ? 0 : (size_t)n < sizeof text_ ? (size_t)n : sizeof text_ - 1;
    text_[headerLen_] = 0;
    len_ = headerLen_;
}

void RqbItemTrace::flush() {
    ktTrace(dev_->port, addr_, 0, nullptr, 0, text_);
    len_ = headerLen_;
    text_[len_] = 0;
    count_ = 0;
}

void RqbItemTrace::add(const char* fragment) {
    size_t n = strlen(fragment);
    // A fragment never comes close to the room left after the split, but the line must not overflow.
    if (count_ && len_ + n >= sizeof text_) flush();
    if (len_ + n >= sizeof text_) n = sizeof text_ - 1 - len_;
    memcpy(text_ + len_, fragment, n);
    len_ += n;
    text_[len_] = 0;
    ++count_;
    if (len_ >= kSplitAt) flush();
}

void RqbItemTrace::finish() {
    if (count_) flush();
}

void rqbItemTimeText(const uint8_t* stamp, char* buffer) {
    buffer[0] = 0;
    if (!stamp) return;
    buffer[0] = ' ';
    rqbTimeStampText(stamp, buffer + 1);
}
