// The date and time text of traces and reports.
#include "timesync/tcor.h"

#include <stdio.h>

// Formats a date and time as DD.MM.YYYY hh:mm:ss.mmm into the caller's buffer, which must hold 32
// bytes, and returns that buffer.
char* tcorDateText(char* buffer, int year, int month, int day, int hour, int minute, int second,
                   unsigned ms) {
    // Fields in range take 23 characters plus the terminator.
    snprintf(buffer, 32, "%02u.%02u.%04u %02u:%02u:%02u.%03u", static_cast<unsigned>(day),
             static_cast<unsigned>(month), static_cast<unsigned>(year), static_cast<unsigned>(hour),
             static_cast<unsigned>(minute), static_cast<unsigned>(second), ms);
    return buffer;
}
