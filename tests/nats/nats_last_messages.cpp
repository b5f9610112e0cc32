// A late subscriber: prints the newest message of each subject of one run in the state
// stream, a line each, "CHANNEL<TAB>BODY", as a dashboard that joins late gets them.
//
//   nats_last_messages nats://HOST:PORT SITE RUN
#include <iostream>

#include "tools/common/ToolError.h"
#include "tools/publish/NatsLink.h"
#include "tools/publish/RunNames.h"

int main(int argc, char** argv) {
    using namespace wenlox::tools;
    if (argc != 4) {
        std::cerr << "usage: nats_last_messages nats://HOST:PORT SITE RUN\n";
        return 1;
    }
    try {
        publish::NatsSettings settings;
        settings.servers = publish::serverUrls("the servers", argv[1]);
        publish::NatsLink link(settings, false);
        const std::string prefix = std::string("wenlox.v1.") + argv[2] + "." + argv[3] + ".";
        // A consumer's filter must lie within one of the stream's subjects.
        for (const publish::NatsMessage& message :
             link.lastPerSubject(publish::kStateStream, "wenlox.v1.>"))
            if (message.subject.compare(0, prefix.size(), prefix) == 0)
                std::cout << message.subject.substr(prefix.size()) << '\t' << message.data << '\n';
        return 0;
    } catch (const ToolError& error) {
        std::cerr << "nats_last_messages: " << error.what() << '\n';
        return 1;
    }
}
