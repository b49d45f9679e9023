#pragma once

#include <stdexcept>
#include <utility>

// A value with a valid flag. Reading it while invalid is a programming error in the caller and
// throws; the block road only reads entries it has just made valid.
template <typename T>
class QZVChecked
{
public:
    QZVChecked() = default;
    explicit QZVChecked(T value, bool valid = false) : mValue(std::move(value)), mValid(valid) {}

    void set(T value)
    {
        mValue = std::move(value);
        mValid = true;
    }
    void invalidate() noexcept { mValid = false; }
    bool isValid() const noexcept { return mValid; }

    const T& get() const
    {
        if (!mValid)
            throw std::runtime_error("QZVChecked: value not valid");
        return mValue;
    }
    // The stored value whatever the flag says (for readers that test the flag themselves).
    const T& raw() const noexcept { return mValue; }

private:
    T mValue{};
    bool mValid = false;
};
