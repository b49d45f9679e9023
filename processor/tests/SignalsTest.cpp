// The signal/slot library: call order, argument forwarding, either side dying first, and slots
// that connect or remove connections while the signal is being emitted.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "processor/WYNSignals.h"

namespace {

using Log = std::vector<std::string>;

struct Receiver : WYNSignals::Trackable
{
    Receiver(std::string n, Log& l) : name(std::move(n)), log(l) {}

    // The hook belongs to the test, so it may destroy this receiver.
    void onEvent()
    {
        log.push_back(name);
        if (auto* h = during)
            (*h)();
    }
    void onValues(int i, float f) { log.push_back(name + ":" + std::to_string(i) + "," + std::to_string(f)); }
    void onText(const std::string& s) { log.push_back(name + ":" + s); }
    void onFlag(bool b) { log.push_back(name + (b ? ":on" : ":off")); }
    void onIndexAndFlag(unsigned i, bool b) { log.push_back(name + ":" + std::to_string(i) + (b ? ":on" : ":off")); }

    std::string name;
    Log& log;
    std::function<void()>* during = nullptr; // runs inside the slot, after logging
};

TEST(Signals, SlotsRunInConnectionOrderWithTheEmittedArguments)
{
    Log log;
    Receiver a("A", log), b("B", log), c("C", log);
    WYNSignals::Signal<void()> event;
    WYNSignals::Signal<void(int, float)> values;
    WYNSignals::Signal<void(const std::string&)> text;
    event.connect(&a, &Receiver::onEvent);
    event.connect(&b, &Receiver::onEvent);
    event.connect(&c, &Receiver::onEvent);
    values.connect(&c, &Receiver::onValues);
    values.connect(&a, &Receiver::onValues);
    text.connect(&b, &Receiver::onText);

    event.emit();
    event.emit();
    values.emit(7, 0.5f);
    text.emit("preset");
    EXPECT_EQ(log, (Log{"A", "B", "C", "A", "B", "C", "C:7,0.500000", "A:7,0.500000", "B:preset"}));
}

TEST(Signals, FixedBoolForms)
{
    Log log;
    Receiver a("A", log);
    WYNSignals::Signal<void()> pressed;
    WYNSignals::Signal<void(unsigned)> chosen;
    pressed.connect(&a, &Receiver::onFlag, true);
    pressed.connect(&a, &Receiver::onFlag, false);
    chosen.connect(&a, &Receiver::onIndexAndFlag, true);
    pressed.emit();
    chosen.emit(3u);
    EXPECT_EQ(log, (Log{"A:on", "A:off", "A:3:on"}));
}

TEST(Signals, AReceiverConnectedTwiceIsCalledTwice)
{
    Log log;
    Receiver a("A", log);
    WYNSignals::Signal<void()> event;
    event.connect(&a, &Receiver::onEvent);
    event.connect(&a, &Receiver::onEvent);
    event.emit();
    EXPECT_EQ(log, (Log{"A", "A"}));
}

TEST(Signals, AReceiverDestroyedFirstIsNoLongerCalled)
{
    Log log;
    Receiver a("A", log);
    auto b = std::make_unique<Receiver>("B", log);
    WYNSignals::Signal<void()> event;
    event.connect(&a, &Receiver::onEvent);
    event.connect(b.get(), &Receiver::onEvent);
    b.reset();
    event.emit();
    EXPECT_EQ(log, (Log{"A"}));
}

TEST(Signals, ASignalDestroyedFirstLeavesItsReceiversAlone)
{
    Log log;
    Receiver a("A", log);
    {
        WYNSignals::Signal<void()> event;
        event.connect(&a, &Receiver::onEvent);
        event.emit();
    }
    // The receiver's record of that connection has expired; destroying the receiver (at the end of
    // the test) must not touch the dead signal, and a new signal works as before.
    WYNSignals::Signal<void()> other;
    other.connect(&a, &Receiver::onEvent);
    other.emit();
    EXPECT_EQ(log, (Log{"A", "A"}));
}

// Receivers A, B, C, D in that order; during the first emission B's slot destroys some of them.
struct RemovalCase
{
    std::vector<std::string> destroyedByB;
    Log firstEmission;
    Log secondEmission;
};

void PrintTo(const RemovalCase& c, std::ostream* os)
{
    *os << "B destroys";
    for (const auto& n : c.destroyedByB)
        *os << " " << n;
}

class SignalsRemovalDuringEmission : public ::testing::TestWithParam<RemovalCase>
{
};

TEST_P(SignalsRemovalDuringEmission, SkipsRemovedSlotsAndWalksOn)
{
    const RemovalCase& c = GetParam();
    Log log;
    WYNSignals::Signal<void()> event;
    std::vector<std::unique_ptr<Receiver>> receivers;
    for (const char* n : {"A", "B", "C", "D"})
    {
        receivers.push_back(std::make_unique<Receiver>(n, log));
        event.connect(receivers.back().get(), &Receiver::onEvent);
    }
    std::function<void()> destroy = [&] {
        for (const auto& name : c.destroyedByB)
            receivers[std::size_t(name[0] - 'A')].reset();
    };
    receivers[1]->during = &destroy;

    event.emit();
    EXPECT_EQ(log, c.firstEmission);
    log.clear();
    if (receivers[1])
        receivers[1]->during = nullptr;
    event.emit();
    EXPECT_EQ(log, c.secondEmission);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalsRemovalDuringEmission,
    ::testing::Values(RemovalCase{{"B"}, {"A", "B", "C", "D"}, {"A", "C", "D"}},
                      RemovalCase{{"C"}, {"A", "B", "D"}, {"A", "B", "D"}},
                      RemovalCase{{"A"}, {"A", "B", "C", "D"}, {"B", "C", "D"}},
                      RemovalCase{{"B", "C"}, {"A", "B", "D"}, {"A", "D"}},
                      RemovalCase{{"C", "B"}, {"A", "B", "D"}, {"A", "D"}},
                      RemovalCase{{"C", "D"}, {"A", "B"}, {"A", "B"}},
                      RemovalCase{{"D", "C", "A", "B"}, {"A", "B"}, {}}));

TEST(Signals, ASlotConnectedDuringEmissionRunsLaterInTheSameEmission)
{
    Log log;
    Receiver a("A", log), b("B", log), late("L", log);
    WYNSignals::Signal<void()> event;
    event.connect(&a, &Receiver::onEvent);
    event.connect(&b, &Receiver::onEvent);
    bool connected = false;
    std::function<void()> connectLate = [&] {
        if (!std::exchange(connected, true))
            event.connect(&late, &Receiver::onEvent);
    };
    a.during = &connectLate;
    event.emit();
    EXPECT_EQ(log, (Log{"A", "B", "L"}));
}

TEST(Signals, NestedEmissionsOfOneSignal)
{
    Log log;
    Receiver a("A", log), b("B", log), c("C", log);
    WYNSignals::Signal<void()> event;
    event.connect(&a, &Receiver::onEvent);
    event.connect(&b, &Receiver::onEvent);
    event.connect(&c, &Receiver::onEvent);
    auto cRemoved = std::make_unique<Receiver>("X", log);
    event.connect(cRemoved.get(), &Receiver::onEvent);
    // B emits once more; inside that inner emission B removes X, which the outer walk has not
    // reached yet either.
    int depth = 0;
    std::function<void()> nest = [&] {
        if (++depth == 1)
            event.emit();
        else
            cRemoved.reset();
    };
    b.during = &nest;
    event.emit();
    EXPECT_EQ(log, (Log{"A", "B", "A", "B", "C", "C"}));
}

// Dead connections are dropped when the next connection is made, not kept until the signal dies:
// a sender whose receivers come and go, and a receiver whose senders come and go (the processor
// and each rebuilt DSP host), both stay small.
TEST(Signals, DeadConnectionsArePruned)
{
    Log log;
    Receiver stays("S", log);
    WYNSignals::Signal<void()> event;
    event.connect(&stays, &Receiver::onEvent);
    for (int i = 0; i < 1000; ++i)
    {
        Receiver transient("T", log);
        event.connect(&transient, &Receiver::onEvent);
    }
    EXPECT_LE(event.connectionCount(), 2u);

    for (int i = 0; i < 1000; ++i)
    {
        WYNSignals::Signal<void()> transient;
        transient.connect(&stays, &Receiver::onEvent);
    }
    EXPECT_LE(stays.heldConnectionCount(), 2u);

    log.clear();
    event.emit();
    EXPECT_EQ(log, (Log{"S"}));
}

} // namespace
