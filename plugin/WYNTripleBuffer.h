#pragma once

#include "processor/QZVDataMover.h"

// Hands whole records from one writer thread to one reader thread without locks: the reader gets
// the newest complete record, or keeps its last one when nothing new was published. The protocol
// is the editor's data mover, whose transit mark travels in the same atomic word as the slot it
// describes, so a read can never go back to an older record.
template <typename T>
class WYNTripleBuffer
{
public:
    WYNTripleBuffer() = default;
    WYNTripleBuffer(const WYNTripleBuffer&) = delete;
    WYNTripleBuffer& operator=(const WYNTripleBuffer&) = delete;

    // Writer.
    void publish(const T& record)
    {
        *mMover.writeSlot() = record;
        mMover.send();
    }

    // Reader: the newest record, or null before the first publication.
    const T* read() noexcept { return mMover.take(); }
    // Any thread: a record was published that the reader has not read yet.
    bool hasNewRecord() const noexcept { return mMover.hasNewValue(); }

private:
    QZVDataMover<T> mMover;
};
