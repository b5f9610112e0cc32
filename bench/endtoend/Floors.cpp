#include "Floors.h"

namespace bench {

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

ReceiveFloor measureReceiveFloor(int64_t records) {
    LargeReadReceiver receiver(0, kRunLimit);
    SendLoopResult sent = sendInLargeChunks(receiver.port(), records, kRunLimit);
    StreamTiming timing = receiver.finish();
    ReceiveFloor floor;
    floor.ok = sent.ok && timing.complete;
    floor.recordsPerSecond = timing.recordsPerSecond(kCoordinateLength);
    return floor;
}

}  // namespace bench
