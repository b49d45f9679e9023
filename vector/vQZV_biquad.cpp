/*
 * Runs audio samples through cascades of second-order filter sections that keep their delay words
 * from call to call. setCoefficients fixes how many sections run and with which coefficients; the
 * block methods then hand the samples, coefficients and delays to the kernel, while processSample
 * does the same arithmetic inline. The multi-channel forms first test whether a joint kernel loop
 * suits their cascades and buffers, and report false or fall back to separate runs if not. Blocks
 * of zeros through resting cascades bypass the kernel while the silence shortcut is enabled.
 * Copying and assignment move delays through getDelays, so a cascade can continue from another's
 * state.
 */
#include "vector/vQZV_biquad.h"

#include "vector/QZVSilence.h"

#include <algorithm>
#include <type_traits>

#include "vector/vQZV.h"

namespace vQZV_biquad {

template <typename T>
Biquad<T>::Biquad(unsigned maxSectionsIn)
    : maxSections(maxSectionsIn), coefficients(6 * maxSectionsIn, true), state(2 * maxSectionsIn, true)
{
    // With b0 = 1 and the other b and a terms zero, a section gives y = x. numSections is still 0,
    // so nothing runs until setCoefficients overwrites the sections it brings into use.
    for (unsigned k = 0; k < maxSections; ++k)
    {
        coefficients[6 * k] = T(1);     // b0
        coefficients[6 * k + 3] = T(1); // a0
    }
}

template <typename T>
Biquad<T>::Biquad(const Biquad& o)
    : maxSections(o.maxSections), numSections(o.numSections), coefficients(o.coefficients),
      state(2 * o.maxSections, true)
{
    o.getDelays(state.data());
}

template <typename T>
Biquad<T>& Biquad<T>::operator=(const Biquad& o)
{
    // Without this test, self-assignment would clear the delays below before getDelays reads them.
    if (this == &o)
        return *this;
    try
    {
        if (o.maxSections != maxSections)
        {
            maxSections = o.maxSections;
            state.allocateArray(2 * maxSections);
        }
        // Equal capacity keeps the storage; what o does not overwrite must not survive from before.
        state.clear();
        numSections = o.numSections;
        coefficients = o.coefficients;
    }
    catch (...)
    {
        // Left without storage: an empty cascade, which passes samples through.
        maxSections = 0;
        // A zero section count also stops the later methods from reading the arrays freed here.
        numSections = 0;
        coefficients.freeArray();
        state.freeArray();
        throw;
    }
    o.getDelays(state.data());
    return *this;
}

template <typename T>
void Biquad<T>::clear()
{
    state.clear();
}

// Clearing first leaves zeros in every word that o does not supply. For example, with room for 2
// sections here (4 words) and 3 running in o (6 words), the first 4 words are taken and o's third
// section is dropped.
template <typename T>
void Biquad<T>::copyDelays(const Biquad<T>& o)
{
    this->clear();
    if (o.delayWordsWritten() <= 2 * maxSections)
    {
        o.getDelays(state.data());
        return;
    }
    // o has more delays in use than this cascade holds: take the first sections', which fit.
    if (o.numSections > 0)
        vQZV_vCopy(o.state.data(), state.data(), 2 * maxSections);
}

// The caller's buffer must allow for both cases: a capacity of 4 with 1 section in use writes 2
// words, but with none in use it writes 8 zeros.
template <typename T>
void Biquad<T>::getDelays(T* out) const
{
    if (numSections > 0)
        vQZV_vCopy(state.data(), out, 2 * numSections);
    else
        vQZV_vClr(out, 2 * maxSections);
}

template <typename T>
bool Biquad<T>::atRest() const
{
    return numSections == 0 || qzv::silence::isAllZero(state.data(), 2 * numSections);
}

template <typename T>
void Biquad<T>::process(T* io, unsigned n)
{
    // At rest and fed zeros, the sections would only multiply and add zeros: io stays as it is.
    if (atRest() && qzv::silence::enabled() && qzv::silence::isAllZero(io, n))
        return;
    vQZV_vBiquadProcess(io, n, coefficients.data(), state.data(), numSections);
}

template <typename T>
void Biquad<T>::processPair(Biquad& a, Biquad& b, T* io0, T* io1, unsigned n)
{
    if (a.atRest() && b.atRest() && qzv::silence::enabled() && qzv::silence::isAllZero(io0, n) &&
        qzv::silence::isAllZero(io1, n))
        return;
    if constexpr (std::is_same_v<T, double>)
    {
        // Two channels in one buffer must run one after the other, b filtering what a wrote, so
        // equal pointers go to the separate calls below.
        if (a.numSections == b.numSections && io0 != io1)
        {
            vQZV_vBiquadProcess2(io0, io1, n, a.coefficients.data(), b.coefficients.data(), a.state.data(),
                                 b.state.data(), a.numSections);
            return;
        }
    }
    a.process(io0, n);
    b.process(io1, n);
}

template <typename T>
bool Biquad<T>::processPairGuarded(Biquad& a, Biquad& b, const T* in0, const T* in1, T* out0, T* out1, unsigned n,
                                   unsigned& bad)
{
    bad = 0;
    if constexpr (std::is_same_v<T, double>)
    {
        // This test comes before any output or delay is written, so after false the caller can
        // still process the untouched block another way.
        if (a.numSections != b.numSections || a.numSections == 0 || out0 == out1)
            return false;
        // At rest and fed zeros (a guarded input is zeros whenever the raw one is): the guarded
        // outputs are +0, whatever sign the zeros in had.
        if (a.atRest() && b.atRest() && qzv::silence::enabled() && qzv::silence::isAllZero(in0, n) &&
            qzv::silence::isAllZero(in1, n))
        {
            std::fill(out0, out0 + n, 0.0);
            std::fill(out1, out1 + n, 0.0);
            return true;
        }
        bad = vQZV_vBiquadProcess2Guarded(in0, in1, out0, out1, n, a.coefficients.data(), b.coefficients.data(),
                                          a.state.data(), b.state.data(), a.numSections);
        return true;
    }
    else
    {
        (void)a, (void)b, (void)in0, (void)in1, (void)out0, (void)out1, (void)n;
        return false;
    }
}

template <typename T>
bool Biquad<T>::processQuadGuarded(Biquad* const* f, const T* const* in, T* const* out, unsigned n, unsigned& bad)
{
    bad = 0;
    if constexpr (std::is_same_v<T, double>)
    {
        const unsigned sections = f[0]->numSections;
        if (sections == 0)
            return false;
        for (unsigned c = 1; c < 4; ++c)
            if (f[c]->numSections != sections)
                return false;
        // Compares all six pairs of outputs, since four channels written in one loop need four
        // separate destinations.
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned d = c + 1; d < 4; ++d)
                if (out[c] == out[d])
                    return false;
        // A pair at rest and fed zeros gives +0 and stays at rest (as processPairGuarded): only
        // the other pair, if any, needs the kernel.
        bool resting[2];
        for (unsigned p = 0; p < 2; ++p)
            resting[p] = f[2 * p]->atRest() && f[2 * p + 1]->atRest() && qzv::silence::enabled() &&
                         qzv::silence::isAllZero(in[2 * p], n) && qzv::silence::isAllZero(in[2 * p + 1], n);
        if (resting[0] || resting[1])
        {
            for (unsigned p = 0; p < 2; ++p)
            {
                unsigned pairBad = 0;
                // The result needs no check: equal non-zero section counts and distinct outputs
                // were established above, so the call cannot refuse.
                processPairGuarded(*f[2 * p], *f[2 * p + 1], in[2 * p], in[2 * p + 1], out[2 * p], out[2 * p + 1], n,
                                   pairBad);
                // Moves a pair's two flags to its channels: pairBad = 2 from the second pair
                // becomes 2 << 2 = 8, which is bit 3 for channel 3.
                bad |= pairBad << (2 * p);
            }
            return true;
        }
        const double* coefficients[4];
        double* state[4];
        for (unsigned c = 0; c < 4; ++c)
        {
            coefficients[c] = f[c]->coefficients.data();
            state[c] = f[c]->state.data();
        }
        bad = vQZV_vBiquadProcess4Guarded(in, out, n, coefficients, state, sections);
        return true;
    }
    else
    {
        (void)f, (void)in, (void)out, (void)n;
        return false;
    }
}

template <typename T>
bool Biquad<T>::processChainsGuarded(Biquad* const* c, unsigned length0, unsigned length1, const T* const* in,
                                     T* const* out, unsigned n, unsigned& bad)
{
    bad = 0;
    if constexpr (std::is_same_v<T, double>)
    {
        if (length0 < 1 || length0 > 3 || length1 > 1)
            return false;
        // Two pairs of three slots with two channels each make 12 entries. Slots beyond a chain's
        // length stay null; for pair 1 the single cascade has k = 3, so it fills entries 6 and 7.
        const double* coefficients[12] = {};
        double* state[12] = {};
        const unsigned length[2] = {length0, length1};
        for (unsigned p = 0; p < 2; ++p)
            for (unsigned f = 0; f < length[p]; ++f)
            {
                const unsigned k = 3 * p + f;
                Biquad* a = c[2 * k];
                Biquad* b = c[2 * k + 1];
                // A resting pair is refused whatever its input, because a later cascade's input is
                // not known until the earlier ones have run.
                if (a->numSections != 1 || b->numSections != 1 || (a->atRest() && b->atRest()))
                    return false;
                for (unsigned ch = 0; ch < 2; ++ch)
                {
                    coefficients[2 * k + ch] = c[2 * k + ch]->coefficients.data();
                    state[2 * k + ch] = c[2 * k + ch]->state.data();
                }
            }
        bad = vQZV_vBiquadChainsGuarded(in, out, n, coefficients, state, length0, length1);
        return true;
    }
    else
    {
        (void)c, (void)length0, (void)length1, (void)in, (void)out, (void)n;
        return false;
    }
}

template <typename T>
void Biquad<T>::setCoefficients(unsigned nSections, const double* c)
{
    nSections = std::min(nSections, maxSections);
    if (nSections != numSections)
    {
        // Going from 3 sections to 1 with a capacity of 4 clears words 2 to 7 and keeps words 0
        // and 1, the delays of the section that stays.
        numSections = nSections;
        // Sections that drop out start from silence if they come back.
        for (unsigned w = 2 * nSections; w < 2 * maxSections; ++w)
            state[w] = T(0);
    }
    // Widens five values to the kernel's six by inserting a0. Section 1 is read from c[5] to c[9]
    // and stored in coefficients[6] to [11], so a1 moves from in[3] to section[4].
    for (unsigned k = 0; k < nSections; ++k)
    {
        T* section = coefficients.data() + 6 * k;
        const double* in = c + 5 * k;
        section[0] = static_cast<T>(in[0]); // b0
        section[1] = static_cast<T>(in[1]); // b1
        section[2] = static_cast<T>(in[2]); // b2
        section[3] = T(1);                  // a0
        section[4] = static_cast<T>(in[3]); // a1
        section[5] = static_cast<T>(in[4]); // a2
    }
}

template <typename T>
void Biquad<T>::processSample(T* io)
{
    T x = *io;
    for (unsigned k = 0; k < numSections; ++k)
    {
        const T* c = coefficients.data() + 6 * k;
        T& s0 = state[2 * k];
        T& s1 = state[2 * k + 1];
        const T y = c[0] * x + s0;
        // s0 takes the old s1, so it must be updated before s1 is overwritten. With b0 = 1, a1 =
        // -0.5 and the rest zero, an input of 1 gives y = 1 and leaves s0 = 0.5; a following 0
        // gives y = 0.5 and leaves s0 = 0.25.
        s0 = (c[1] * x + s1) - c[4] * y;
        s1 = c[2] * x - c[5] * y;
        x = y;
    }
    if (numSections > 0)
        *io = x;
}

// The qualified name calls the base version directly; an unqualified call would enter this
// override again without end. The Vectorized overrides below rely on the same rule.
template <typename T>
void Scalar<T>::processSample(T* io)
{
    Biquad<T>::processSample(io);
}

template <typename T>
void Vectorized<T>::clear()
{
    Biquad<T>::clear();
}

template <typename T>
void Vectorized<T>::copyDelays(const Biquad<T>& o)
{
    Biquad<T>::copyDelays(o);
}

template <typename T>
void Vectorized<T>::getDelays(T* out) const
{
    Biquad<T>::getDelays(out);
}

template <typename T>
void Vectorized<T>::process(T* io, unsigned n)
{
    Biquad<T>::process(io, n);
}

template <typename T>
void Vectorized<T>::setCoefficients(unsigned nSections, const double* c)
{
    Biquad<T>::setCoefficients(nSections, c);
}

// The member bodies are visible only here, and the header declares these instantiations extern, so
// another sample type would need its own line in both places to link.
template class Biquad<float>;
template class Biquad<double>;
template class Scalar<float>;
template class Scalar<double>;
template class Vectorized<float>;
template class Vectorized<double>;

} // namespace vQZV_biquad
