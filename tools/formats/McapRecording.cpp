#include "McapRecording.h"

#include <cerrno>

#include "records/Records.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools::formats {

namespace {

std::unique_ptr<std::ofstream> openFile(const std::string& path) {
    errno = 0;
    auto file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*file) throw ToolError("open recording", path, lastFileErrorText());
    return file;
}

}  // namespace

McapRecording::McapRecording(const std::string& path, const RecordingOptions& options)
    : name_(path),
      file_(openFile(path)),
      writer_(std::make_unique<McapWriter>(*file_, path, options.writer)),
      run_(options.messages) {
    writeChannels();
}

McapRecording::McapRecording(std::ostream& out, const std::string& name,
                             const RecordingOptions& options)
    : name_(name),
      writer_(std::make_unique<McapWriter>(out, name, options.writer)),
      run_(options.messages) {
    writeChannels();
}

McapRecording::~McapRecording() = default;

void McapRecording::writeChannels() {
    const RotationReading& rotation = run_.rotation();
    writer_->addMetadata("wenlox",
                         {{"version", wenloxVersion()},
                          {"angleUnit", rotation.unit == AngleUnit::degrees ? "deg" : "rad"},
                          {"angleOrder", angleOrderText(rotation.order)}});
    for (const ChannelInfo& info : channels()) {
        uint16_t schemaId = 0;
        if (!info.schemaName.empty())
            schemaId = writer_->addSchema(info.schemaName, info.schemaEncoding, schemaText(info));
        channelIds_[static_cast<std::size_t>(info.topic)] =
            writer_->addChannel(schemaId, info.name, info.messageEncoding);
    }
}

void McapRecording::write(const TopicMessage& message) {
    writer_->writeMessage(channelIds_[static_cast<std::size_t>(message.topic)], message.logTime,
                          message.logTime, message.json);
}

void McapRecording::writeOpenTimeStamp() {
    scratch_.clear();
    run_.flush(scratch_);
    for (const TopicMessage& message : scratch_) write(message);
}

void McapRecording::startRun() {
    writeOpenTimeStamp();
    if (auto deletion = run_.startRun()) write(*deletion);
}

void McapRecording::message(const unsigned char* bytes, std::size_t length) {
    RecordStorage storage;
    SimData* record = SimData::deserialize(bytes, &storage);
    if (record) message(*record, MessageBytes{bytes, length});
}

void McapRecording::message(const SimData& record, const MessageBytes& bytes) {
    writeRecord(record, bytes, nullptr);
}

void McapRecording::message(const SimData& record, const MessageBytes& bytes,
                            std::string_view coordinatesText) {
    writeRecord(record, bytes, &coordinatesText);
}

void McapRecording::writeRecord(const SimData& record, const MessageBytes& bytes,
                                const std::string_view* coordinatesText) {
    scratch_.clear();
    run_.add(record, scratch_, coordinatesText == nullptr);
    const uint64_t time = nanosecondsOf(record.time);
    // What the record closed (the previous time stamp's /tf) goes before its own bytes.
    std::size_t next = 0;
    for (; next < scratch_.size() && scratch_[next].logTime != time; ++next) write(scratch_[next]);
    writer_->writeMessage(channelIds_[static_cast<std::size_t>(Topic::raw)], time, time,
                          std::string_view(reinterpret_cast<const char*>(bytes.data), bytes.size));
    for (; next < scratch_.size(); ++next) write(scratch_[next]);
    if (coordinatesText)
        writer_->writeMessage(channelIds_[static_cast<std::size_t>(Topic::coordinates)], time, time,
                              *coordinatesText);
    ++messages_;
}

void McapRecording::flushIfDue() {
    writeOpenTimeStamp();
    writer_->flushIfDue();
}

void McapRecording::close() {
    writeOpenTimeStamp();
    writer_->close();
    if (file_) {
        file_->close();
        if (!*file_) throw ToolError("close recording", name_, lastFileErrorText());
    }
}

}  // namespace wenlox::tools::formats
