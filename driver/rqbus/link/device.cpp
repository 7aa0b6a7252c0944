// Creation, start and release of an RQ-BUS device.
#include "rqbus/rqb.h"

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
constexpr size_t kPageBytes = sizeof(RqbValue) * 256;
constexpr int kNameSize = 128;
constexpr size_t kPasswordChars = 127;

// The optimiser may not drop these stores: the buffer held a secret.
void wipeSecret(char* buffer, size_t size) {
    volatile char* p = buffer;
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
    __asm__ __volatile__("" : : "r"(buffer) : "memory");
}

bool nameIs(void* node, const char* expected) {
    char name[kNameSize] = "";
    qvtNodeGetName(node, name, kNameSize);
    name[kNameSize - 1] = 0;
    return strcmp(name, expected) == 0;
}

void readSettings(RqbDevice* dev, void* node) {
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

void readControls(RqbDevice* dev, void* node) {
    RqbControlReader reader(dev);
    for (void* group = qvtNodeEnum(node, 0); group; group = qvtNodeGetNext(group)) {
        if (!nameIs(group, "TMO_QRB_CTRLS")) continue;
        for (void* child = qvtNodeEnum(group, 0); child; child = qvtNodeGetNext(child))
            if (nameIs(child, "TMO_QRB_CTRL")) reader.add(child);
    }
    rqbIndexControls(dev); // after every control has its record: a shortage takes the index first
}

DevAddr withWord(const DevAddr& addr, int word, int32_t value) {
    DevAddr copy = addr;
    copy.w[word] = value;
    return copy;
}
} // namespace

RqbDevice* rqbAllocDev(PortBase* base, const DevAddr* portAddr, void* node) {
    const uint32_t creationTick = plTickCount();
    RqbDevice* dev = static_cast<RqbDevice*>(plAlloc(sizeof(RqbDevice)));
    if (!dev) {
        ktErrorf(nullptr, "rqbAllocDev(): no memory for RQ_BUS.\n");
        return nullptr;
    }
    plLockInit(&dev->tableLock);
    plLockInit(&dev->controlLock);
    dev->hStop = plCreateEvent(1, 0);
    if (!dev->hStop) {
        ktErrorf(nullptr, "rqbAllocDev(): cannot create rqb->hStop (%u).\n", (unsigned)plGetLastError());
        rqbFreeDev(dev);
        return nullptr;
    }
    dev->tag = RQB_TAG_DEVICE;
    dev->port = base;
    rqbInitSubscriber(&dev->mainSub, dev);
    rqbInitSubscriber(&dev->addSub, dev);

    dev->addr = withWord(*portAddr, 3, RQB_DEVTYPE);
    dev->statusesAddr = withWord(dev->addr, 4, 1);
    dev->analogsAddr = withWord(dev->addr, 4, 2);
    dev->controlsAddr = withWord(dev->addr, 4, 4);
    dev->linkState = kLinkUnknown;
    dev->linkCheckTick = plTickCount() - kLinkCheckAtOnce;

    tcorInit(&dev->tcor, base, &dev->addr, creationTick);
    tcorSetup(&dev->tcor, node, &tcorRqbKeys);
    readSettings(dev, node);
    readControls(dev, node);

    char addrText[KT_ADDR_TEXT_SIZE];
    char threadName[kNameSize];
    snprintf(threadName, sizeof threadName, ktLang("QR-BUS primary thread %s", "Главный поток QR-BUS %s"),
             ktAddrText(&dev->addr, addrText));
    unsigned threadId = 0;
    dev->hThread = ktBeginWorker<rqbThread>(dev, 0, PL_CREATE_SUSPENDED, &threadId, threadName);
    dev->threadId = threadId;
    if (!dev->hThread) {
        ktErrorf(&dev->addr, "Cannot start %s!\n", threadName);
        rqbFreeDev(dev);
        return nullptr;
    }
    return dev;
}

void rqbStartDev(RqbDevice* dev) {
    if (dev && dev->hThread) plResumeThread(dev->hThread);
}

void rqbFreeDev(RqbDevice* dev) {
    if (!dev) return;
    if (dev->hStop) plSetEvent(dev->hStop);
    if (dev->hThread) {
        // A worker that was never started sees the stop event at its first wait and ends at once.
        plResumeThread(dev->hThread);
        if (plWait(dev->hThread, kStopWaitMs) != PL_WAIT_OBJECT_0) {
            plTerminateThread(dev->hThread, 0xFFFFFFFFu);
            ktErrorf(&dev->addr, "rqbFreeDev(): timeout stopping worker thread!\n");
        }
        plCloseHandle(dev->hThread);
        dev->hThread = nullptr;
    }
    if (dev->hStop) {
        plCloseHandle(dev->hStop);
        dev->hStop = nullptr;
    }
    tcorRelease(&dev->tcor);
    plLockDelete(&dev->tableLock);
    plLockDelete(&dev->controlLock);
    for (auto& table : dev->valuePages)
        for (RqbValue*& page : table) {
            plFree(page, kPageBytes);
            page = nullptr;
        }
    rqbFreeControlIndex(dev);
    while (RqbControl* control = dev->controls) {
        dev->controls = control->next;
        plFree(control, sizeof *control);
    }
    // A pointer that outlives the device finds no kind tag.
    plFree(dev, sizeof *dev);
}
