#include "SummaryPrinter.h"

#include <cstdio>

#include "NumberText.h"
#include "records/WireFormat.h"

namespace wenlox::tools {

namespace {

std::string byteText(int byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", byte & 0xff);
    return text;
}

std::string heldText(const ConnectionSummary& summary) {
    return std::to_string(summary.bytesHeld) + (summary.bytesHeld == 1 ? " byte" : " bytes") +
           " held";
}

// Bytes of a message that the end cut off are lost: they are counted, never dropped
// silently.
std::string lostText(const ConnectionSummary& summary) {
    if (summary.bytesHeld <= 0) return std::string();
    return " (" + std::to_string(summary.bytesHeld) +
           (summary.bytesHeld == 1 ? " byte" : " bytes") + " of a cut message at offset " +
           std::to_string(summary.stopOffset) + " lost)";
}

std::string truncatedText(const ConnectionSummary& summary) {
    std::string text = "the stream ended inside a message at offset " +
                       std::to_string(summary.stopOffset) + " (" + heldText(summary);
    int length = wire::messageLength(summary.firstHeldByte);
    if (length > 0) text += " of a " + std::to_string(length) + "-byte message";
    return text + ")";
}

std::string desynchronisedText(const ConnectionSummary& summary) {
    std::string text =
        "the stream lost its framing at offset " + std::to_string(summary.stopOffset);
    if (summary.firstHeldByte >= 0)
        text += ": " + byteText(summary.firstHeldByte) + " is no record type";
    return text + " (" + heldText(summary) + ")";
}

std::string rateText(double recordsPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", recordsPerSecond);
    return text;
}

}  // namespace

std::string streamEndText(const ConnectionSummary& summary) {
    switch (summary.end) {
    case StreamEnd::peerClosed:
        return "the sender closed the connection";
    case StreamEnd::endOfInput:
        return "end of the recording";
    case StreamEnd::truncated:
        return truncatedText(summary);
    case StreamEnd::desynchronised:
        return desynchronisedText(summary);
    case StreamEnd::receiveError: {
        std::string text = summary.errorText;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text + lostText(summary);
    }
    case StreamEnd::interrupted:
        return "interrupted" + lostText(summary);
    case StreamEnd::firstRecordTimeout:
        return "no whole record within " + summary.errorText +
               " (--first-record-timeout), so the receiver closed the connection (" +
               heldText(summary) + ")";
    }
    return "unknown";
}

std::string summaryText(const ConnectionSummary& summary) {
    std::string source = summary.inputFile.empty()
                             ? "connection " + std::to_string(summary.connectionNumber)
                             : summary.inputFile;
    std::string text = source + ": " + streamEndText(summary) + "\n";
    text += "  records: " + std::to_string(summary.simulationRecords) + " simulation, " +
            std::to_string(summary.objectRecords) + " object, " +
            std::to_string(summary.coordinateRecords) + " coordinate (" +
            std::to_string(summary.records()) + " in all), " + std::to_string(summary.bytes) +
            " bytes\n";
    text += "  simulated time: ";
    if (summary.firstTimeMs && summary.lastTimeMs) {
        text +=
            secondsText(*summary.firstTimeMs) + " s to " + secondsText(*summary.lastTimeMs) + " s";
    } else {
        text += "none (no coordinate records)";
    }
    if (summary.wallSeconds) {
        char wall[32];
        std::snprintf(wall, sizeof wall, "%.3f", *summary.wallSeconds);
        text += "; wall time " + std::string(wall) + " s";
        if (std::optional<double> rate = summary.recordsPerSecond()) {
            text += ", " + rateText(*rate) + " records/s";
        }
    }
    return text + "\n";
}

void SummaryPrinter::connectionEnded(const ConnectionSummary& summary) {
    out_ << summaryText(summary) << std::flush;
}

}  // namespace wenlox::tools
