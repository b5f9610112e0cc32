// The viewer's end of the block's connection, with the faults a real viewer
// shows: it may read everything, go away, reset the connection, or stall and
// read again. It cuts the stream into records with a framing of its own (so
// that the transport's receive path is not what checks the transport) and
// hands each record to a check. Bounded: every wait has a time limit.
#ifndef WENLOX_TESTS_ROBUSTNESS_VIEWERSTANDIN_H
#define WENLOX_TESTS_ROBUSTNESS_VIEWERSTANDIN_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/platform/Sockets.h"
#include "records/Records.h"

class ViewerStandIn {
public:
    enum class Fault {
        none,      // reads to the end of the stream
        goesAway,  // closes its socket after `afterRecords`, unread data and all
        resets,    // resets the connection after `afterRecords`
        stalls,    // stops reading for `stallMs` after `afterRecords`, then reads on
    };
    struct Behaviour {
        Fault fault = Fault::none;
        int64_t afterRecords = 0;
        int stallMs = 0;
    };
    // Called on the stand-in's thread for every record, in stream order.
    typedef std::function<void(const SimData& record)> RecordCheck;

    ViewerStandIn(Behaviour behaviour, RecordCheck check);
    // Stops waiting for a client that has not come.
    ~ViewerStandIn();
    ViewerStandIn(const ViewerStandIn&) = delete;
    ViewerStandIn& operator=(const ViewerStandIn&) = delete;

    int port() const { return listeningPort; }

    // Waits until the connection is over: the block closed it, or the fault ended
    // it. false on timeout.
    bool waitUntilDone(std::chrono::milliseconds limit);

    int64_t records() const { return recordCount; }
    int64_t bytes() const { return byteCount; }
    // What went wrong on the stand-in's side (a socket error, bytes that are no
    // record); empty when nothing did.
    std::string problem() const;

private:
    void serve();
    bool acceptClient();
    void readStream();
    bool takeMessages();
    void applyFault();
    void finish(const std::string& problemText);

    Behaviour behaviour;
    RecordCheck check;
    SOCKET listener = INVALID_SOCKET;
    SOCKET connection = INVALID_SOCKET;
    int listeningPort = 0;
    std::vector<unsigned char> pending;
    std::atomic<int64_t> recordCount{0};
    std::atomic<int64_t> byteCount{0};
    bool faultApplied = false;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::string problemText;
    std::thread worker;
};

#endif
