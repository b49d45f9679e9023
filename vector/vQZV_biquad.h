#pragma once

#include "vector/QZVArray.h"

// Cascades of second-order IIR sections in transposed direct form II, for float or double samples.
// The state survives coefficient changes, so a filter can be retuned while it runs without the
// click of a state reset; the state can be read out and copied between cascades, so a caller can
// crossfade from one cascade to a retuned copy of it.
//
// Layout, shared with the kernel's vBiquadProcess: section k's coefficients are
// coefficients[6k .. 6k+5] = b0, b1, b2, a0 (always 1, never read), a1, a2; its two delay words are
// state[2k] and state[2k+1]. Only the first numSections sections run; the delay words of the
// sections beyond them are zero.
//
// Processing, retuning, clearing and copying delays allocate nothing, lock nothing and throw
// nothing; construction and assignment to a cascade of another capacity allocate.
namespace vQZV_biquad {

template <typename T>
class Biquad
{
public:
    Biquad() = default;
    // Capacity for maxSections sections, none in use: every section is a pass-through.
    explicit Biquad(unsigned maxSections);
    Biquad(const Biquad& o);
    // Takes o's capacity, sections, coefficients and delays. The delays of the sections o does not
    // use are cleared, whatever this cascade held before. Allocates only when the capacities differ;
    // if that allocation fails, this cascade is left empty and std::bad_alloc passes on.
    Biquad& operator=(const Biquad& o);

    virtual ~Biquad() = default;

    // Zeroes every delay word; coefficients and sections stay.
    virtual void clear();
    // Takes o's delays (as o.getDelays gives them) and clears the rest. When o has more delay words
    // than this cascade holds, only those that fit are taken.
    virtual void copyDelays(const Biquad<T>& o);
    // Writes the 2 * numSections delay words in use, or 2 * maxSections zeros with no section in use.
    virtual void getDelays(T* out) const;
    // Filters n samples in place through the sections in use; with none, io is left as it is.
    virtual void process(T* io, unsigned n);
    // Uses nSections sections, read from c as five doubles each: b0, b1, b2, a1, a2 (already
    // normalised to a0 = 1). The delays of sections that drop out are cleared; those of sections
    // that stay are kept. A count above the capacity uses the capacity: the extra sections have no
    // storage to run in.
    virtual void setCoefficients(unsigned nSections, const double* c);
    // Filters the one sample at io in place.
    virtual void processSample(T* io);
    // Filters two channels in place, a's cascade on io0 and b's on io1, with each cascade's own
    // bits; doubles of equal section counts run together through the kernel's two-channel form.
    static void processPair(Biquad& a, Biquad& b, T* io0, T* io1, unsigned n);
    // processPair from in0/in1 to out0/out1 (distinct outputs; each may be an input) between the
    // output guard on its input and on its output (vQZV_vBiquadProcess2Guarded), in one pass: the
    // bits of guarding the inputs, processPair and guarding the outputs. Only doubles of equal
    // section counts (at least one) take it: returns false, having done nothing, for any other
    // pair. bad: bit c set when channel c's output was not finite before its guard.
    static bool processPairGuarded(Biquad& a, Biquad& b, const T* in0, const T* in1, T* out0, T* out1, unsigned n,
                                   unsigned& bad);
    // Four cascades as two guarded pairs (f[0], f[1]) and (f[2], f[3]) in one loop
    // (vQZV_vBiquadProcess4Guarded): each channel with processPairGuarded's bits. Outputs distinct;
    // an output may be an input of its own pair, not of the other pair. Only doubles of one section count (at least one) take
    // it: returns false, having done nothing, otherwise. bad: bit c for channel c.
    static bool processQuadGuarded(Biquad* const* f, const T* const* in, T* const* out, unsigned n, unsigned& bad);
    // Two pairs through chains of one-section cascades in series in one loop
    // (vQZV_vBiquadChainsGuarded): cascade f of pair p is slot k = 3 p + f, its channels c[2 k] and
    // c[2 k + 1]; pair 0 has length0 (1 to 3) cascades, pair 1 length1 (0 or 1). Each cascade gets
    // the bits processPairGuarded gives it on the previous cascade's guarded output. Only doubles
    // of one section each, none of whose pairs rests (both delays zero) where processPairGuarded's
    // shortcut for zeros could differ: returns false, having done nothing, otherwise. out and bad as
    // the kernel has them.
    static bool processChainsGuarded(Biquad* const* c, unsigned length0, unsigned length1, const T* const* in,
                                     T* const* out, unsigned n, unsigned& bad);

    // Every delay word in use is zero (of either sign): zeros in give zeros out and leave it so,
    // which process uses to leave such a block alone (see QZVSilence.h).
    bool atRest() const;

    unsigned getDelayLength() const { return 2 * numSections; }
    unsigned getMaxDelayLength() const { return 2 * maxSections; }
    // Its coefficients and delays, read by every block (for prefetching; see dsp/QZVHotState.h).
    const QZVArray<T>& coefficientWords() const { return coefficients; }
    const QZVArray<T>& delayWords() const { return state; }

protected:
    unsigned maxSections = 0;
    unsigned numSections = 0;
    QZVArray<T> coefficients;
    QZVArray<T> state;

private:
    // The number of delay words getDelays writes.
    unsigned delayWordsWritten() const { return numSections > 0 ? 2 * numSections : 2 * maxSections; }
};

// Filters one sample at a time; the building blocks run it while a filter sweeps, retuning it for
// every sample.
template <typename T>
class Scalar : public Biquad<T>
{
public:
    using Biquad<T>::Biquad;

    void processSample(T* io) override;
};

// Filters block by block through the kernel; takes over a scalar cascade's state with copyDelays
// when a sweep ends.
template <typename T>
class Vectorized : public Biquad<T>
{
public:
    using Biquad<T>::Biquad;
    Vectorized() = default;
    Vectorized(const Vectorized& o) = default;
    Vectorized& operator=(const Vectorized& o) = default;
    ~Vectorized() override = default;

    void clear() override;
    void copyDelays(const Biquad<T>& o) override;
    void getDelays(T* out) const override;
    void process(T* io, unsigned n) override;
    void setCoefficients(unsigned nSections, const double* c) override;
};

extern template class Biquad<float>;
extern template class Biquad<double>;
extern template class Scalar<float>;
extern template class Scalar<double>;
extern template class Vectorized<float>;
extern template class Vectorized<double>;

} // namespace vQZV_biquad
