// wenlox-recv's options for NATS: --publish and its settings, --run and --follow for an
// --input from the servers, --list-runs, and the credentials, all read from files.
#ifndef WENLOX_TOOLS_PUBLISH_PUBLISHCOMMAND_H
#define WENLOX_TOOLS_PUBLISH_PUBLISHCOMMAND_H

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "NatsLink.h"
#include "PublishCommandOptions.h"
#include "Publisher.h"

namespace CLI {
class App;
}

namespace wenlox::tools::publish {

void addPublishOptions(CLI::App& app, PublishCommandOptions& options);

// The client settings for the servers in `urls` (as --publish or --input take them).
NatsSettings natsSettings(const PublishCommandOptions& options, const std::string& option,
                          const std::string& urls);

// The publisher of --publish; null without it. Throws ToolError.
std::unique_ptr<Publisher> startPublisher(const PublishCommandOptions& options, bool announce,
                                          Publisher::Report report);

// --list-runs: prints the runs and returns the exit status (0, or 1 with the error on
// `err`).
int listRunsCommand(const PublishCommandOptions& options, std::ostream& out, std::ostream& err);

}  // namespace wenlox::tools::publish

#endif
