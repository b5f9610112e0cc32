// A decoder that cannot allocate its temporary record, seen through receiveData:
// each class's text, and where the failed message is left. A message with more
// bytes behind it stays at the head of the buffer and is handed out by the next
// call; a message that ends the held bytes is gone, and the next call reads on.
//
// This suite replaces the process's operator new, so it runs on its own.
#include <stdlib.h>

#include <atomic>
#include <new>

#include "LoopbackFixtures.h"

namespace {

// The size of the one allocation to refuse.
std::atomic<size_t> refusedSize{0};

bool refuse(size_t size) {
    size_t armed = refusedSize.load();
    return armed != 0 && size == armed && refusedSize.compare_exchange_strong(armed, 0);
}

}  // namespace

// Every plain form is replaced, so that each allocation meets its own release
// (a sanitizer's allocator checks the pairing).
void* operator new(size_t size) {
    void* memory = malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (refuse(size)) return nullptr;
    return malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, size_t) noexcept { free(memory); }
void operator delete[](void* memory, size_t) noexcept { free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { free(memory); }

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
        refusedSize = GetParam().temporarySize;
        std::string text;
        try {
            server.receiveData();
        } catch (NetworkException* exception) {
            text = exception->getMessage();
            delete exception;
        }
        refusedSize = 0;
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
