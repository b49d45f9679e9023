#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "platform/Accelerate.h"
#include "vector/QZVKernel.h"

// An owning, fixed-size array whose storage is aligned to what the current vector kernel wants, so
// that kernel operations take their aligned paths on it. No growth, no capacity: it is sized,
// filled, read and copied. Copies allocate; assignment between arrays of equal size does not, so it
// may run on the audio thread.
template <typename T>
class QZVArray
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, unsigned int>
                      || std::is_same_v<T, int> || std::is_same_v<T, char> || std::is_same_v<T, short>,
                  "QZVArray holds float, double, unsigned int, int, char or short");

public:
    QZVArray() noexcept = default;

    QZVArray(unsigned n, bool zeroed)
    {
        if (n == 0)
            return;
        allocate(n);
        if (zeroed)
            std::memset(elements, 0, bytes());
    }

    QZVArray(unsigned n, const T& value)
    {
        if (n == 0)
            return;
        allocate(n);
        fill(value);
    }

    QZVArray(const QZVArray& other)
    {
        if (other.count == 0)
            return;
        allocate(other.count);
        std::memcpy(elements, other.elements, bytes());
    }

    // No move operations: moving copies, as the array has exactly one owner of its storage.
    QZVArray& operator=(const QZVArray& other)
    {
        if (this == &other)
            return *this;
        if (count != other.count)
        {
            freeArray();
            if (other.count == 0)
                return *this;
            allocate(other.count);
        }
        if (count != 0)
            std::memcpy(elements, other.elements, bytes());
        return *this;
    }

    ~QZVArray() { std::free(elements); }

    // Frees the storage and allocates n elements, contents unspecified. Returns true when n is 0
    // (the array is then empty), false once storage for n elements is in place.
    bool allocateArray(unsigned n)
    {
        freeArray();
        if (n == 0)
            return true;
        allocate(n);
        return false;
    }

    void freeArray() noexcept
    {
        count = 0;
        std::free(elements);
        elements = nullptr;
    }

    void clear() noexcept
    {
        if (count != 0)
            std::memset(elements, 0, bytes());
    }

    void fill(T value) noexcept
    {
        if (count == 0)
            return;
        if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
            vQZV_currentSIMD->vFill(elements, value, count);
        else if constexpr (std::is_same_v<T, int>)
            qzv::accel::vfilli(&value, elements, 1, count);
        else if constexpr (std::is_same_v<T, char>)
            std::memset(elements, static_cast<unsigned char>(value), count);
        else
            for (unsigned i = 0; i < count; ++i)
                elements[i] = value;
    }

    T& operator[](unsigned long i) noexcept { return elements[i]; }
    const T& operator[](unsigned long i) const noexcept { return elements[i]; }

    T& at(unsigned long i)
    {
        check(i);
        return elements[i];
    }
    const T& at(unsigned long i) const
    {
        check(i);
        return elements[i];
    }

    T* data() noexcept { return elements; }
    const T* data() const noexcept { return elements; }
    operator T*() & noexcept { return elements; }
    operator const T*() const& noexcept { return elements; }

    uint32_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    const T* begin() const noexcept { return elements; }
    const T* end() const noexcept { return elements + count; }

    T front() const noexcept { return elements[0]; }
    T back() const noexcept { return elements[count - 1]; }

private:
    size_t bytes() const noexcept { return size_t(count) * sizeof(T); }

    void check(unsigned long i) const
    {
        if (i >= count)
            throw std::out_of_range("QZVArray::at() : index is out of range");
    }

    // Aligned to the kernel installed now; an array keeps its alignment if the kernel changes.
    void allocate(unsigned n)
    {
        const size_t alignment = vQZV_requireSIMD().getAlignment();
        void* p = nullptr;
        if (posix_memalign(&p, alignment, size_t(n) * sizeof(T)) != 0)
            throw std::bad_alloc();
        elements = static_cast<T*>(p);
        count = n;
    }

    uint32_t count = 0;
    T* elements = nullptr;
};
