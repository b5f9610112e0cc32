#include "RecordHandOver.h"

#include "records/Records.h"

namespace wenlox::tools {

int RecordHandOver::resolve(int connection) const {
    return connection == 0 ? newestConnection_.load() : connection;
}

void RecordHandOver::connectionStarted(int connection) {
    if (connection != 0) newestConnection_ = connection;
    inbox_.push(RunStarted{resolve(connection)});
}

void RecordHandOver::record(const SimData& record, int connection) {
    connection = resolve(connection);
    if (record.getType() == kCoordinateType) {
        inbox_.push(sampleFromRecord(static_cast<const CoordinateData&>(record), connection));
        return;
    }
    FeedEvent event;
    if (eventFromRecord(record, &event, connection)) inbox_.push(std::move(event));
}

void RecordHandOver::connectionEnded(int connection) { inbox_.push(RunEnded{resolve(connection)}); }

}  // namespace wenlox::tools
