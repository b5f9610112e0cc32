#include "BlockRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "host/engine/CommandWindow.h"
#include "net/platform/Sockets.h"
#include "tests/support/WenloxModule.h"
#include "tools/sim/WenloxBlock.h"

namespace robustness {

using namespace wenlox::host;
using namespace wenlox::tools::sim;

using wenlox::test::wenloxModule;

Model streamingModel(int blocks, double period, double stopTime, const std::string& host,
                     int port) {
    Model model;
    model.stopTime = stopTime;
    for (int k = 0; k < blocks; ++k) {
        Block block = defaultWenloxBlock("object" + std::to_string(k));
        wenloxParameter(block, "SamplePeriod") = Parameter::of(ArrayValue::number(period));
        wenloxParameter(block, "HostAddress") = Parameter::of(ArrayValue::string(host));
        wenloxParameter(block, "Port") = Parameter::of(ArrayValue::number(port));
        block.inputs.clear();
        block.inputs.push_back(Source::constant(k));
        for (int i = 1; i < 9; ++i) block.inputs.push_back(Source::constant(i));
        model.blocks.push_back(block);
    }
    return model;
}

BlockRunOutcome runBlocks(const Model& model, bool captureStandardOutput) {
    BlockRunOutcome outcome;
    MexModule& module = wenloxModule();
    CommandWindowCapture window;
    if (captureStandardOutput) ::testing::internal::CaptureStdout();
    const auto started = std::chrono::steady_clock::now();
    outcome.result = runModel(module, model);
    outcome.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (captureStandardOutput) outcome.standardOutput = ::testing::internal::GetCapturedStdout();
    outcome.commandWindow = window.text();
    return outcome;
}

int64_t occurrences(const std::string& text, const std::string& line) {
    int64_t found = 0;
    for (size_t at = text.find(line); at != std::string::npos;
         at = text.find(line, at + line.size()))
        ++found;
    return found;
}

int64_t recordsOfRun(int blocks, int64_t hitsPerBlock) {
    return 1 + blocks + blocks * hitsPerBlock;
}

int refusedPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    SOCKET probe = winsock::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    winsock::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    winsock::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(probe);
    WSACleanup();
    return ntohs(address.sin_port);
}

}  // namespace robustness
