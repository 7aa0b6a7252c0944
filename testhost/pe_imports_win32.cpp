// The import directory as the PE format lays it out: an array of descriptors, one per library, each with
// a name table (an ordinal, or the RVA of a hint and a name) and, in parallel, the address table the
// loader fills and the module calls through. The delay-load directory has the same two tables per library.
#include "testhost/pe_imports.h"

#include <cstring>

namespace th {

namespace {

class Image {
  public:
    explicit Image(HMODULE module) : base_(reinterpret_cast<uint8_t*>(module)) {}

    bool open(std::string* error) {
        auto fail = [&](const char* why) {
            *error = why;
            return false;
        };
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base_);
        if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) return fail("no MZ header");
        nt_ = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base_ + dos->e_lfanew);
        if (nt_->Signature != IMAGE_NT_SIGNATURE) return fail("no PE header");
        if (nt_->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return fail("not a 32-bit image");
        size_ = nt_->OptionalHeader.SizeOfImage;
        return true;
    }

    const IMAGE_DATA_DIRECTORY* directory(unsigned index) const {
        if (index >= nt_->OptionalHeader.NumberOfRvaAndSizes) return nullptr;
        const IMAGE_DATA_DIRECTORY& d = nt_->OptionalHeader.DataDirectory[index];
        return d.VirtualAddress && d.Size ? &d : nullptr;
    }

    // `length` bytes at `rva`, or null when they are not all inside the image.
    uint8_t* at(uint32_t rva, uint32_t length) const {
        return rva && rva <= size_ && length <= size_ - rva ? base_ + rva : nullptr;
    }

    // A zero-ended text at `rva` inside the image, or null.
    const char* text(uint32_t rva) const {
        const uint8_t* p = at(rva, 1);
        if (!p) return nullptr;
        for (uint32_t n = rva; n < size_; ++n)
            if (base_[n] == 0) return reinterpret_cast<const char*>(p);
        return nullptr;
    }

    uint32_t rvaOf(uint32_t address) const { return address - uint32_t(reinterpret_cast<uintptr_t>(base_)); }

    // One library's name table and address table; false when they leave the image.
    bool slots(const char* dll, uint32_t namesRva, uint32_t slotsRva, bool delayed,
               const std::function<void(const ImportSlot&)>& each) const {
        for (uint32_t i = 0;; ++i) {
            const uint8_t* name = at(namesRva + 4 * i, 4);
            uint8_t* slot = at(slotsRva + 4 * i, 4);
            if (!name || !slot) return false;
            uint32_t entry;
            memcpy(&entry, name, 4);
            if (entry == 0) return true;
            ImportSlot s{dll, nullptr, 0, reinterpret_cast<void**>(slot), delayed};
            if (entry & IMAGE_ORDINAL_FLAG32) {
                s.ordinal = uint16_t(entry & 0xFFFF);
            } else {
                s.function = text(entry + 2); // behind the two-byte hint
                if (!s.function) return false;
            }
            each(s);
        }
    }

  private:
    uint8_t* base_;
    const IMAGE_NT_HEADERS32* nt_ = nullptr;
    uint32_t size_ = 0;
};

} // namespace

bool forEachImport(HMODULE module, const std::function<void(const ImportSlot&)>& each, std::string* error) {
    Image image(module);
    if (!image.open(error)) return false;
    auto broken = [&](const char* what) {
        *error = std::string("its ") + what + " leaves the image";
        return false;
    };
    if (const IMAGE_DATA_DIRECTORY* imports = image.directory(IMAGE_DIRECTORY_ENTRY_IMPORT)) {
        for (uint32_t rva = imports->VirtualAddress;; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
                image.at(rva, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
            if (!d) return broken("import directory");
            if (d->Name == 0 && d->FirstThunk == 0) break;
            const char* dll = image.text(d->Name);
            // Without a name table, the address table holds the names until the loader fills it.
            const uint32_t names = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
            if (!dll || !image.slots(dll, names, d->FirstThunk, false, each))
                return broken("import directory");
        }
    }
    if (const IMAGE_DATA_DIRECTORY* delayed = image.directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT)) {
        for (uint32_t rva = delayed->VirtualAddress;; rva += sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)) {
            const auto* d = reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(
                image.at(rva, sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)));
            if (!d) return broken("delay-import directory");
            if (d->DllNameRVA == 0) break;
            // Old linkers wrote addresses where the format now has RVAs.
            auto rvaOf = [&](DWORD v) { return d->Attributes.RvaBased ? v : image.rvaOf(v); };
            const char* dll = image.text(rvaOf(d->DllNameRVA));
            if (!dll ||
                !image.slots(dll, rvaOf(d->ImportNameTableRVA), rvaOf(d->ImportAddressTableRVA), true, each))
                return broken("delay-import directory");
        }
    }
    return true;
}

bool rewriteSlot(void** slot, void* target) {
    MEMORY_BASIC_INFORMATION page;
    if (!VirtualQuery(slot, &page, sizeof page)) return false;
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    if (page.Protect & writable) {
        *slot = target;
        return true;
    }
    const DWORD execute = PAGE_EXECUTE | PAGE_EXECUTE_READ;
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, page.Protect & execute ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE,
                        &old))
        return false;
    *slot = target;
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

} // namespace th
