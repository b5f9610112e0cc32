#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/common/platform/Interrupts.h"

namespace wenlox::tools {

namespace {

volatile std::sig_atomic_t interrupted = 0;

}  // namespace

namespace {

bool isNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// A flag whose value is a number when none is given, as --realtime{1}: it takes another
// only after '='.
bool takesNumberAfterEquals(const CLI::Option& option, const std::string& name) {
    if (option.get_expected_max() != 0) return false;
    try {
        return isNumber(option.get_flag_value(name.substr(2), ""));
    } catch (const CLI::Error&) {
        return false;
    }
}

// "--realtime=2" for each flag of a number after '=' that is followed by a number instead:
// the number is unexpected, or was taken as a positional ("--realtime 2 MODEL"), which
// leaves MODEL unexpected.
std::vector<std::string> numbersMissingTheirEquals(const CLI::App& app, int argc,
                                                   const char* const* argv) {
    std::vector<std::string> written;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string name = argv[i];
        if (name.rfind("--", 0) != 0 || !isNumber(argv[i + 1])) continue;
        const CLI::Option* option = app.get_option_no_throw(name);
        if (option && takesNumberAfterEquals(*option, name))
            written.push_back(name + "=" + argv[i + 1]);
    }
    return written;
}

// The parser writes a range's bounds as the C library prints a double ("0.001000 to
// 86400.000000"); people write 0.001 and 86400.
std::string readableNumbers(const std::string& text) {
    std::string readable;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t dot = text.find('.', at);
        if (dot == std::string::npos) break;
        std::size_t end = dot + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        const bool fraction =
            dot > 0 && std::isdigit(static_cast<unsigned char>(text[dot - 1])) && end > dot + 1;
        std::string kept = text.substr(dot, end - dot);
        if (fraction) {
            kept.erase(kept.find_last_not_of('0') + 1);
            if (kept == ".") kept.clear();
        }
        readable += text.substr(at, dot - at) + kept;
        at = end;
    }
    return readable + text.substr(at);
}

// "Value 0 not in range 1 to 65535" -> "expected 1 to 65535, not 0".
std::string rangeAsPeopleSayIt(const std::string& text) {
    static const std::string kValue = "Value ", kRange = " not in range ", kTo = " to ";
    const std::size_t value = text.find(kValue);
    const std::size_t range = text.find(kRange, value);
    const std::size_t to = text.find(kTo, range == std::string::npos ? 0 : range + kRange.size());
    if (value == std::string::npos || range == std::string::npos || to == std::string::npos)
        return text;
    const std::string given = text.substr(value + kValue.size(), range - value - kValue.size());
    return text.substr(0, value) + "expected " +
           text.substr(range + kRange.size(), to - range - kRange.size()) + " to " +
           text.substr(to + kTo.size()) + ", not " + given;
}

}  // namespace

std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                    std::ostream& out, std::ostream& err) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help, out, err) == 0 ? 0 : 1;
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help, out, err) == 0 ? 0 : 1;
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version, out, err) == 0 ? 0 : 1;
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error, out, err) == 0 ? 0 : 1;
        const std::string& tool = app.get_name();
        err << tool << ": " << rangeAsPeopleSayIt(readableNumbers(error.what())) << "\n";
        if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
            for (const std::string& written : numbersMissingTheirEquals(app, argc, argv))
                err << tool << ": " << written.substr(0, written.find('='))
                    << " takes its value after '=': " << written << "\n";
        }
        err << "Run " << tool << " --help for more information.\n";
        return 1;
    }
    return std::nullopt;
}

std::function<std::string(std::string&)> wholeNumberAtLeast(unsigned long long minimum) {
    return [minimum](std::string& text) -> std::string {
        const bool digits =
            !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        errno = 0;
        const unsigned long long value = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
        if (digits && errno == 0 && value >= minimum) return "";
        return "expected a whole number of at least " + std::to_string(minimum) + ", not " + text;
    };
}

std::function<bool()> stopOnInterrupt() {
    platform::catchInterrupts(&interrupted);
    return [] { return interrupted != 0; };
}

}  // namespace wenlox::tools
