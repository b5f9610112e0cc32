#include "Floors.h"

#include <fstream>
#include <iostream>

#include "bench/platform/ChildProcess.h"
#include "bench/platform/CpuPlacement.h"

namespace wenlox::bench {

namespace {
const std::chrono::milliseconds kRunLimit(10000);
}

SendFloor measureSendFloor(int64_t count, bool noDelay) {
    LargeReadReceiver receiver(0, kRunLimit);
    SendLoopResult sent = sendRecordByRecord(receiver.port(), count, noDelay, kRunLimit);
    StreamTiming timing = receiver.finish();
    SendFloor floor;
    floor.ok = sent.ok && timing.complete && timing.bytes == count * kCoordinateLength;
    floor.recordsPerSecond = timing.recordsPerSecond(kCoordinateLength);
    floor.nanosecondsPerSend = sent.nanosecondsPerSend;
    return floor;
}

SendFloor measureSendFloorInChild(const std::string& workDirectory, int64_t count, bool noDelay) {
    LargeReadReceiver receiver(0, kRunLimit);
    const std::string report = workDirectory + "/floor-sender.out";
    ChildProcess sender({executablePath(), "--floor-sender", std::to_string(receiver.port()),
                         "--count", std::to_string(count), "--no-delay", noDelay ? "1" : "0"},
                        report, workDirectory + "/floor-sender.err", placement().senderCpu);
    ChildOutcome outcome = sender.wait(static_cast<int>(kRunLimit.count()));
    if (!outcome.finished || outcome.exitCode != 0) LoopbackSocket::connectTo(receiver.port());
    StreamTiming timing = receiver.finish();
    SendFloor floor;
    std::ifstream(report) >> floor.nanosecondsPerSend;
    floor.ok = outcome.finished && outcome.exitCode == 0 && timing.complete &&
               timing.bytes == count * kCoordinateLength;
    floor.recordsPerSecond = timing.recordsPerSecond(kCoordinateLength);
    return floor;
}

int runFloorSender(int port, int64_t count, bool noDelay) {
    SendLoopResult sent = sendRecordByRecord(port, count, noDelay, kRunLimit);
    std::cout << sent.nanosecondsPerSend << '\n';
    return sent.ok ? 0 : 1;
}

ReceiveFloor measureReceiveFloor(int64_t records) {
    LargeReadReceiver receiver(0, kRunLimit);
    SendLoopResult sent = sendInLargeChunks(receiver.port(), records, kRunLimit);
    StreamTiming timing = receiver.finish();
    ReceiveFloor floor;
    floor.ok = sent.ok && timing.complete;
    floor.recordsPerSecond = timing.recordsPerSecond(kCoordinateLength);
    return floor;
}

}  // namespace wenlox::bench
