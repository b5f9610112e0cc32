#include "ConvertCommand.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <vector>

#include "PartialFile.h"
#include "Progress.h"
#include "RecordingSummary.h"
#include "records/Records.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ToolError.h"
#include "tools/common/VersionOption.h"
#include "tools/formats/RotationOptions.h"

namespace wenlox::tools {

namespace {

constexpr const char* kDescription =
    "wenlox-convert: converts a recording between the stream's own .rec files and .mcap "
    "files, both ways, or re-encodes a .mcap file (its compression, its chunk size). OUT is "
    "written as OUT.partial and renamed once it is whole; after an error or Ctrl-C no OUT is "
    "left. --from and --to keep a time range; --summary tells what IN holds.";

struct Converted {
    uint64_t messages = 0;
    ReadEnd end;
};

// Reads IN into the temporary file beside OUT, which becomes OUT only once it is whole.
Converted convert(const ConvertOptions& options, RecordingKind input, const StopRequest& stop,
                  std::ostream& err) {
    PartialFile partial(options.outputPath);
    Converted converted;
    {
        std::unique_ptr<MessageOutput> output =
            recordingKindByName(options.outputPath) == RecordingKind::mcap
                ? mcapOutput(partial.path(), options.recording)
                : recOutput(partial.path());
        TimeRangeCut cut(options.range);
        Progress progress(err, options.progress);
        int32_t reachedMs = 0;
        uint64_t read = 0;
        const TimeRangeCut::Emit write = [&](const unsigned char* message, std::size_t length) {
            output->message(message, length);
            ++converted.messages;
        };
        converted.end = readRecording(
            options.inputPath, input,
            [&](const unsigned char* message, std::size_t length) {
                if (message[0] == kCoordinateType) reachedMs = TimeRange::timeOf(message);
                progress.note(++read, reachedMs);
                if (cut.admits(message, write)) write(message, length);
            },
            stop);
        cut.end(write);
        output->close();
    }
    partial.commit();
    return converted;
}

// What IN holds, on `out`; the same end as a conversion's.
ReadEnd summarise(const ConvertOptions& options, RecordingKind input, const StopRequest& stop,
                  std::ostream& out) {
    RecordingSummary summary;
    TimeRangeCut cut(options.range);
    const TimeRangeCut::Emit note = [&](const unsigned char* message, std::size_t length) {
        summary.message(message, length);
    };
    ReadEnd end = readRecording(
        options.inputPath, input,
        [&](const unsigned char* message, std::size_t length) {
            if (cut.admits(message, note)) note(message, length);
        },
        stop);
    cut.end(note);
    out << options.inputPath << ": ";
    if (input == RecordingKind::rec) {
        out << "a .rec recording (the stream's own bytes)\n";
    } else {
        const McapLayout layout = mcapLayoutOf(options.inputPath);
        std::string compressions;
        for (const std::string& name : layout.compressions)
            compressions += (compressions.empty() ? "" : ", ") + (name.empty() ? "none" : name);
        out << "a .mcap recording: " << layout.chunks << (layout.chunks == 1 ? " chunk" : " chunks")
            << ", compression " << (compressions.empty() ? "-" : compressions) << ", "
            << layout.storedBytes << " bytes stored for " << layout.recordBytes << "\n";
    }
    summary.print(out);
    return end;
}

}  // namespace

std::optional<int> parseConvertCommandLine(int argc, char** argv, ConvertOptions& options,
                                           std::ostream& out, std::ostream& err) {
    CLI::App app(kDescription, "wenlox-convert");
    addVersionOption(app);
    app.allow_windows_style_options(false);
    app.add_option("IN", options.inputPath, "the recording to read (.rec or .mcap)")->required();
    app.add_option("OUT", options.outputPath,
                   "the file to write (.mcap or .rec); none with --summary");
    app.add_flag("--summary", options.summary,
                 "print what IN holds (the simulation, its objects, the time range, the counts, "
                 "a .mcap file's chunks) instead of converting it");
    addTimeRangeOptions(app, options.range);
    formats::addRotationOptions(app, options.recording.messages.rotation);
    app.add_option("--mesh-dir", options.recording.messages.meshDir,
                   "folder of the objects' meshes, embedded in the scene when found there")
        ->type_name("DIR");
    std::string compression = formats::zstdAvailable() ? "zstd" : "none";
    app.add_option("--compression", compression, "compression of the chunks of a .mcap file")
        ->type_name(formats::zstdAvailable() ? "zstd|none" : "none")
        ->check(CLI::IsMember(formats::zstdAvailable() ? std::vector<std::string>{"zstd", "none"}
                                                       : std::vector<std::string>{"none"}));
    app.add_option("--chunk-bytes", options.recording.writer.chunkBytes,
                   "records a chunk of a .mcap file holds before it is written (default 1 MiB)")
        ->type_name("N")
        ->check(CLI::Validator(wholeNumberAtLeast(1), ""));
    if (std::optional<int> status = parseCommandLine(app, argc, argv, out, err)) return status;
    options.recording.writer.compression =
        compression == "zstd" ? formats::Compression::zstd : formats::Compression::none;
    if (options.summary != options.outputPath.empty()) {
        err << (options.summary ? "wenlox-convert: --summary takes no OUT\n"
                                : "wenlox-convert: OUT is required (or --summary)\n");
        return 1;
    }
    if (const std::string problem = timeRangeProblem(options.range); !problem.empty()) {
        err << "wenlox-convert: " << problem << '\n';
        return 1;
    }
    if (options.summary) return std::nullopt;
    if (!recordingKindByName(options.outputPath)) {
        err << "wenlox-convert: OUT must end in .mcap or .rec, not " << options.outputPath << '\n';
        return 1;
    }
    return std::nullopt;
}

int runConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err,
               const StopRequest& stop) {
    try {
        const RecordingFileKind file = recordingFileKindOf(options.inputPath);
        // Nothing is written from a file that is no recording.
        if (!file.unlike.empty()) throw ToolError("read recording", options.inputPath, file.unlike);
        const RecordingKind input = file.kind;
        if (options.summary) {
            const ReadEnd end = summarise(options, input, stop, out);
            if (!end.damaged) return 0;
            err << "wenlox-convert: " << options.inputPath << ": " << end.problem << '\n';
            return 2;
        }
        Converted converted = convert(options, input, stop, err);
        out << "converted " << converted.messages << " messages from " << options.inputPath
            << " to " << options.outputPath << '\n';
        if (!converted.end.damaged) return 0;
        err << "wenlox-convert: " << options.inputPath << ": " << converted.end.problem << '\n';
        return 2;
    } catch (const ConversionInterrupted&) {
        err << "wenlox-convert: interrupted; " << options.outputPath << " was not written\n";
        return kConvertInterrupted;
    } catch (const ToolError& error) {
        err << "wenlox-convert: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace wenlox::tools
