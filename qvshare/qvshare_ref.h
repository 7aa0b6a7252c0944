// The reference host library's own controls, beyond the operations a driver imports (host/qvs.h): build
// configuration trees, record the message sinks, steer the performance counter and the exact time.
#pragma once

#include "host/qvs.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- configuration tree: tagged nodes, ordered children, text properties -----------------------------
typedef struct QvtNode QvtNode;
QVS_API QvtNode* qvtRefNewNode(const char* name);                             // a root
QVS_API QvtNode* qvtRefAddChild(QvtNode* parent, const char* name);           // appended as the last child
QVS_API void qvtRefSetProp(QvtNode* node, const char* key, const char* text); // replaces an existing key
QVS_API void qvtRefFreeTree(QvtNode* root);

// ---- sinks: e_printf, m_printf, d_printf format their text and record it --------------------------------
enum { QVS_SINK_ERROR = 0, QVS_SINK_INFO = 1, QVS_SINK_DEBUG = 2 };
typedef void (*QvsRefSinkFn)(int level, const char* text, void* context);
QVS_API void qvsRefSetSink(QvsRefSinkFn sink, void* context); // null: record only
// Everything recorded at a level since the last clear, concatenated; valid until the next sink call.
QVS_API const char* qvsRefSinkText(int level);
// The same, copied under the sinks' lock (safe while other threads report): at most size - 1 bytes and a
// zero; returns the full length.
QVS_API size_t qvsRefSinkCopy(int level, char* buffer, size_t size);
QVS_API void qvsRefSinkClear(void);

// ---- performance counter and shared block ---------------------------------------------------------
// Defaults: in use, frequency 10 MHz, counter 0 and moving only when told, block present and zero.
QVS_API void tscRefSet(int use, uint64_t frequency, uint64_t counter);
QVS_API void tscRefAdvance(uint64_t counts);
QVS_API void tscRefSetBlockPresent(int present);
QVS_API void tscRefResetBlock(void); // zeroes the 16 bytes
// Counter follows real time (bench host); tscRefSet returns it to manual.
QVS_API void tscRefFollowRealTime(void);

// ---- exact time ------------------------------------------------------------------------------------
// available 0: qvsGetExactSystemTime fails; otherwise it answers the given time, or with a null time the
// current system time again (the default).
QVS_API void qvsRefSetExactTime(int available, const PlSystemTime* time);

// ---- threads ---------------------------------------------------------------------------------------
QVS_API void qvsRefFailNextThreads(int count); // the next `count` qvsBeginThread calls return 0
QVS_API const char* qvsRefLastThreadName(void);
QVS_API unsigned qvsRefLastThreadStackSize(void);
QVS_API unsigned qvsRefLastThreadFlags(void);

// ---- plain paths ----------------------------------------------------------------------------------
// 1: qvsCrc32 goes a byte at a time through one table and sprint_uxtime formats with snprintf, as a host
// library without fast paths would (the same results, for benchmarks that show what the fast ones give);
// 0, the default: the carry-less-multiply check word and the per-minute text cache. In a library built with
// QVS_PLAIN_PATHS (the fast paths compiled out) the plain paths are the only ones and this does nothing.
QVS_API void qvsRefSetPlain(int plain);
// 1 in a library built with QVS_PLAIN_PATHS, else 0.
QVS_API int qvsRefPlainBuild(void);

// ---- faulting calendar routines ---------------------------------------------------------------------
// The mkCall-th call of mk_uxtime from now on, and the sprintCall-th of sprint_uxtime, faults (a read of an
// address no process maps), as a host routine with a fault would; 0: none. Calls of every thread count.
QVS_API void qvsRefFaultCalendar(int mkCall, int sprintCall);

// ---- everything back to its default ---------------------------------------------------------------
QVS_API void qvsRefReset(void); // also sets qvsIF_LANG to 1 and the fast paths

#ifdef __cplusplus
}
#endif
