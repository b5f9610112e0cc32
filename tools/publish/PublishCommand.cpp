#include "PublishCommand.h"

#include <CLI/CLI.hpp>

#include "NatsInput.h"
#include "RunNames.h"
#include "platform/HostName.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools::publish {

void addPublishOptions(CLI::App& app, PublishCommandOptions& options) {
    const std::string group = "NATS (publishing into and reading from a JetStream cluster)";
    CLI::Option* publishOption =
        app.add_option("--publish", options.publish,
                       "publish every run into the NATS servers of one cluster")
            ->type_name("nats://HOST:PORT[,HOST:PORT...]")
            ->group(group);
    app.add_option("--site", options.site,
                   "the site that names this receiver's runs (default: the host name), "
                   "reduced to letters, digits, _ and -")
        ->type_name("NAME")
        ->group(group);
    app.add_option("--publish-replicas", options.replicas,
                   "copies the servers keep of streams they create (3 on a three-node cluster)")
        ->type_name("N")
        ->check(CLI::Range(1, 5))
        ->group(group);
    app.add_option("--publish-max-age", options.maxAgeHours,
                   "streams created here drop runs older than this (0: keep them)")
        ->type_name("HOURS")
        ->check(CLI::Range(0.0, 1e6))
        ->group(group);
    app.add_option("--publish-max-bytes", options.maxMegabytes,
                   "streams created here drop their oldest runs past this size (0: no limit)")
        ->type_name("MB")
        ->check(CLI::Range(int64_t{0}, int64_t{1} << 40))
        ->group(group);
    app.add_option("--publish-buffer", options.bufferMegabytes,
                   "records held while no server takes them; past it the oldest of a run are "
                   "let go and counted")
        ->type_name("MB")
        ->check(CLI::Range(1, 65536))
        ->group(group);
    app.add_option("--publish-wait", options.acknowledgementWaitSeconds,
                   "at the end, how long to wait for the servers to take what is held")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 3600.0))
        ->group(group);
    app.add_option("--nats-creds", options.credentialsFile, "a NATS credentials file")
        ->type_name("FILE")
        ->group(group);
    app.add_option("--nats-token-file", options.tokenFile, "a file that holds the servers' token")
        ->type_name("FILE")
        ->group(group);
    app.add_option("--nats-tls-ca", options.tlsCaFile,
                   "connect over TLS, trusting servers whose certificates FILE's authority signed")
        ->type_name("FILE")
        ->group(group);
    app.add_option("--run", options.run,
                   "with --input nats://HOST:PORT: the run to replay, or latest")
        ->type_name("RUN|latest")
        ->group(group);
    app.add_flag("--follow", options.follow,
                 "with --input nats://HOST:PORT: go on live until the run ends")
        ->group(group);
    app.add_option("--list-runs", options.listRuns,
                   "list the runs the servers hold (site, run, simulation, start, records, "
                   "live or ended) and exit")
        ->type_name("nats://HOST:PORT")
        ->group(group)
        ->excludes(publishOption);
}

NatsSettings natsSettings(const PublishCommandOptions& options, const std::string& option,
                          const std::string& urls) {
    NatsSettings settings;
    settings.servers = serverUrls(option, urls);
    settings.credentialsFile = options.credentialsFile;
    settings.tokenFile = options.tokenFile;
    settings.tlsCaFile = options.tlsCaFile;
    settings.replicas = options.replicas;
    settings.maxAgeSeconds = static_cast<int64_t>(options.maxAgeHours * 3600.0);
    settings.maxBytes = options.maxMegabytes > 0 ? options.maxMegabytes * 1024 * 1024 : -1;
    return settings;
}

std::unique_ptr<Publisher> startPublisher(const PublishCommandOptions& options, bool announce,
                                          Publisher::Report report) {
    if (options.publish.empty()) return nullptr;
    PublishSettings settings;
    settings.nats = natsSettings(options, "--publish", options.publish);
    settings.site = subjectToken(options.site.empty() ? platform::hostName() : options.site);
    settings.bufferBytes = static_cast<int64_t>(options.bufferMegabytes) * 1024 * 1024;
    settings.acknowledgementWaitMs = static_cast<int>(options.acknowledgementWaitSeconds * 1000.0);
    settings.announce = announce;
    if (announce)
        report("publishing to " + serversText(settings.nats.servers) + " as site " + settings.site +
               "\n");
    return std::make_unique<Publisher>(settings, std::move(report));
}

int listRunsCommand(const PublishCommandOptions& options, std::ostream& out, std::ostream& err) {
    try {
        NatsLink link(natsSettings(options, "--list-runs", options.listRuns), false);
        printRuns(listRuns(link), out);
        return 0;
    } catch (const ToolError& error) {
        err << "wenlox-recv: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace wenlox::tools::publish
