#include "net/tcp/receive_queue.h"

#include <algorithm>
#include <cstring>

void ReceiveQueue::reset(uint16_t window, uint16_t mss)
{
    segmentHead_ = segmentCount_ = 0;
    ringTail_ = 0;
    bytesAvailable_ = 0;
    inView_ = false;
    readOffset_ = bytesLeft_ = 0;
    window_ = std::clamp<uint16_t>(window, 1, tcpWindowMax);
    mss_ = std::clamp<uint16_t>(mss, 1, tcpMssMax);
    ringCapacity_ = static_cast<uint16_t>(2 * (window_ + mss_));
}

uint16_t ReceiveQueue::arrivalRoom()
{
    if (segmentCount_ >= tcpSegmentSlots || bytesAvailable_ >= window_)
        return 0;
    const uint16_t wanted = std::min<uint16_t>(mss_, static_cast<uint16_t>(window_ - bytesAvailable_));
    uint16_t contiguous;
    if (segmentCount_ == 0) {
        ringTail_ = 0;
        contiguous = ringCapacity_;
    } else {
        uint16_t headStart = segments_[segmentHead_].start;
        if (ringTail_ > headStart) {
            // Wrap when the end of the ring is too short and the start is longer: the ring has
            // twice the room the queue can occupy, so one of the two always holds a whole arrival.
            uint16_t atEnd = ringTail_ < ringCapacity_ ? ringCapacity_ - ringTail_ : 0;
            if (atEnd < wanted && headStart > atEnd)
                ringTail_ = 0;
        }
        contiguous = ringTail_ > headStart ? ringCapacity_ - ringTail_ : headStart - ringTail_;
    }
    return std::min(contiguous, wanted);
}

void ReceiveQueue::arrived(uint16_t n)
{
    if (n == 0)
        return;
    int slot = (segmentHead_ + segmentCount_) % tcpSegmentSlots;
    segments_[slot] = {ringTail_, n};
    ++segmentCount_;
    ringTail_ += n;
    bytesAvailable_ += n;
}

bool ReceiveQueue::append(const char *bytes, uint16_t n)
{
    if (n == 0)
        return true;
    if (n > arrivalRoom())
        return false;
    std::memcpy(arrivalSpace(), bytes, n);
    arrived(n);
    return true;
}

void ReceiveQueue::advanceView()
{
    if (inView_ && bytesLeft_ == 0) {
        segmentHead_ = static_cast<uint16_t>((segmentHead_ + 1) % tcpSegmentSlots);
        --segmentCount_;
        inView_ = false;
    }
    if (!inView_ && segmentCount_ > 0) {
        inView_ = true;
        readOffset_ = 0;
        bytesLeft_ = segments_[segmentHead_].length;
    }
}

void ReceiveQueue::consume(uint16_t n)
{
    readOffset_ += n;
    bytesLeft_ -= n;
    bytesAvailable_ -= n;
    advanceView();
}

uint16_t ReceiveQueue::read(char *destination, uint16_t n, bool consumeBytes)
{
    advanceView();
    if (!inView_)
        return 0;
    uint16_t k = std::min(n, bytesLeft_);
    std::memcpy(destination, view(), k);
    if (consumeBytes)
        consume(k);
    return k;
}

LineStep ReceiveQueue::takeLine(char *destination, uint16_t maxLength, uint16_t &stored, bool moreMayCome)
{
    for (;;) {
        advanceView();
        if (stored >= maxLength)
            return LineStep::full;
        if (!inView_)
            return LineStep::needMore;
        uint16_t inView = std::min<uint16_t>(bytesLeft_, maxLength - stored);
        const char *bytes = view();
        // The first CR or LF: a CR ends every line the servers send, so the LF is looked for only
        // before it.
        const void *cr = std::memchr(bytes, '\r', inView);
        const uint16_t beforeCr = cr ? static_cast<uint16_t>(static_cast<const char *>(cr) - bytes) : inView;
        const void *lf = std::memchr(bytes, '\n', beforeCr);
        const uint16_t at = lf ? static_cast<uint16_t>(static_cast<const char *>(lf) - bytes) : beforeCr;
        std::memcpy(destination + stored, bytes, at);
        stored += at;
        bool ended = at < inView;
        char end = ended ? bytes[at] : 0;
        consume(at);
        if (!ended)
            continue;  // the next segment, or the limit
        if (end == '\n') {
            consume(1);
            return LineStep::found;
        }
        // Whether an LF belongs to this CR is known only from the byte after it.
        if (bytesAvailable_ < 2 && moreMayCome)
            return LineStep::needMore;
        consume(1);
        char next;
        if (bytesAvailable_ > 0 && read(&next, 1, false) == 1 && next == '\n')
            consume(1);
        return LineStep::found;
    }
}
