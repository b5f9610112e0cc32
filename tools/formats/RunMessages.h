// The messages of the channels, built from decoded records, and the state of the current
// run that a viewer joining late is given first.
//
// - /tf: every object is a frame under its parent's frame, or under the world frame when
//   it has none (or names itself or an object not yet announced). An object record gives
//   its frame an identity transform, so that its entity shows before it first moves; each
//   coordinate record moves it: translation values 0-2, rotation values 3-5 (Rotation.h).
//   One message per time stamp holds the transform of every object that moved at it: it
//   goes out when a record of another time (or a simulation record) comes, or at flush.
// - /scene: one entity per object, in its own frame, with the object's frame name as id:
//   the object's mesh when the mesh folder has it, else a cube. Geometry 0-2 scale it (0
//   counts as 1), 3-5 move it and 6-8 turn it inside its frame, as the page draws it.
// - /wenlox/simulation, /wenlox/objects, /wenlox/coordinates: the records as the
//   receiver's jsonl lines give them (RecordJson.h), NaN and the infinities as strings.
// A value that is not finite in a message of the ecosystem's schemas (/tf, /scene) counts
// as 0, or as 1 for a scale, so that those messages hold numbers only.
// Time stamps are the simulation's time; a time before 0 counts as 0.
#ifndef WENLOX_TOOLS_FORMATS_RUNMESSAGES_H
#define WENLOX_TOOLS_FORMATS_RUNMESSAGES_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Channels.h"
#include "FrameNames.h"
#include "MeshModels.h"
#include "Rotation.h"
#include "records/Records.h"
#include "tools/common/RecordCopy.h"

namespace wenlox::tools::formats {

struct TopicMessage {
    Topic topic;
    uint64_t logTime;  // nanoseconds of simulation time
    std::string json;
};

struct MessageOptions {
    RotationReading rotation;
    std::filesystem::path meshDir;  // empty: every object is a cube
};

uint64_t nanosecondsOf(int32_t milliseconds);

class RunMessages {
public:
    // Throws std::runtime_error when a given mesh folder does not exist.
    explicit RunMessages(const MessageOptions& options);

    // Forgets the current run. When it had objects, returns the scene update that deletes
    // their entities, for viewers that saw them.
    std::optional<TopicMessage> startRun();

    // Appends the messages of one record to `out`. A simulation record after objects
    // starts a new run, with the deletion first. Without `withCoordinates`, a coordinate
    // record's /wenlox/coordinates message is left out (a feed whose clients take none),
    // though a viewer that subscribes later is still given each object's last one.
    void add(const SimData& record, std::vector<TopicMessage>& out, bool withCoordinates = true);

    // Appends the /tf message of the time stamp still open, if any: at a pause of the
    // stream, and before the end.
    void flush(std::vector<TopicMessage>& out);

    // What a viewer that subscribes to `topic` now is given at once: the simulation, every
    // object, one update holding every entity, one message holding every frame's last
    // transform, each object's last coordinates.
    void currentState(Topic topic, std::vector<TopicMessage>& out) const;

    const RotationReading& rotation() const { return options_.rotation; }

private:
    struct ObjectState {
        std::string objectJson;
        std::string frame;
        std::string frameJson;  // the names as JSON strings, quoted once
        std::string parentJson;
        nlohmann::ordered_json entity;
        std::string transform;  // the last one, as JSON text
        uint64_t transformTime = 0;
        std::optional<RecordCopy> lastCoordinates;
        bool moved = false;  // its transform waits in the open time stamp's message
    };

    // Before a record of `time`: the open time stamp's message, when it is another time.
    void closeTimeStampBefore(uint64_t time, std::vector<TopicMessage>& out);
    void moved(uint8_t objectIndex, uint64_t time);

    void addSimulation(const SimInitializationData& record, std::vector<TopicMessage>& out);
    void addObject(const ObjectInitializationData& record, std::vector<TopicMessage>& out);
    void addCoordinates(const CoordinateData& record, std::vector<TopicMessage>& out,
                        bool withCoordinates);
    nlohmann::ordered_json entityFor(const ObjectInitializationData& record,
                                     const std::string& frame);
    bool hasObjects() const;

    MessageOptions options_;
    MeshModels meshes_;
    FrameNames frames_;
    std::optional<TopicMessage> simulation_;
    std::array<std::optional<ObjectState>, 256> objects_;
    std::vector<uint8_t> moved_;  // in the order they first moved at movedTime_
    uint64_t movedTime_ = 0;
};

}  // namespace wenlox::tools::formats

#endif
