// The readable trace of a STATUSes or ANALOGs frame: a header, then one fragment per item, traced in
// lines of about 400 characters.
#pragma once

#include "rqbus/rqb.h"

class RqbItemTrace {
  public:
    RqbItemTrace(RqbDevice* dev, const DevAddr* addr, uint8_t type);
    void add(const char* fragment); // traces the line once it reaches the split length
    void finish();                  // traces what is left

  private:
    void flush();
    RqbDevice* dev_;
    const DevAddr* addr_;
    char text_[512];
    size_t headerLen_;
    size_t len_;
    int count_;
};

// " TIME=..." for a stamped item, or the empty text; buffer of at least 66 bytes.
void rqbItemTimeText(const uint8_t* stamp, char* buffer);
