// The one writer of a record as JSON, for our own shapes: the jsonl lines and the
// /wenlox/* channels carry this text for the same record.
//
// The fields come in declared order. Texts are given byte for byte, every byte as the
// character of the same number, and the output is ASCII only: anything outside printable
// ASCII is written as a \u escape. A float is written as its shortest round-trip text, in
// the layout the JSON library gives doubles (0.1f as 0.1, 1.0f as 1.0, 1e-05, 1e+16). JSON
// has no NaN or infinity:
// they are written as the strings "NaN", "Infinity" and "-Infinity" (as Protocol Buffers' JSON
// mapping writes them), which every JSON reader accepts and which tell the three apart.
//
// The text is appended straight to a string, without a document tree: at a million
// records a second the tree cost more than everything else a record does.
#ifndef WENLOX_TOOLS_COMMON_RECORDJSON_H
#define WENLOX_TOOLS_COMMON_RECORDJSON_H

#include <cstdint>
#include <string>
#include <string_view>

#include "records/Records.h"

namespace wenlox::tools {

// The record's JSON object; false (and nothing appended) for a record of no known type.
// `firstMember`, when given, is written as the object's first member, as is ("\"key\":1").
bool appendRecordJson(std::string& out, const SimData& record,
                      std::string_view firstMember = std::string_view());

// A float as above: a number, or one of the three strings.
void appendFloatJson(std::string& out, float value);
// Bytes as a quoted JSON string, each byte as the character of the same number.
void appendBytesJson(std::string& out, std::string_view bytes);
void appendIntegerJson(std::string& out, int64_t value);

}  // namespace wenlox::tools

#endif
