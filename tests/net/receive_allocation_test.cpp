// A decoder that cannot allocate its temporary record, seen through receiveData:
// each class's text, and where the failed message is left. A message with more
// bytes behind it stays at the head of the buffer and is handed out by the next
// call; a message that ends the held bytes is gone, and the next call reads on.
//
// This suite replaces the process's operator new, so it runs on its own.
#include "LoopbackFixtures.h"
#include "tests/support/AllocationRefusal.h"

namespace {

struct RefusedCase {
    std::vector<unsigned char> message;
    size_t temporarySize;
    const char* text;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.text; }

class RefusedTemporary : public ServerWithPeer, public testing::WithParamInterface<RefusedCase> {
protected:
    // The call's exception text, or "" when it threw nothing.
    std::string refusedReceive() {
        wenlox::test::refuseNextAllocation(GetParam().temporarySize);
        std::string text;
        try {
            server.receiveData();
        } catch (NetworkException* exception) {
            text = exception->getMessage();
            delete exception;
        }
        wenlox::test::cancelRefusal();
        return text;
    }
};

TEST_P(RefusedTemporary, LeavesAMessageWithBytesBehindItAndDropsOneThatEndsThem) {
    const std::vector<unsigned char>& message = GetParam().message;
    const int32_t length = static_cast<int32_t>(message.size());
    peerSends(concatenated({message, message}));

    EXPECT_EQ(GetParam().text, refusedReceive());
    EXPECT_EQ(server.getBuffer(), server.getReadPosition());
    EXPECT_EQ(2 * length, server.bytesPending());
    SimData* first = server.receiveData();
    ASSERT_NE(nullptr, first) << "the message stayed at the head of the buffer";
    EXPECT_EQ(message, messageOf(first));

    EXPECT_EQ(GetParam().text, refusedReceive());
    EXPECT_EQ(nullptr, server.getReadPosition());
    EXPECT_EQ(server.getBuffer(), server.getWritePosition());
    EXPECT_EQ(0, server.bytesPending());
    EXPECT_EQ(nullptr, server.receiveData()) << "the second message is gone";

    peerSends(message);
    SimData* next = server.receiveData();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(message, messageOf(next));
}

INSTANTIATE_TEST_SUITE_P(
    Classes, RefusedTemporary,
    testing::Values(RefusedCase{messageOf(exampleSimulation()), sizeof(SimInitializationData),
                                "Could not allocate memory for temp SimInitializationData."},
                    RefusedCase{messageOf(exampleObject()), sizeof(ObjectInitializationData),
                                "Could not allocate memory for temp ObjectInitializationData."},
                    RefusedCase{exampleCoordinateMessage(), sizeof(CoordinateData),
                                "Could not allocate memory for temp CoordinateData."}));

}  // namespace
