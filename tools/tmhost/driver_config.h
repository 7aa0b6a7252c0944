// What the driver reads from a device's configuration nodes: every node tag, where it stands, and every
// property with the reader that takes it. tests/docs keeps this table in step with the driver's readers.
// A station's <config> is checked against it when the file is loaded: a tag or property the driver never
// reads, and a value the driver reads otherwise than it looks, are warnings (a host's tree may carry other
// drivers' settings too).
#pragma once

#include "station.h"

#include <string>
#include <vector>

namespace tmhost {

enum class Form {
    Text,       // the text as it stands, up to maxChars
    Char,       // the first character
    Flag,       // + on, - off, anything else the default
    Number,     // $hex, 0x hex or decimal
    Tma,        // a:b:c
    TmaBase,    // a:b
    ControlTma, // a:b:c, a:b or an object number under the base, blanks removed first
    Mac,        // six hex bytes
};

struct PropertyRule {
    const char* name;
    Form form;
    int maxChars;          // what the reader takes of the text
    uint32_t high;         // Number: the largest value that does something (0: any)
    const char* special;   // Char: the character that means something; Flag: the default
    const char* meaning;   // Char: what `special` means; Number: what a value above `high` does
    const char* otherwise; // Char: what any other character means
};

struct NodeRule {
    const char* tag;
    const char* parent; // null: a device node under the port
    std::vector<PropertyRule> properties;
};

const std::vector<NodeRule>& driverNodes();

// Adds a warning for each doubtful tag, property and value of the port's device nodes (their texts as the
// driver receives them, in code page 1251).
void checkDriverConfig(const PortConfig& port, std::vector<StationWarning>* warnings);

} // namespace tmhost
