// The KORVEN-IP-T device as its port sees it: the one thing the port layer knows of it.
#pragma once

#include "host/channel/channel.h"

extern const KtDeviceKind ktXaltKind;
