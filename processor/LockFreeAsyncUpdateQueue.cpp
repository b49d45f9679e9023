/*
 * Compiles the queue for WYNAsyncUpdater once, as the header's extern declaration requires.
 */
#include "processor/LockFreeAsyncUpdateQueue.h"

template class BasicLockFreeAsyncUpdateQueue<WYNAsyncUpdater>;
