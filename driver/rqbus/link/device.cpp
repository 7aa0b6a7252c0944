// The link's part of an RQ-BUS device's life: made, started, released.
#include "rqbus/link/rqb_link.h"

#include "host/config/config.h"
#include "host/diag/diag.h"
#include "host/channel/worker_thread.h"
#include "host/qvs.h"

#include <stdio.h>
#include <string.h>

namespace {
constexpr uint32_t kStopWaitMs = 20000;
constexpr uint32_t kLinkCheckAtOnce = 4000; // older than the poll period: the first pass checks the link
constexpr int32_t kLinkUnknown = 0x55555555;
constexpr int kNameSize = 128;
constexpr size_t kPasswordChars = 127;

// The optimiser may not drop these stores: the buffer held a secret.
void wipeSecret(char* buffer, size_t size) {
    // Writes through a volatile pointer must be carried out even though the buffer is not read
    // again.
    volatile char* p = buffer;
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
    __asm__ __volatile__("" : : "r"(buffer) : "memory");
}

void readSettings(RqbLink* dev, void* node) {
    char base[129];
    ktGetText(node, "qrbBaseTma", base, 128);
    dev->baseTma = ktGetTmaBase(base);
    dev->useCrc = ktGetChar(node, "qrbUseCrc", '1') == '0' ? 0 : 1;
    // The password is a shared secret of the bus: only its CRC is kept. One character more than is used is
    // read, so that a longer one is told rather than cut silently (every frame would fail its check word).
    char passw[kPasswordChars + 2];
    ktGetText(node, "qrbPassw", passw, (int)kPasswordChars + 1);
    size_t n = strlen(passw);
    if (n > kPasswordChars) {
        n = kPasswordChars;
        ktErrorf(&dev->addr,
                 ktLang("qrbPassw is longer than %u characters: only the first %u are used!\n",
                        "qrbPassw длиннее %u символов: используются только первые %u!\n"),
                 (unsigned)kPasswordChars, (unsigned)kPasswordChars);
    }
    if (n) dev->passwCrc = qvsCrc32(passw, (uint32_t)n);
    wipeSecret(passw, sizeof passw);
}
} // namespace

bool rqbLinkInit(RqbLink* link, PortBase* base, const DevAddr* addr, void* node, uint32_t creationTick,
                 const RqbLinkUpper* upper, void* upperContext) {
    plLockInit(&link->tableLock);
    link->hStop = plCreateEvent(1, 0);
    if (!link->hStop) {
        ktErrorf(nullptr, "rqbAllocDev(): cannot create rqb->hStop (%u).\n", (unsigned)plGetLastError());
        return false;
    }
    link->tag = RQB_TAG_DEVICE;
    link->port = base;
    link->upper = upper;
    link->upperContext = upperContext;
    link->addr = *addr;
    link->linkState = kLinkUnknown;
    link->linkCheckTick = plTickCount() - kLinkCheckAtOnce;

    tcorInit(&link->tcor, base, &link->addr, creationTick);
    tcorSetup(&link->tcor, node, &tcorRqbKeys);
    readSettings(link, node);
    return true;
}

bool rqbLinkBeginWorker(RqbLink* link) {
    char addrText[KT_ADDR_TEXT_SIZE];
    char threadName[kNameSize];
    snprintf(threadName, sizeof threadName, ktLang("QR-BUS primary thread %s", "Главный поток QR-BUS %s"),
             ktAddrText(&link->addr, addrText));
    unsigned threadId = 0;
    link->hThread = ktBeginWorker<rqbThread>(link, 0, PL_CREATE_SUSPENDED, &threadId, threadName);
    link->threadId = threadId;
    if (!link->hThread) {
        ktErrorf(&link->addr, "Cannot start %s!\n", threadName);
        return false;
    }
    return true;
}

void rqbLinkStart(RqbLink* link) {
    if (link->hThread) plResumeThread(link->hThread);
}

void rqbLinkRelease(RqbLink* link) {
    if (link->hStop) plSetEvent(link->hStop);
    if (link->hThread) {
        // A worker that was never started sees the stop event at its first wait and ends at once.
        plResumeThread(link->hThread);
        if (plWait(link->hThread, kStopWaitMs) != PL_WAIT_OBJECT_0) {
            plTerminateThread(link->hThread, 0xFFFFFFFFu);
            ktErrorf(&link->addr, "rqbFreeDev(): timeout stopping worker thread!\n");
        }
        plCloseHandle(link->hThread);
        link->hThread = nullptr;
    }
    if (link->hStop) {
        plCloseHandle(link->hStop);
        link->hStop = nullptr;
    }
    tcorRelease(&link->tcor);
    plLockDelete(&link->tableLock);
}
