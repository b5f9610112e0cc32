// The text of every Windows Sockets code that a receive error can carry.
#include <gtest/gtest.h>

#include <string>

#include "net/SimProtocol.h"

namespace {

struct CodeText {
    int32_t code;
    const char* text;
};

class ErrorText : public testing::TestWithParam<CodeText> {};

TEST_P(ErrorText, IsExactlyTheListedText) {
    EXPECT_STREQ(GetParam().text, SimProtocol::errorText(GetParam().code));
}

INSTANTIATE_TEST_SUITE_P(
    Listed, ErrorText,
    testing::Values(
        CodeText{10004, "Interrupted function call"}, CodeText{10013, "Permission denied"},
        CodeText{10014, "Bad address"}, CodeText{10022, "Invalid argument"},
        CodeText{10024, "Too many open files"},
        CodeText{10035, "Resource is temporary unavailable"},
        CodeText{10036, "Operation now in progress"},
        CodeText{10037, "Operation already in progress"},
        CodeText{10038, "socket operation on nonsocket"},
        CodeText{10039, "Destination address required"}, CodeText{10040, "Message too long"},
        CodeText{10041, "Protocol wrong type for socket"},
        CodeText{10043, "Protocol not supported"}, CodeText{10045, "Operation not supported."},
        CodeText{10046, "Protocol family not supported."},
        CodeText{10047, "Address family not supported by protocol family."},
        CodeText{10048, "Address already in use."},
        CodeText{10049, "Cannot assign requested address."}, CodeText{10050, "Network is down."},
        CodeText{10051, "Network is unreachable."},
        CodeText{10052, "Network dropped connection on reset."},
        CodeText{10053, "Software caused connection abort."},
        CodeText{10054, "Connection reset by peer."}, CodeText{10055, "No buffer space available."},
        CodeText{10056, "Socket is already connected."},
        CodeText{10057, "Socket is not connected."},
        CodeText{10058, "Cannot send after socket shutdown."},
        CodeText{10060, "Connection timed out."}, CodeText{10061, "Connection refused."},
        CodeText{10064, "Host is down."}, CodeText{10065, "No route to host."},
        CodeText{10067, "Too many processes."},
        CodeText{10091, "Network subsystem is unavailable."},
        CodeText{10092, "Winsock.dll version out of range."},
        CodeText{10093, "Successful WSAStartup not yet performed."},
        CodeText{10101, "Graceful shutdown in progress."}, CodeText{10107, "System call failure."},
        CodeText{10109, "Class type not found."}, CodeText{11001, "Host not found."},
        CodeText{11002, "Nonauthoritative host not found."},
        CodeText{11003, "This is a nonrecoverable error."},
        CodeText{11004, "Valid name, no data record of requested type."}));

// Neighbours of listed codes, and values far outside the table.
INSTANTIATE_TEST_SUITE_P(
    Unlisted, ErrorText,
    testing::Values(CodeText{10042, "Unknown error"}, CodeText{10059, "Unknown error"},
                    CodeText{10003, "Unknown error"}, CodeText{11000, "Unknown error"},
                    CodeText{11005, "Unknown error"}, CodeText{0, "Unknown error"},
                    CodeText{-1, "Unknown error"}, CodeText{-10054, "Unknown error"},
                    CodeText{INT32_MAX, "Unknown error"}));

}  // namespace
