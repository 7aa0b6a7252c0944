// `tmhost demo`: an embedded station run for a few seconds against the built-in simulators.
#include "demo.h"

#include "bench_clock.h"
#include "lang.h"
#include "output.h"
#include "prompt.h"
#include "runner.h"
#include "web/console.h"

#include <cstdio>

namespace tmhost {

// One RQ-BUS port (password, statuses and analogs configured by the host, an ordinary and an additional
// control, time correction) and one KORVEN-IP-T port (two analog blocks, statuses, unit-address filter).
// Both field clocks run 1.5 s ahead of the PC's, so the driver corrects the PC clock it sees (the bench's).
static const char* kDemoStation = R"(<station name="demo">
  <port d="0x10" a="1" p="1">
    <transport kind="sim-rqbus" password="bench-secret" sender="0x2A" interval="700" skew="1500"
               statuses="1,2,3,4" analogs="101,102"/>
    <objects class="status" a="3" b="7" numbers="1-4"/>
    <objects class="analog" a="3" b="7" numbers="101-102"/>
    <config>
      <TMO_QRBUS qrbBaseTma="3:7" qrbPassw="bench-secret" rqbTcorTimeValidityStatus="3:7:200">
        <TMO_QRB_CTRLS>
          <TMO_QRB_CTRL qrbCtlNum="12" qrbCtlTma="3:7:12"/>
          <TMO_QRB_CTRL qrbCtlNum="13" qrbCtlTma="3:7:13" qrbCtlAddit="+"/>
        </TMO_QRB_CTRLS>
      </TMO_QRBUS>
    </config>
  </port>
  <port d="0x10" a="1" p="2">
    <transport kind="sim-xalt" unit="FACECC010203" interval="1000" skew="1500" blocks="2"/>
    <config>
      <TMO_XALT xaltMac="FA:CE:CC:01:02:03" xaltCorrTime="+" xaltTimeValidityStatus="4:1:1">
        <xaltAnalog xaltAnalogBlk="0" xaltAnalogIdx="0" xaltAnalogTma="4:2:1"/>
        <xaltAnalog xaltAnalogBlk="0" xaltAnalogIdx="1" xaltAnalogTma="4:2:2"/>
        <xaltAnalog xaltAnalogBlk="1" xaltAnalogIdx="0" xaltAnalogTma="4:2:101"/>
        <xaltStatus xaltStatusIdx="0" xaltStatusTma="4:3:1"/>
        <xaltStatus xaltStatusIdx="2" xaltStatusTma="4:3:3"/>
      </TMO_XALT>
    </config>
  </port>
</station>
)";

int runDemo(const std::string& driverPath, const std::vector<RunTap*>& taps,
            const std::vector<std::string>& commands, WebConsole* web) {
    Station station;
    std::string error;
    if (!parseStation(kDemoStation, "demo", &station, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 2;
    }
    Output& out = Output::get();
    Runner runner;
    for (RunTap* tap : taps)
        runner.addTap(tap);
    if (web) {
        for (RunTap* tap : web->taps())
            runner.addTap(tap);
        web->attach(runner);
    }
    out.heading(tr("start: host function table, ports, devices"));
    if (!runner.setUp(station, driverPath, &error)) {
        std::fprintf(stderr, "tmhost: %s\n", error.c_str());
        return 1;
    }
    out.heading(tr("field traffic, subscriptions and clock correction"));
    runner.runFor(2600);
    // The time-valid status is checked at most every 20 s: move the driver's tick counter on.
    if (!realClock()) {
        out.heading(tr("time validity: the bench's tick counter moves 20 s on"));
        advanceTickMs(20000);
    }
    runner.runFor(300);
    out.heading(tr("telecontrol: control 3:7:12 ON, then the additional control 3:7:13"));
    bool quit = false;
    if (!runner.execute("control 3:7:12 on 5001", &quit, &error))
        out.event("error", error, {{"text", error}});
    runner.runFor(400);
    if (!runner.execute("control 3:7:13 on 5002", &quit, &error))
        out.event("error", error, {{"text", error}});
    runner.runFor(400);
    bool scriptError = false;
    if (!commands.empty()) out.heading(tr("the operator's commands (--exec)"));
    for (const std::string& command : commands) {
        if (quit) break;
        if (!runner.execute(command, &quit, &error)) {
            out.event("error", error, {{"text", error}});
            scriptError = true;
        }
        runner.runFor(300);
    }
    out.heading(tr("tree lines and the data of every node"));
    runner.showTree();
    runner.showValues();
    runner.showSummary();
    if (web) {
        out.heading(tr("the station goes on for the web console until interrupted"));
        out.event(
            "host",
            trf("the demo's station goes on for the web console at %s until interrupted", web->url().c_str()),
            {{"command", "web"}, {"text", "goes on"}, {"url", web->url()}});
        while (!interrupted())
            runner.runFor(20);
        runner.showSummary();
    }
    out.heading(tr("stop"));
    runner.tearDown();
    return scriptError ? 2 : 0;
}

} // namespace tmhost
