// A record that cannot be allocated in the middle of a run: the block reports
// it through the error status instead of letting the exception reach the host.
//
// This suite replaces the process's operator new, so it runs on its own.
#include <stdlib.h>

#include <atomic>
#include <new>
#include <thread>

#include <gmock/gmock.h>

#include "BlockHarness.h"
#include "tests/support/AllocationRefusal.h"

namespace block_test {
namespace {

TEST(AllocationFailure, ACoordinateRecordThatCannotBeAllocatedEndsTheRunWithAnError) {
    Model model;
    model.stopTime = kInfinity;
    model.blocks = {blockAt("a", 0)};
    Receiver receiver;
    setParameter(model.blocks[0], "Port", ArrayValue::number(receiver.port()));

    // The engine allocates nothing while it steps, so once the first
    // coordinate record has arrived the next allocation of a record's size on
    // the simulation thread is the block's.
    const std::thread::id simulationThread = std::this_thread::get_id();
    clearInterrupt();
    std::thread arming([&] {
        if (receiver.waitForBytes(60 + 156 + 40, std::chrono::seconds(10))) {
            wenlox::test::refuseNextAllocation(sizeof(CoordinateData), simulationThread);
        }
        // Should the refusal not end the run, this does.
        for (int i = 0; i < 100 && wenlox::test::refusalArmed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (wenlox::test::refusalArmed()) requestInterrupt();
    });
    Outcome outcome = runCaptured(model);
    arming.join();
    clearInterrupt();

    EXPECT_FALSE(outcome.result.ok);
    EXPECT_FALSE(outcome.result.interrupted);
    // The block's own error status, not the host catching an exception.
    EXPECT_EQ(outcome.result.blocks[0].path + ": std::bad_alloc", outcome.result.error);
    EXPECT_TRUE(outcome.result.blocks[0].terminated);
    // Every record up to the failure arrived whole, and the connection was closed.
    std::vector<Bytes> messages = messagesOf(receiver.bytesAfterClose());
    EXPECT_GE(messages.size(), 3u);

    // The module carries on as before.
    Model next;
    next.stopTime = 0;
    next.blocks = {blockAt("b", 0)};
    Streamed streamed = stream(next);
    EXPECT_TRUE(streamed.outcome.result.ok) << streamed.outcome.result.error;
    EXPECT_EQ(3u, streamed.messages.size());
}

}  // namespace
}  // namespace block_test
