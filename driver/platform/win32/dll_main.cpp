// The module's entry: an unload while the process goes on gives back what the module took once per load.
// At the process's exit (reserved non-null) other threads are gone mid-way: nothing is touched.
#include "platform/win32/unload.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && !reserved) {
        plReleaseOverflowStack();
        plReleaseThreadWords();
    }
    return TRUE;
}
