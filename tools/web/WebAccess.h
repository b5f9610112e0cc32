// Who may reach a server bound beyond this computer, and how: an access token,
// and TLS where the build has OpenSSL. The tools' --token-file, --tls-cert and
// --tls-key fill it in.
#ifndef WENLOX_TOOLS_WEB_WEBACCESS_H
#define WENLOX_TOOLS_WEB_WEBACCESS_H

#include <string>

namespace CLI {
class App;
}

namespace wenlox::tools::web {

struct WebAccessOptions {
    std::string tokenFile;  // empty: a token is made at start where one is needed
    std::string tlsCert;    // PEM certificate chain; with tlsKey, serve HTTPS and WSS
    std::string tlsKey;     // PEM private key
};

// True where the build has OpenSSL, so that --tls-cert and --tls-key work.
bool tlsAvailable();

// The options given on the command line of the running tool.
WebAccessOptions& commandLineAccess();

// Adds --token-file, --tls-cert and --tls-key to a tool's command line, once
// however often it is called (the view and the feed each ask for them), filling
// commandLineAccess().
void addWebAccessOptions(CLI::App& app);

}  // namespace wenlox::tools::web

#endif
