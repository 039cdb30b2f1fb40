#pragma once
// The receive queue of a connection: received bytes in a ring, each arrival kept as one segment
// so that a reader sees the boundaries the segments arrived with, and the line rules of the
// connection's readers. It knows nothing of where the bytes come from: the transport stores each
// arrival and asks again when a reader needs more.

#include <cstdint>

constexpr uint16_t tcpWindowMax = 4096;
constexpr uint16_t tcpMssMax = 1460;
constexpr int tcpSegmentSlots = 256;  // enough for a full window of the smallest segments

struct TcpSegmentRecord {
    uint16_t start = 0;
    uint16_t length = 0;
};

// How taking a line from the queue ended.
enum class LineStep : uint8_t {
    found,     // a line end was consumed (not stored)
    full,      // the byte limit was stored first; the rest of the line stays queued
    needMore,  // everything queued was taken and the line goes on (or a CR waits for the byte after it)
};

// A segment never wraps around the ring. Unread bytes are held to the receive window; what the
// queue occupies is at most the window and one segment (the read part of the segment in view),
// and the ring has twice that, so that an arrival the window allows always finds room in one
// piece and is never cut short by the ring's end.
class ReceiveQueue {
public:
    // Empty, holding at most `window` unread bytes in arrivals of at most `mss` bytes.
    void reset(uint16_t window, uint16_t mss);

    // Room for the next arrival: contiguous at the ring's tail, within the window, the segment
    // size and the segment slots. 0 when nothing more can be taken now.
    uint16_t arrivalRoom();
    char *arrivalSpace() { return ring_ + ringTail_; }
    // n bytes (at most arrivalRoom()) were stored at arrivalSpace(): one more segment.
    void arrived(uint16_t n);
    // Copies one arrival in as a segment of its own. False, and nothing stored, when it does not
    // fit in arrivalRoom().
    bool append(const char *bytes, uint16_t n);

    uint16_t waiting() const { return bytesAvailable_; }  // received, not yet read
    uint16_t window() const { return window_; }
    uint16_t segmentSize() const { return mss_; }

    // Up to n bytes of the segment in view (the next queued one is brought into view first),
    // consumed or only looked at. 0 when nothing is queued.
    uint16_t read(char *destination, uint16_t n, bool consume);

    // Line mode: copies the line's bytes after the `stored` already in the destination, up to
    // maxLength in all. A line ends at whichever of CR and LF comes first; a CR and the LF right
    // after it are one line end, also when the LF is in a later segment, so a CR that is the last
    // byte queued waits for the next one unless `moreMayCome` is false.
    LineStep takeLine(char *destination, uint16_t maxLength, uint16_t &stored, bool moreMayCome);

private:
    // Drops the segment in view once it is used up and brings the next queued one into view.
    void advanceView();
    void consume(uint16_t n);
    const char *view() const { return ring_ + segments_[segmentHead_].start + readOffset_; }

    TcpSegmentRecord segments_[tcpSegmentSlots];
    uint16_t segmentHead_ = 0, segmentCount_ = 0;
    uint16_t ringTail_ = 0;         // where the next arrival is stored
    uint16_t bytesAvailable_ = 0;
    bool inView_ = false;           // the head segment is in view
    uint16_t readOffset_ = 0;       // within the head segment
    uint16_t bytesLeft_ = 0;        // in the head segment
    uint16_t window_ = tcpWindowMax;
    uint16_t mss_ = tcpMssMax;
    uint16_t ringCapacity_ = 2 * (tcpWindowMax + tcpMssMax);
    char ring_[2 * (tcpWindowMax + tcpMssMax)];
};
