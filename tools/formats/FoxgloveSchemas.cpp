#include "FoxgloveSchemas.h"

namespace wenlox::tools::formats {

std::string_view foxgloveSchema(std::string_view name) {
    for (const EmbeddedSchema& schema : foxgloveSchemas())
        if (schema.name == name) return schema.text;
    return {};
}

}  // namespace wenlox::tools::formats
