#include "RunSinks.h"

namespace wenlox::tools {

void RunSinks::flush() {
    sinks_.flush();
    for (auto& stream : streams_) stream->flush();
}

std::ostream& RunSinks::addStream(std::unique_ptr<std::ostream> stream) {
    streams_.push_back(std::move(stream));
    return *streams_.back();
}

}  // namespace wenlox::tools
