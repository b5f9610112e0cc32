// The transport writes a line to standard output for every listen and accept
// attempt; while this object lives those lines go nowhere, so that the
// benchmark's own output stays readable.
#ifndef WENLOX_BENCH_PLATFORM_QUIETSTDOUT_H
#define WENLOX_BENCH_PLATFORM_QUIETSTDOUT_H

namespace wenlox::bench {

class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int savedDescriptor_;
};

}  // namespace wenlox::bench

#endif
