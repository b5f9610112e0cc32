#include "ConvertCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/common/ToolError.h"
#include "tools/common/VersionOption.h"
#include "tools/formats/MessageFramer.h"
#include "tools/formats/RawReplay.h"
#include "tools/formats/RotationOptions.h"

namespace wenlox::tools {

namespace {

constexpr const char* kDescription =
    "wenlox-convert: converts a recording between the stream's own .rec files and .mcap "
    "files, both ways";

enum class FileKind { rec, mcap, unknown };

FileKind kindByExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mcap") return FileKind::mcap;
    if (extension == ".rec") return FileKind::rec;
    return FileKind::unknown;
}

struct Converted {
    uint64_t messages = 0;
    bool damaged = false;
    std::string problem;
};

Converted recToMcap(const ConvertOptions& options) {
    errno = 0;
    std::ifstream in(options.inputPath, std::ios::binary);
    if (!in) throw ToolError("open recording", options.inputPath, lastFileErrorText());
    formats::McapRecording recording(options.outputPath, options.recording);
    formats::MessageFramer framer;
    std::vector<char> chunk(64 * 1024);
    Converted converted;
    auto onMessage = [&](const unsigned char* message, std::size_t length) {
        recording.message(message, length);
        ++converted.messages;
    };
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (in.gcount() <= 0) break;
        framer.feed(reinterpret_cast<const unsigned char*>(chunk.data()),
                    static_cast<std::size_t>(in.gcount()), onMessage);
    }
    if (in.bad()) throw ToolError("read recording", options.inputPath, lastFileErrorText());
    recording.close();
    if (framer.bytesHeld() > 0) {
        converted.damaged = true;
        converted.problem = std::to_string(framer.bytesHeld()) +
                            (framer.desynchronised() ? " bytes from one that is no record type"
                                                     : " bytes of a message cut short") +
                            " were left out";
    }
    return converted;
}

Converted mcapToRec(const ConvertOptions& options) {
    errno = 0;
    std::ofstream out(options.outputPath, std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError("open recording", options.outputPath, lastFileErrorText());
    formats::RawReplaySummary summary =
        formats::replayRawFile(options.inputPath, [&](std::string_view message) {
            out.write(message.data(), static_cast<std::streamsize>(message.size()));
        });
    out.close();
    if (!out) throw ToolError("write recording", options.outputPath, lastFileErrorText());
    Converted converted;
    converted.messages = summary.messages;
    if (summary.truncated) {
        converted.damaged = true;
        converted.problem = "the file is cut off; every whole chunk was converted";
    }
    return converted;
}

}  // namespace

std::optional<int> parseConvertCommandLine(int argc, char** argv, ConvertOptions& options,
                                           std::ostream& out, std::ostream& err) {
    CLI::App app(kDescription, "wenlox-convert");
    addVersionOption(app);
    app.allow_windows_style_options(false);
    app.add_option("IN", options.inputPath, "the recording to read (.rec or .mcap)")->required();
    app.add_option("OUT", options.outputPath, "the file to write (.mcap or .rec)")->required();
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
        ->check(CLI::PositiveNumber);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int status = app.exit(error, out, err);
        return status == 0 ? 0 : 1;
    }
    options.recording.writer.compression =
        compression == "zstd" ? formats::Compression::zstd : formats::Compression::none;
    FileKind in = kindByExtension(options.inputPath);
    FileKind to = kindByExtension(options.outputPath);
    if (to == FileKind::unknown) {
        err << "wenlox-convert: OUT must end in .mcap or .rec, not " << options.outputPath << '\n';
        return 1;
    }
    if (in == to) {
        err << "wenlox-convert: IN and OUT are of the same kind; one of them must be .mcap and "
               "the other .rec\n";
        return 1;
    }
    return std::nullopt;
}

int runConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err) {
    try {
        const bool toMcap = kindByExtension(options.outputPath) == FileKind::mcap;
        Converted converted = toMcap ? recToMcap(options) : mcapToRec(options);
        out << "converted " << converted.messages << " messages from " << options.inputPath
            << " to " << options.outputPath << '\n';
        if (!converted.damaged) return 0;
        err << "wenlox-convert: " << options.inputPath << ": " << converted.problem << '\n';
        return 2;
    } catch (const ToolError& error) {
        err << "wenlox-convert: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace wenlox::tools
