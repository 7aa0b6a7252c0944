// The RQ-BUS device as its port sees it: the one thing the port layer knows of it.
#pragma once

#include "host/channel/channel.h"

// Word 3 of the device's nodes: its type code.
enum { RQB_DEVTYPE = 1 };
extern const KtDeviceKind ktRqbKind;
