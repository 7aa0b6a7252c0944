// Composition of a message text: type-name prefix, the caller's text, and no '%' left for the sinks.
#pragma once

#include "host/diag/diag.h"

#include <stdarg.h>

enum { KT_MESSAGE_SIZE = 4096 };
enum KtLevel { KT_LEVEL_ERROR = 0, KT_LEVEL_INFO = 1, KT_LEVEL_DEBUG = 2 };

// Fills area (KT_MESSAGE_SIZE bytes); returns its length.
size_t ktFormatMessage(char* area, const DevAddr* addr, const char* format, va_list args);

// Formats and delivers one message at the level: dftPortMessage or the level's host sink.
int ktVMessage(int level, const DevAddr* addr, const char* format, va_list args);
