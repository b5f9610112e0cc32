// What a late subscriber or a dashboard wants of a run, made from its decoded records:
// the simulation and its objects as JSON in the jsonl shapes, and one frame per time
// stamp with every object's latest values and attributes at that time.
//
// A frame is complete once a record of a later time arrives (or the run ends): a block
// sends all of its objects' records of one step before the next step's. It also goes out
// at the first pause of the stream within its time (a live run between two steps), so
// that dashboards see each step as it happens; should more records of that time follow,
// the whole frame goes out once more when the time moves on. A step's records that
// trickle in with many pauses between them cost two frames, never more.
#ifndef WENLOX_TOOLS_PUBLISH_STATEMESSAGES_H
#define WENLOX_TOOLS_PUBLISH_STATEMESSAGES_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RunNames.h"
#include "records/Records.h"

namespace wenlox::tools::publish {

class StateMessages {
public:
    using Emit = std::function<void(Channel channel, std::string json)>;

    void record(const SimData& record, const Emit& emit);
    // The stream paused: the frame in progress, as it stands.
    void pause(const Emit& emit);
    // The frame in progress and objects not yet sent.
    void finish(const Emit& emit);

    const std::string& simulationName() const { return simulationName_; }

private:
    void emitObjects(const Emit& emit);
    void emitFrame(const Emit& emit);

    std::string simulationName_;
    int expectedObjects_ = -1;
    std::map<int, std::string> objects_;  // by object index, as jsonl
    bool objectsPending_ = false;
    std::optional<int32_t> frameTime_;
    bool pausedOnce_ = false;            // the frame in progress went out at a pause
    bool frameSent_ = false;             // ... and is unchanged since
    std::map<int, std::string> latest_;  // each object's latest coordinate record, as jsonl
    int64_t records_ = 0;
};

}  // namespace wenlox::tools::publish

#endif
