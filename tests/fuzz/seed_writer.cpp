// Writes the encoder-made seeds of the harnesses' corpora:
//   fuzz_seed_writer CORPUS_ROOT
// Each harness gets a folder CORPUS_ROOT/<harness>; existing files are kept.
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "SeedStreams.h"

namespace {

namespace fs = std::filesystem;
using seeds::Bytes;

void writeSeed(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / ("seed-" + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeDecodeSeeds(const fs::path& folder) {
    writeSeed(folder, "simulation", seeds::simulationMessage("demo", 10000, 3));
    writeSeed(folder, "simulation-full-name",
              seeds::simulationMessage("a-simulation-name-of-39-characters-----", -1, 255));
    writeSeed(folder, "object", seeds::objectMessage(7, 255, "meshes/arm.obj", "arm"));
    writeSeed(
        folder, "object-full-names",
        seeds::objectMessage(1, 0, std::string(79, 'm').c_str(), std::string(19, 'o').c_str()));
    writeSeed(folder, "coordinate", seeds::coordinateMessage(2, 500, 1.0f));
    Bytes nanCoordinate = seeds::coordinateMessage(0, INT32_MIN, 0.0f);
    const uint8_t signallingNan[4] = {0x7f, 0x80, 0x00, 0x01};
    memcpy(&nanCoordinate[wire::coordinate::kValuesZeroToTwo], signallingNan, 4);
    writeSeed(folder, "coordinate-nan", nanCoordinate);
    writeSeed(folder, "no-type", Bytes{4, 1, 2, 3});
}

// The receive harness reads a control prefix (see receive_fuzz.cpp): buffer
// choice and end (bit 2: reset), count of chunk sizes, the chunk sizes, then
// the stream.
Bytes withChunking(uint8_t bufferChoice, const Bytes& chunkSizes, const Bytes& stream) {
    Bytes input{bufferChoice, static_cast<uint8_t>(chunkSizes.size())};
    input.insert(input.end(), chunkSizes.begin(), chunkSizes.end());
    input.insert(input.end(), stream.begin(), stream.end());
    return input;
}

void writeReceiveSeeds(const fs::path& folder) {
    const Bytes run = seeds::runStream(3, 4);
    writeSeed(folder, "run-whole", withChunking(0, {}, run));
    writeSeed(folder, "run-byte-by-byte", withChunking(0, {0}, run));
    writeSeed(folder, "run-odd-chunks", withChunking(0, {9, 60, 151, 38}, run));
    writeSeed(folder, "run-small-buffer", withChunking(1, {155, 3}, run));
    Bytes garbageAfterStart = seeds::runStream(1, 1);
    seeds::append(garbageAfterStart, Bytes{0, 9, 200, 3, 3});
    writeSeed(folder, "valid-start-then-garbage", withChunking(0, {40}, garbageAfterStart));
    Bytes cut = seeds::runStream(2, 1);
    cut.resize(cut.size() - 7);
    writeSeed(folder, "cut-message", withChunking(2, {0, 99}, cut));
    writeSeed(folder, "run-then-reset", withChunking(4 | 3, {200}, run));
    writeSeed(folder, "cut-message-then-reset", withChunking(4 | 1, {30}, cut));
}

// Names that a format must escape or quote, and floats that JSON cannot hold.
Bytes hostileStream() {
    Bytes stream = seeds::simulationMessage("say \"hi\", \\ then\ttab", 0, 2);
    Bytes object = seeds::objectMessage(0, 255, "a,b\"c", "\x01\x7f\xc3\xff,\"");
    // A name without its terminator runs to the end of its field.
    memset(&object[wire::object_initialization::kObjectName], 'x',
           wire::object_initialization::kObjectNameWidth);
    seeds::append(stream, object);
    Bytes coordinate = seeds::coordinateMessage(0, -1, 0.1f);
    const uint8_t nan[4] = {0x7f, 0xc0, 0x00, 0x00};
    const uint8_t negativeInfinity[4] = {0xff, 0x80, 0x00, 0x00};
    memcpy(&coordinate[wire::coordinate::kValuesZeroToTwo], nan, 4);
    memcpy(&coordinate[wire::coordinate::kValuesThreeToFive], negativeInfinity, 4);
    seeds::append(stream, coordinate);
    seeds::append(stream, seeds::coordinateMessage(1, 100, 2.5f));
    return stream;
}

void writeFormatSeeds(const fs::path& folder) {
    Bytes whole{255};
    seeds::append(whole, seeds::runStream(3, 3));
    writeSeed(folder, "run", whole);
    Bytes byteByByte{0};
    seeds::append(byteByByte, seeds::runStream(2, 2));
    writeSeed(folder, "run-byte-by-byte", byteByByte);
    Bytes hostile{39};
    seeds::append(hostile, hostileStream());
    writeSeed(folder, "hostile-names-and-floats", hostile);
    Bytes garbage{200};
    seeds::append(garbage, seeds::runStream(1, 1));
    seeds::append(garbage, Bytes{7, 1, 2, 3});
    writeSeed(folder, "valid-start-then-garbage", garbage);
}

// The view feed harness reads [chunk size - 1] [reads per batch] first. The
// floods re-announce what they describe, record after record.
Bytes withFeedPrefix(uint8_t chunkLess1, uint8_t readsPerBatch, const Bytes& stream) {
    Bytes input{chunkLess1, readsPerBatch};
    input.insert(input.end(), stream.begin(), stream.end());
    return input;
}

void writeViewFeedSeeds(const fs::path& folder) {
    writeSeed(folder, "run", withFeedPrefix(255, 8, seeds::runStream(3, 5)));
    Bytes objectFlood = seeds::simulationMessage("flood", 5000, 255);
    for (int i = 0; i < 300; ++i) {
        const std::string name = "o" + std::to_string(i);
        seeds::append(objectFlood, seeds::objectMessage(static_cast<uint8_t>(i % 7), 255,
                                                        "mesh.stl", name.c_str()));
    }
    writeSeed(folder, "object-flood", withFeedPrefix(255, 0, objectFlood));
    Bytes simulationFlood;
    for (int i = 0; i < 300; ++i)
        seeds::append(simulationFlood, seeds::simulationMessage("flood", 5000, 0));
    writeSeed(folder, "simulation-flood", withFeedPrefix(155, 0, simulationFlood));
    // A simulation, an object and a coordinate again and again: a run each,
    // with a reset and an init for a browser that reads nothing.
    Bytes runFlood;
    for (int i = 0; i < 100; ++i) {
        seeds::append(runFlood, seeds::simulationMessage("run", 5000, 1));
        seeds::append(runFlood, seeds::objectMessage(0, 255, "", "o"));
        seeds::append(runFlood, seeds::coordinateMessage(0, i, 1.0f));
    }
    writeSeed(folder, "run-flood", withFeedPrefix(255, 0, runFlood));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_seed_writer CORPUS_ROOT\n";
        return 1;
    }
    const fs::path root = argv[1];
    writeDecodeSeeds(root / "decode_fuzz");
    writeReceiveSeeds(root / "receive_fuzz");
    writeFormatSeeds(root / "format_fuzz");
    writeViewFeedSeeds(root / "view_feed_fuzz");
    return 0;
}
