// The KORVEN-IP-T device as its port sees it: the one thing the port layer knows of it.
#pragma once

#include "host/channel/channel.h"

// Word 3 of the device's nodes: its type code.
enum { XALT_DEVTYPE = 0 };
extern const KtDeviceKind ktXaltKind;
