// Creation of a KORVEN-IP-T device from its configuration node, and its release.
#include "xalt/xalt.h"

#include "host/config/config.h"
#include "host/diag/diag.h"
#include "host/channel/worker_thread.h"
#include "host/qvs.h"

#include <stdio.h>
#include <string.h>

namespace {

// Allocation and release share this size, because plFree must be told how much to free.
constexpr size_t kBlockBytes = sizeof(XaltAnalog) * XALT_BLOCK_ANALOGS;

uint32_t readTma(void* node, const char* key) {
    char text[512];
    ktGetText(node, key, text, 511);
    return ktGetTma(text);
}

// A missing block or index reads as 0xFFFFFFFF, fails the range check and drops the declaration.
void declareAnalog(XaltDevice* dev, void* node) {
    uint32_t block = ktGetNumber(node, "xaltAnalogBlk", 0xFFFFFFFFu);
    uint32_t index = ktGetNumber(node, "xaltAnalogIdx", 0xFFFFFFFFu);
    uint32_t tma = readTma(node, "xaltAnalogTma");
    if (block >= XALT_BLOCKS || index >= XALT_BLOCK_ANALOGS) return;
    // A reference to the slot, so the new table is stored in the device itself. Analogs 5 and 9 of
    // block 3 share the table made for whichever is declared first.
    XaltAnalog*& table = dev->analogBlocks[block];
    if (!table) table = static_cast<XaltAnalog*>(plAlloc(kBlockBytes));
    if (!table) return;
    // If the same analog is declared twice, the later object replaces the earlier one.
    table[index].tma = tma;
    table[index].configured = 1;
}

void declareStatus(XaltDevice* dev, void* node) {
    uint32_t index = ktGetNumber(node, "xaltStatusIdx", 0xFFFFFFFFu);
    uint32_t tma = readTma(node, "xaltStatusTma");
    if (index >= XALT_STATUSES) return;
    dev->statuses[index].tma = tma;
    dev->statuses[index].configured = 1;
}

void readDeclarations(XaltDevice* dev, void* node) {
    for (int i = 0;; ++i) {
        void* child = qvtNodeEnum(node, i);
        if (!child) break;
        char name[512] = "";
        qvtNodeGetName(child, name, sizeof name);
        // Ends the name inside the buffer before strcmp reads it, whatever the call left in the
        // last byte.
        name[sizeof name - 1] = 0;
        if (strcmp(name, "xaltAnalog") == 0) {
            declareAnalog(dev, child);
        } else if (strcmp(name, "xaltStatus") == 0) {
            declareStatus(dev, child);
        }
    }
}

void readMacFilter(XaltDevice* dev, void* node) {
    char text[512];
    ktGetText(node, "xaltMac", text, 511);
    // Without six readable bytes the filter stays off, and xaltCheckHeader then accepts any unit
    // address.
    if (xaltParseMac(text, dev->mac)) dev->macFilter = 1;
}

void startWorker(XaltDevice* dev) {
    const uint32_t d = (uint32_t)dev->addr.w[0];
    const int a = dev->addr.w[1], p = dev->addr.w[2];
    dev->hStop = plCreateEvent(1, 0);
    if (!dev->hStop) {
        ktErrorf(&dev->addr,
                 ktLang("Cannot create events for KORVEN-IP-T device (D%08X:A%d:P%d)!\n",
                        "Ошибка создания событий KORVEN-IP-T (Д%08X:А%d:П%d)!\n"),
                 d, a, p);
        return;
    }
    char name[128];
    snprintf(name, sizeof name,
             ktLang("KORVEN-IP-T worker thread (D%08X:A%d:P%d).",
                    "Поток для работы с KORVEN-IP-T (Д%08X:А%d:П%d)."),
             d, a, p);
    dev->hThread = ktBeginWorker<xaltThread>(dev, 16384, 0, &dev->threadId, name);
    if (!dev->hThread) {
        ktErrorf(&dev->addr,
                 ktLang("Cannot create worker thread for KORVEN-IP-T (D%08X:A%d:P%d)!\n",
                        "Ошибка запуска потока для работы с KORVEN-IP-T (Д%08X:А%d:П%d)!\n"),
                 d, a, p);
    }
}

} // namespace

XaltDevice* xaltAllocDev(PortBase* port, const DevAddr* portAddr, void* node) {
    const uint32_t creationTick = plTickCount();
    auto* dev = static_cast<XaltDevice*>(plAlloc(sizeof(XaltDevice)));
    if (!dev) {
        char where[KT_ADDR_TEXT_SIZE];
        ktErrorf(nullptr, ktLang("Cannot allocate device %s!\n", "Недотаточно памяти для устройства %s!\n"),
                 ktAddrText(portAddr, where));
        return nullptr;
    }
    // Parts after the fourth stay -1; in a tree request, -1 in the fifth part stands for the
    // device itself.
    for (int32_t& w : dev->addr.w)
        w = -1;
    for (int i = 0; i < 3; ++i)
        dev->addr.w[i] = portAddr->w[i];
    dev->addr.w[3] = HOST_DEVTYPE_XALT;
    dev->port = port;

    // The corrector keeps a pointer to dev->addr, not a copy, so the address is filled in first
    // and the device must stay where it is in memory.
    tcorInit(&dev->tcor, port, &dev->addr, creationTick);
    tcorSetup(&dev->tcor, node, &tcorXaltKeys);
    readMacFilter(dev, node);
    readDeclarations(dev, node);
    // Without a worker the device still decodes packets and answers the tree.
    startWorker(dev);
    return dev;
}

// The worker is stopped before any memory goes, because it works on the device and its tables.
void xaltFreeDev(XaltDevice* dev) {
    if (!dev) return;
    if (dev->hStop) plSetEvent(dev->hStop);
    if (dev->hThread) {
        // A worker still running after 20 seconds is ended by force, as the memory it uses is
        // about to be freed.
        if (plWait(dev->hThread, 20000) != PL_WAIT_OBJECT_0) {
            plTerminateThread(dev->hThread, 0);
            ktErrorf(&dev->addr, "Timmeout while stopping thread!\n");
        }
        plCloseHandle(dev->hThread);
        dev->hThread = nullptr;
    }
    if (dev->hStop) {
        plCloseHandle(dev->hStop);
        dev->hStop = nullptr;
    }
    for (XaltAnalog*& table : dev->analogBlocks) {
        plFree(table, kBlockBytes);
        table = nullptr;
    }
    // The corrector lies inside the device, so its trigger port is closed before that memory is
    // freed.
    tcorRelease(&dev->tcor);
    plFree(dev, sizeof(XaltDevice));
}
