// The import tables of a module loaded in this process, read from its PE headers, and the rewriting of
// one of its slots. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace th {

struct ImportSlot {
    const char* dll;      // as the module names it
    const char* function; // null when imported by ordinal
    uint16_t ordinal;
    void** slot;  // the address the module's calls go through
    bool delayed; // a delay-load slot: the module's own stub until first called
};

// Every slot of the module's import and delay-import directories; false with a reason when its headers do
// not read as those of a 32-bit image.
bool forEachImport(HMODULE module, const std::function<void(const ImportSlot&)>& each, std::string* error);

// The module's calls through `slot` go to `target` from now on; false when the page stays read-only.
bool rewriteSlot(void** slot, void* target);

} // namespace th
