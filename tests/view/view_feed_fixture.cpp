// A stream for the browser tests and screenshots: serves the built page and
// feeds it a small scripted run (a moving base, an arm under it with a mesh,
// and an object with a hostile name) at 50 steps per second.
//
//   view_feed_fixture --web DIR [--meshes DIR] [--port N] [--seconds S]
//
// Prints "view: URL" once it listens, streams for S seconds, ends the run and
// keeps serving; it exits as soon as its standard input closes.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "RecordBuilders.h"
#include "tools/view/LiveView.h"

namespace view = wenlox::tools::view;

namespace {

struct Arguments {
    view::ViewOptions options;
    double seconds = 60;
};

Arguments parse(int argc, char** argv) {
    Arguments arguments;
    arguments.options.port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i], value = argv[i + 1];
        if (name == "--web")
            arguments.options.webDir = value;
        else if (name == "--meshes")
            arguments.options.meshDir = value;
        else if (name == "--port")
            arguments.options.port = static_cast<uint16_t>(std::stoi(value));
        else if (name == "--seconds")
            arguments.seconds = std::stod(value);
        else
            throw std::invalid_argument("unknown option " + name);
    }
    return arguments;
}

void announce(view::LiveView& view) {
    view.connectionStarted(1);
    view.record(wenlox::test::simulationRecord("browser demo", 3));
    view.record(wenlox::test::objectRecord(0, "base"));
    view.record(wenlox::test::objectRecord(1, "arm", 0, "wedge.stl"));
    view.record(wenlox::test::objectRecord(2, "<b>\"&'</b>\xFF"));
}

void step(view::LiveView& view, int32_t timeMs) {
    const float t = timeMs / 1000.0f;
    CoordinateData base = wenlox::test::coordinateRecord(timeMs, 0, {t});
    view.record(base);
    CoordinateData arm = wenlox::test::coordinateRecord(timeMs, 1, {1.0f});
    arm.values[2] = 0.5f;
    arm.values[5] = t;  // turns about its own Z
    arm.attributes[0] = 7;
    view.record(arm);
    CoordinateData other = wenlox::test::coordinateRecord(timeMs, 2, {-2.0f});
    other.values[1] = 2.0f * std::sin(t);
    view.record(other);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Arguments arguments = parse(argc, argv);
        view::LiveView view(arguments.options);
        std::cout << "view: " << view.url() << std::endl;
        announce(view);
        // Reading stdin on its own thread: the parent closing it ends the
        // program wherever it is, also under Wine where signals do not reach.
        std::promise<void> closing;
        std::future<void> inputClosed = closing.get_future();
        std::thread watcher([&closing] {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
            closing.set_value();
        });
        watcher.detach();
        const auto start = std::chrono::steady_clock::now();
        for (int32_t timeMs = 0; timeMs <= arguments.seconds * 1000; timeMs += 20) {
            const auto due = start + std::chrono::milliseconds(timeMs);
            if (inputClosed.wait_until(due) == std::future_status::ready) break;
            step(view, timeMs);
        }
        view.connectionEnded();
        inputClosed.wait();
        std::_Exit(0);  // the watcher thread may still block on stdin
    } catch (const std::exception& error) {
        std::cerr << "view_feed_fixture: " << error.what() << "\n";
        return 1;
    }
}
