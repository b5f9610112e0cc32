// The options of publishing and of reading runs back, kept apart from the client so that
// wenlox-recv's option struct has one shape in every build, with libnats or without.
#ifndef WENLOX_TOOLS_PUBLISH_PUBLISHCOMMANDOPTIONS_H
#define WENLOX_TOOLS_PUBLISH_PUBLISHCOMMANDOPTIONS_H

#include <cstdint>
#include <string>

namespace wenlox::tools::publish {

struct PublishCommandOptions {
    std::string publish;  // nats://HOST:PORT[,HOST:PORT...]; empty: no publishing
    std::string site;     // empty: the host name
    int replicas = 1;
    double maxAgeHours = 0;  // 0: no limit
    int64_t maxMegabytes = 0;
    int bufferMegabytes = 256;
    double acknowledgementWaitSeconds = 10;
    std::string credentialsFile;
    std::string tokenFile;
    std::string tlsCaFile;
    std::string run = "latest";  // with --input nats://...
    bool follow = false;
    std::string listRuns;  // nats://HOST:PORT; set: list and exit
};

}  // namespace wenlox::tools::publish

#endif
