#include "RecordingSummary.h"

#include <fstream>
#include <iomanip>
#include <sstream>
#include <vector>

#include "records/Records.h"
#include "records/WireFormat.h"
#include "tools/formats/McapFormat.h"

namespace wenlox::tools {

namespace {

std::string seconds(int32_t milliseconds) {
    std::ostringstream text;
    text << milliseconds / 1000.0 << " s";
    return text.str();
}

std::string plural(int64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A chunk's content starts with message_start_time, message_end_time, uncompressed_size
// (8 bytes each), uncompressed_crc (4), compression (a 4-byte length and the text) and
// records_length (8).
constexpr std::size_t kChunkCompressionAt = 8 + 8 + 8 + 4;

}  // namespace

McapLayout mcapLayoutOf(const std::string& path) {
    namespace mcap = formats::mcap;
    McapLayout layout;
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(mcap::kMagicLength));
    std::vector<unsigned char> prefix(mcap::kRecordPrefixLength);
    while (in.read(reinterpret_cast<char*>(prefix.data()),
                   static_cast<std::streamsize>(prefix.size()))) {
        const uint64_t length = mcap::readUnsignedLE(prefix.data() + 1, 8);
        const std::streamoff next = in.tellg() + static_cast<std::streamoff>(length);
        if (prefix[0] == mcap::Opcode::kChunk && length >= kChunkCompressionAt + 4) {
            std::vector<unsigned char> head(kChunkCompressionAt + 4);
            if (!in.read(reinterpret_cast<char*>(head.data()),
                         static_cast<std::streamsize>(head.size())))
                break;
            const uint64_t nameLength = mcap::readUnsignedLE(head.data() + kChunkCompressionAt, 4);
            if (nameLength > length) break;
            std::string name(static_cast<std::size_t>(nameLength), '\0');
            std::vector<unsigned char> recordsLength(8);
            if (!in.read(name.data(), static_cast<std::streamsize>(name.size())) ||
                !in.read(reinterpret_cast<char*>(recordsLength.data()), 8))
                break;
            ++layout.chunks;
            layout.compressions.insert(name);
            layout.recordBytes += mcap::readUnsignedLE(head.data() + 16, 8);
            layout.storedBytes += mcap::readUnsignedLE(recordsLength.data(), 8);
        }
        in.seekg(next);
    }
    return layout;
}

void RecordingSummary::message(const unsigned char* bytes, std::size_t length) {
    bytes_ += static_cast<int64_t>(length);
    switch (bytes[0]) {
    case kSimInitializationType: {
        SimInitializationData record;
        record.decodeFrom(bytes);
        simulation_ = Simulation{record.simulationName, record.objectCount, record.duration};
        // A new run's objects replace the last one's.
        objects_.clear();
        ++simulations_;
        break;
    }
    case kObjectInitializationType: {
        ObjectInitializationData record;
        record.decodeFrom(bytes);
        objects_[record.objectIndex] =
            Object{record.objectName, record.meshName, record.parentIndex, record.updateRate};
        ++objectRecords_;
        break;
    }
    case kCoordinateType: {
        const int32_t time = wire::getInt32LE(bytes + wire::coordinate::kTime);
        if (!firstTimeMs_) firstTimeMs_ = time;
        lastTimeMs_ = time;
        ++coordinates_;
        break;
    }
    default:
        break;
    }
}

void RecordingSummary::print(std::ostream& out) const {
    if (simulation_)
        out << "simulation: \"" << simulation_->name << "\", "
            << plural(simulation_->objectCount, "object", "objects") << ", "
            << seconds(simulation_->durationMs) << "\n";
    else
        out << "simulation: none announced\n";
    if (!objects_.empty()) {
        out << "objects:\n  index  " << std::left << std::setw(20) << "name" << std::setw(26)
            << "parent" << std::setw(30) << "mesh"
            << "rate\n";
        for (const auto& [index, object] : objects_) {
            auto parent = objects_.find(object.parent);
            std::string parentText =
                object.parent == 255 ? "-"
                : parent == objects_.end()
                    ? std::to_string(object.parent) + " (not announced)"
                    : std::to_string(object.parent) + " (" + parent->second.name + ")";
            out << "  " << std::setw(7) << index << std::setw(20) << object.name << std::setw(26)
                << parentText << std::setw(30) << (object.mesh.empty() ? "-" : object.mesh)
                << object.rate << "/s\n";
        }
        out << std::right;
    }
    if (firstTimeMs_)
        out << "time: " << seconds(*firstTimeMs_) << " to " << seconds(*lastTimeMs_) << "\n";
    else
        out << "time: no coordinate records\n";
    out << "records: " << simulations_ << " simulation, " << objectRecords_ << " object, "
        << coordinates_ << " coordinate (" << simulations_ + objectRecords_ + coordinates_
        << " in all), " << bytes_ << " bytes\n";
}

}  // namespace wenlox::tools
