// Plays recordings into the live feed, for the protocol's own client library to judge.
//
//   formats_feed_player [--meshes DIR] [--client-messages N]
//
// Prints "feed: URL" once it listens, then reads commands from standard input, one a line:
//   play FILE   plays the .rec as one connection, record by record as they are decoded,
//               then prints "played N" (N records) once the feed has queued them all for
//               its clients
//   stats       prints "stats clients=C subscriptions=S dropped=D1,D2,... records-dropped=R"
// It exits as soon as its standard input closes.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "records/Records.h"
#include "tools/common/MessageFramer.h"
#include "tools/formats/FoxgloveFeed.h"

namespace {

using wenlox::tools::MessageFramer;
using wenlox::tools::formats::FeedOptions;
using wenlox::tools::formats::FoxgloveFeed;

uint64_t play(FoxgloveFeed& feed, const std::string& path, int connection) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MessageFramer framer;
    uint64_t records = 0;
    feed.connectionStarted(connection);
    framer.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                [&](const unsigned char* message, std::size_t) {
                    RecordStorage storage;
                    if (SimData* record = SimData::deserialize(message, &storage)) {
                        feed.record(*record);
                        ++records;
                    }
                });
    feed.connectionEnded();
    return records;
}

std::string statsLine(const FoxgloveFeed& feed) {
    auto stats = feed.stats();
    std::ostringstream line;
    line << "stats clients=" << stats.clients << " subscriptions=" << stats.subscriptions
         << " dropped=";
    for (std::size_t i = 0; i < stats.droppedMessages.size(); ++i)
        line << (i ? "," : "") << stats.droppedMessages[i];
    line << " records-dropped=" << stats.droppedRecords;
    return line.str();
}

}  // namespace

int main(int argc, char** argv) {
    FeedOptions options;
    options.port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--meshes") {
            options.messages.meshDir = argv[i + 1];
        } else if (name == "--client-messages") {
            options.clientMessages = std::stoul(argv[i + 1]);
        } else {
            std::cerr << "formats_feed_player: unknown option " << name << '\n';
            return 1;
        }
    }
    FoxgloveFeed feed(options);
    std::cout << "feed: " << feed.url() << std::endl;
    int connection = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("play ", 0) == 0) {
            uint64_t records = play(feed, line.substr(5), ++connection);
            feed.stats();  // returns once the records are with the clients
            std::cout << "played " << records << std::endl;
        } else if (line == "stats") {
            std::cout << statsLine(feed) << std::endl;
        } else {
            std::cerr << "formats_feed_player: unknown command " << line << '\n';
        }
    }
    return 0;
}
