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

// A message without a node to the log of the level, whose own fault is not reported: for the report of a
// fault of the host's message routines.
int ktLogf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// ktExceptionFilter's report at a level, through ktLogf.
void ktExceptionFilterAt(int level, const char* guardName, const PlFault* fault);
