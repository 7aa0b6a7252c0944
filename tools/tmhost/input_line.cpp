// Whole lines of standard input, taken a byte at a time so that the host's loop never waits on them.
#include "prompt.h"

namespace tmhost {

bool readInputLine(std::string* line, const std::function<bool()>& idle, bool* ended) {
    if (ended) *ended = false;
    std::string partial;
    for (;;) {
        unsigned char byte;
        int got = readInputByte(&byte);
        if (got < 0) {
            // A last line without its newline is still a line.
            if (!partial.empty()) break;
            if (ended) *ended = true;
            return false;
        }
        if (got == 0) {
            if (!idle()) return false;
            continue;
        }
        if (byte == '\n') break;
        if (byte != '\r' && partial.size() < 65536) partial += char(byte);
    }
    *line = partial;
    return true;
}

} // namespace tmhost
