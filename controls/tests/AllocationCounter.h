#pragma once

// Counts the program's allocations (operator new) while an instance lives: steady-state paints
// must make none of their own.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    long count() const;
};
