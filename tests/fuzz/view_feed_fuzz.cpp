// The live view's feed over arbitrary streams, without a network: records go
// through the hand-over from the receive thread to the hub and out to one
// browser that reads a few messages per batch, in chunks the input picks.
//
// Input: [chunk size - 1] [messages the browser reads per batch] [stream...].
//
// What must hold whatever arrives: each hand-over stays within its bounds in
// entries and bytes; the browser's queue stays within its byte budget, or the
// browser is let go (and a new one joins); every message is a JSON object
// with a type; the hub's history stays within its bound.
#include <stddef.h>
#include <stdint.h>

#include <nlohmann/json.hpp>
#include <string>

#include "FuzzCheck.h"
#include "tools/common/StreamDecoder.h"
#include "tools/outlets/RecordInbox.h"
#include "tools/view/FeedHub.h"
#include "tools/web/Mailbox.h"

using namespace wenlox::tools;
using namespace wenlox::tools::view;

namespace {

// Small bounds, so that short inputs reach them.
const InboxLimits kInbox{64, 16, 16 * 1024};
const FeedLimits kFeed{200, 16 * 1024, 8, 32 * 1024};
// Run markers pass every bound; the harness pushes two.
const size_t kRunMarkers = 2;

void checkMessage(const std::string& text) {
    const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    FUZZ_CHECK(message.is_object() && message.contains("type") && message["type"].is_string(),
               "a feed message is no JSON object with a type");
}

struct Browser {
    FeedHub::ClientId id;
    int lettingGo = 0;
};

void serveBatch(RecordInbox& inbox, InboxBatch& batch, FeedHub& hub, Browser& browser,
                size_t readsPerBatch) {
    inbox.takeAll(batch);
    FUZZ_CHECK(batch.size() <= kInbox.samples + kInbox.controls + kRunMarkers,
               "a hand-over holds more than its bounds");
    batch.replay([&](const FeedEvent& event) {
        hub.apply(event);
        return true;
    });
    hub.endOfBatch();
    // The newest frame is kept whatever its size.
    FUZZ_CHECK(hub.historySize() <= 1 || hub.historyBytes() <= kFeed.historyBytes,
               "the history outgrew its bound");
    Mailbox* box = hub.mailbox(browser.id);
    FUZZ_CHECK(box != nullptr, "the browser lost its mailbox");
    if (box->overBudget()) {
        hub.leave(browser.id);
        browser.id = hub.join();
        ++browser.lettingGo;
        return;
    }
    FUZZ_CHECK(box->bytesQueued() <= kFeed.clientBytes, "a browser's queue is over its budget");
    for (size_t i = 0; i < readsPerBatch && !box->empty(); ++i) {
        checkMessage(*box->startWrite());
        box->finishWrite();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t chunkSize = static_cast<size_t>(data[0]) + 1;
    const size_t readsPerBatch = data[1];
    const uint8_t* stream = data + 2;
    const size_t streamSize = size - 2;

    RecordInbox inbox(kInbox);
    InboxBatch batch;
    FeedHub hub(FeedMode::live, kFeed, nullptr);
    Browser browser{hub.join()};
    StreamDecoder decoder;
    inbox.push(RunStarted{1});
    for (size_t offset = 0; offset < streamSize; offset += chunkSize) {
        const size_t count = std::min(chunkSize, streamSize - offset);
        decoder.feed(stream + offset, count, [&](SimData& record, const MessageBytes&) {
            FeedEvent event;
            if (eventFromRecord(record, &event)) inbox.push(std::move(event));
        });
        serveBatch(inbox, batch, hub, browser, readsPerBatch);
    }
    inbox.push(RunEnded{});
    serveBatch(inbox, batch, hub, browser, readsPerBatch);
    Mailbox* box = hub.mailbox(browser.id);
    while (box && !box->empty()) {
        checkMessage(*box->startWrite());
        box->finishWrite();
    }
    return 0;
}
