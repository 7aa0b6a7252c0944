// In-memory files that collect what is written to them.
#include "platform/posix/emu.h"
#include "platform/posix/machine.h"

using namespace emu;

extern "C" {

PlHandle emuCreateMemoryFile(void) {
    return addHandle(std::make_shared<MemoryFile>());
}

// Appends at the end of the file. Null data is accepted with length 0 and changes nothing; with
// any other length the call fails before the file is touched.
int plWriteFile(PlHandle handle, const void* data, uint32_t length) {
    auto file = findAs<MemoryFile>(handle, Kind::MemoryFile);
    if (!file) return 0;
    if (length && !data) {
        plSetLastError(998); // ERROR_NOACCESS
        return 0;
    }
    std::lock_guard lock(file->mutex);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    file->data.insert(file->data.end(), bytes, bytes + length);
    return 1;
}

// The pointer stays valid until the next write or clear.
size_t emuMemoryFileData(PlHandle handle, const uint8_t** data) {
    // Cleared first, so an unknown handle or an empty file leaves the caller with null and size 0.
    if (data) *data = nullptr;
    auto file = findAs<MemoryFile>(handle, Kind::MemoryFile);
    if (!file) return 0;
    std::lock_guard lock(file->mutex);
    if (data && !file->data.empty()) *data = file->data.data();
    return file->data.size();
}

// Drops the contents but keeps the handle, so the next write starts an empty file again.
void emuMemoryFileClear(PlHandle handle) {
    auto file = findAs<MemoryFile>(handle, Kind::MemoryFile);
    if (!file) return;
    std::lock_guard lock(file->mutex);
    file->data.clear();
}

} // extern "C"
