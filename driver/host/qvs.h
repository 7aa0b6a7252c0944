// The host's shared library QVSHARE, imported by name: the operations the driver relies on.
#pragma once

#include "host/abi.h"
#include "platform/platform.h"

#if defined(_WIN32)
#if defined(QVSHARE_BUILD)
#define QVS_API __declspec(dllexport)
#else
#define QVS_API __declspec(dllimport)
#endif
#else
#define QVS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned(HOST_THREAD_CC* QvsThreadRoutine)(void* parameter);

// configuration tree
QVS_API int HOST_QVS_CC qvtNodeGetName(void* node, char* buffer, int size);
QVS_API void* HOST_QVS_CC qvtNodeEnum(void* node, int index);
QVS_API void* HOST_QVS_CC qvtNodeGetNext(void* node);
QVS_API int HOST_QVS_CC qvtNPropGetText(void* node, const char* key, char* buffer, int maxChars);

// threads
QVS_API uintptr_t HOST_QVS_CC qvsBeginThread(void* security, unsigned stackSize, QvsThreadRoutine routine,
                                             void* parameter, unsigned flags, unsigned* threadId,
                                             const char* name);

// message sinks (the text is read as a format)
QVS_API int HOST_QVS_CC e_printf(const char* format, ...);
QVS_API int HOST_QVS_CC m_printf(const char* format, ...);
QVS_API int HOST_QVS_CC d_printf(const char* format, ...);

// time scale: seconds since 1970-01-01 00:00:00 GMT
QVS_API uint32_t HOST_QVS_CC uxtime(void);
QVS_API uint32_t HOST_QVS_CC uxtime_ms(uint16_t* ms);
QVS_API uint32_t HOST_QVS_CC uxgmtime_ms(uint16_t* ms);
QVS_API uint32_t HOST_QVS_CC mk_uxtime(int year, int month, int day, int hour, int minute, int second);
QVS_API uint8_t HOST_QVS_CC parse_uxtime(uint32_t seconds, int* year, int* month, int* day, int* hour,
                                         int* minute, int* second);
QVS_API char* HOST_QVS_CC sprint_uxtime(uint32_t seconds, char* buffer); // buffer of at least 32 bytes
QVS_API int HOST_QVS_CC qvsGetExactSystemTime(PlSystemTime* out);

// performance counter and the shared precise-clock block
QVS_API int HOST_QVS_CC tscUse(void);
QVS_API int HOST_QVS_CC tscGetPF(uint64_t* frequency);
QVS_API int HOST_QVS_CC tscGetPC(uint64_t* counter);
QVS_API void* HOST_QVS_CC tscMmf(void);
QVS_API int64_t HOST_QVS_CC qvsInterlockedRead64(volatile int64_t* address);
QVS_API int64_t HOST_QVS_CC qvsInterlockedExchange64(volatile int64_t* address, int64_t value);

QVS_API uint32_t HOST_QVS_CC qvsCrc32(const void* data, uint32_t length);

QVS_API extern int qvsIF_LANG; // non-zero: English texts

#ifdef __cplusplus
}
#endif
