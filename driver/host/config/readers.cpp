// Typed readers of the configuration tree's text properties.
#include "host/config/config.h"
#include "host/qvs.h"

namespace {
enum { KT_PROPERTY_CHARS = 49 };

// The common step: null when the key is missing, else the property's text (at most 49 characters).
const char* readProperty(void* node, const char* key, char (&area)[KT_PROPERTY_CHARS + 1]) {
    // An empty key counts as a missing property, so the typed readers give their fallback.
    if (!key || !*key) return nullptr;
    area[0] = 0;
    if (!qvtNPropGetText(node, key, area, KT_PROPERTY_CHARS)) return nullptr;
    // Ends the text even when it fills all 49 characters; the area has one byte more for this.
    area[KT_PROPERTY_CHARS] = 0;
    return area;
}
} // namespace

bool ktGetText(void* node, const char* key, char* buffer, int maxChars) {
    if (!buffer || maxChars < 0) return false;
    buffer[0] = 0;
    if (!key || !*key) return false;
    if (!qvtNPropGetText(node, key, buffer, maxChars)) {
        // Drops whatever a failed read may have left, so the caller sees the empty text.
        buffer[0] = 0;
        return false;
    }
    buffer[maxChars] = 0;
    return true;
}

char ktGetChar(void* node, const char* key, char fallback) {
    char area[KT_PROPERTY_CHARS + 1] = {};
    const char* text = readProperty(node, key, area);
    // A property that exists with an empty text gives the zero character, not the fallback.
    return text ? text[0] : fallback;
}

int ktGetFlag(void* node, const char* key, int fallback) {
    char area[KT_PROPERTY_CHARS + 1] = {};
    const char* text = readProperty(node, key, area);
    if (!text) return fallback;
    // Only the first character counts: "+5" gives 1, while "1" or an empty text gives the
    // fallback.
    if (text[0] == '+') return 1;
    if (text[0] == '-') return 0;
    return fallback;
}

uint32_t ktGetNumber(void* node, const char* key, uint32_t fallback) {
    char area[KT_PROPERTY_CHARS + 1] = {};
    const char* text = readProperty(node, key, area);
    return text ? ktNumberOf(text, fallback) : fallback;
}
