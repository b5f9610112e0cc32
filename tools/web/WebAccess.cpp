#include "WebAccess.h"

#include <CLI/CLI.hpp>

namespace wenlox::tools::web {

WebAccessOptions& commandLineAccess() {
    static WebAccessOptions given;
    return given;
}

void addWebAccessOptions(CLI::App& app) {
    if (app.get_option_no_throw("--token-file")) return;
    WebAccessOptions& access = commandLineAccess();
    app.add_option("--token-file", access.tokenFile,
                   "beyond loopback, let in only requests with the access token in FILE (made at "
                   "random and printed with the URL otherwise)")
        ->type_name("FILE");
    const std::string lacking = tlsAvailable() ? "" : " (not in this build: it has no OpenSSL)";
    app.add_option("--tls-cert", access.tlsCert,
                   "serve HTTPS and WSS with this PEM certificate chain" + lacking)
        ->type_name("FILE");
    app.add_option("--tls-key", access.tlsKey, "the PEM private key of --tls-cert" + lacking)
        ->type_name("FILE");
}

}  // namespace wenlox::tools::web
