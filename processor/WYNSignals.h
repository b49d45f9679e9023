#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// The framework's signal/slot library. A sender declares Signal members; a receiver derives from
// Trackable and connects its member functions. Emitting calls every connected slot on the emitting
// thread, in connection order. Either side may be destroyed first: a dying signal removes all of
// its connections, a dying receiver removes the connections made to it.
//
// Nothing here is locked: a signal and its receivers are used from one thread at a time.

namespace WYNSignals
{

// Our own bind placeholders: ArgPlaceholder<1> forwards the first emitted argument, and so on.
template <int N>
struct ArgPlaceholder
{
};

} // namespace WYNSignals

template <int N>
struct std::is_placeholder<WYNSignals::ArgPlaceholder<N>> : std::integral_constant<int, N>
{
};

namespace WYNSignals
{

class Trackable;

template <typename Signature, typename Collector>
class Signal;

namespace Lib
{

// Every signal returns nothing, so the one collector only has to call the slots.
template <typename Result>
struct CollectorDefault;

template <>
struct CollectorDefault<void>
{
};

// Performs one slot call on behalf of a collector.
template <typename Collector, typename Signature>
struct CollectorInvocation;

template <typename Collector, typename... Args>
struct CollectorInvocation<Collector, void(Args...)>
{
protected:
    static void invoke(const std::function<void(Args...)>& slot, Args&... args) { slot(args...); }
};

// One link of a signal's circular slot list. The head node carries no function.
//
// A node leaves the ring when its connection is removed. An emission that stands on a node holds a
// count on it, so a slot may remove any connection of the signal it runs in, its own included: a
// removed node that is still counted stays allocated, keeps its mNext, and keeps its successor
// allocated in turn (mHoldsNext), so that the walk can always step on. Its function is destroyed
// with the node, after the slot that is running from it has returned.
template <typename Function>
struct SlotRingNode
{
    SlotRingNode* mNext = nullptr;
    SlotRingNode* mPrev = nullptr;
    Function mFunction;
    int32_t mRefCount = 1;
    bool mUnlinked = false;
    bool mHoldsNext = false;

    // Drops one count; frees the node at 0, and with it the count it held on its successor.
    static void release(SlotRingNode* node) noexcept
    {
        while (node != nullptr && --node->mRefCount == 0)
        {
            SlotRingNode* held = node->mHoldsNext ? node->mNext : nullptr;
            delete node;
            node = held;
        }
    }

    // Takes a linked slot node out of the ring and drops the ring's count on it.
    static void removeFromRing(SlotRingNode* node) noexcept
    {
        node->mNext->mPrev = node->mPrev;
        node->mPrev->mNext = node->mNext;
        node->mUnlinked = true;
        if (node->mRefCount > 1)
        {
            // Someone still stands on it: its successor must outlive it.
            ++node->mNext->mRefCount;
            node->mHoldsNext = true;
        }
        release(node);
    }
};

template <typename Signature, typename Collector>
class ProtoSignal;

template <typename Collector, typename... Args>
class ProtoSignal<void(Args...), Collector> : private CollectorInvocation<Collector, void(Args...)>
{
public:
    using SlotFunction = std::function<void(Args...)>;
    using SlotNode = SlotRingNode<SlotFunction>;

    ProtoSignal(const ProtoSignal&) = delete;
    ProtoSignal& operator=(const ProtoSignal&) = delete;

    // Calls every connected slot, in connection order. A slot connected during the emission is
    // called later in the same emission; a slot removed before the walk reaches it is not called.
    void emit(Args... args)
    {
        SlotNode* node = mRing;
        if (node == nullptr)
            return;
        ++node->mRefCount;
        for (;;)
        {
            if (!node->mUnlinked && node->mFunction)
                this->invoke(node->mFunction, args...);
            SlotNode* next = node->mNext;
            ++next->mRefCount;
            SlotNode::release(node);
            node = next;
            if (node == mRing)
            {
                SlotNode::release(node);
                return;
            }
        }
    }

protected:
    ProtoSignal() = default;
    ~ProtoSignal() = default;

    SlotNode* mRing = nullptr;
};

// Drops the records of removed connections from a list before another is added: those at its
// end every time (a short-lived connection is usually the last one made), and all of them
// whenever the list has doubled since the last full sweep. Each connect so costs constant time
// on average, however many connections a signal or receiver holds (thousands of preset rows).
constexpr std::size_t kFirstSweep = 8;

template <typename Record, typename IsDead>
void dropDead(std::vector<Record>& records, std::size_t& sweepAt, IsDead isDead)
{
    while (!records.empty() && isDead(records.back()))
        records.pop_back();
    if (records.size() < sweepAt)
        return;
    std::erase_if(records, isDead);
    sweepAt = std::max(kFirstSweep, 2 * records.size());
}

class ConnectionBase
{
public:
    ConnectionBase() = default;
    ConnectionBase(const ConnectionBase&) = delete;
    ConnectionBase& operator=(const ConnectionBase&) = delete;
    virtual ~ConnectionBase() = default;
    virtual void disconnect() = 0;
};

// The record of one connection. The signal owns it; the receiver only watches it.
template <typename Signature, typename Collector>
class Connection final : public ConnectionBase
{
public:
    using SlotNode = typename ProtoSignal<Signature, Collector>::SlotNode;

    Connection(SlotNode** signalRing, SlotNode* node) noexcept : mSignalRing(signalRing), mNode(node) {}
    ~Connection() override { disconnect(); }

    // Removes the slot from its signal; harmless when already done. While connected, the node is
    // linked in the ring (only this record unlinks it, and the signal drops its records before
    // it clears its ring), so it comes out at once, however many slots the signal has.
    void disconnect() override
    {
        if (mSignalRing == nullptr)
            return;
        if (*mSignalRing != nullptr && !mNode->mUnlinked)
            SlotNode::removeFromRing(mNode); // frees it and its function unless an emission runs it
        mSignalRing = nullptr;
    }

    bool isConnected() const noexcept { return mSignalRing != nullptr; }

private:
    SlotNode** mSignalRing;
    SlotNode* mNode;
};

} // namespace Lib

// Base of every receiver: its connections are removed when it is destroyed.
class Trackable
{
public:
    Trackable() = default;
    Trackable(const Trackable&) = delete;
    Trackable& operator=(const Trackable&) = delete;

    virtual ~Trackable()
    {
        for (auto& weak : mConnections)
            if (auto connection = weak.lock())
                connection->disconnect();
    }

    // Connection records held: the live ones plus those whose signal has gone since the last
    // connect.
    std::size_t heldConnectionCount() const noexcept { return mConnections.size(); }

private:
    template <typename Signature, typename Collector>
    friend class Signal;

    // Connections whose signal has gone are forgotten here, so a long-lived receiver that connects
    // to many short-lived signals does not grow without end.
    void watch(std::weak_ptr<Lib::ConnectionBase> connection)
    {
        Lib::dropDead(mConnections, mSweepAt, [](const auto& weak) { return weak.expired(); });
        mConnections.push_back(std::move(connection));
    }

    std::vector<std::weak_ptr<Lib::ConnectionBase>> mConnections;
    std::size_t mSweepAt = Lib::kFirstSweep;
};

template <typename Signature, typename Collector = Lib::CollectorDefault<void>>
class Signal;

template <typename Collector, typename... Args>
class Signal<void(Args...), Collector> : public Lib::ProtoSignal<void(Args...), Collector>
{
    using Proto = Lib::ProtoSignal<void(Args...), Collector>;
    using SlotNode = typename Proto::SlotNode;
    using SlotFunction = typename Proto::SlotFunction;
    using ConnectionType = Lib::Connection<void(Args...), Collector>;

public:
    Signal() = default;

    virtual ~Signal()
    {
        while (!mConnections.empty())
            mConnections.pop_back();
        SlotNode* head = this->mRing;
        if (head == nullptr)
            return;
        while (head->mNext != head)
        {
            SlotNode* node = head->mNext;
            node->mFunction = nullptr;
            SlotNode::removeFromRing(node);
        }
        this->mRing = nullptr;
        SlotNode::release(head);
        SlotNode::release(head);
    }

    // Connects receiver->member; every emitted argument is forwarded to it.
    template <typename T, typename Member>
        requires std::is_member_function_pointer_v<Member>
    void connect(T* receiver, Member member)
    {
        static_assert(std::is_base_of_v<Trackable, T>, "a receiver derives from WYNSignals::Trackable");
        add(receiver, bindAll(receiver, member, std::index_sequence_for<Args...>{}));
    }

    // Connects a member taking one bool to an argument-less signal, with that bool fixed.
    template <typename T, typename C>
        requires(sizeof...(Args) == 0)
    void connect(T* receiver, void (C::*member)(bool), bool fixed)
    {
        static_assert(std::is_base_of_v<Trackable, T>, "a receiver derives from WYNSignals::Trackable");
        add(receiver, std::bind(member, receiver, fixed));
    }

    // Connects a member taking the signal's one argument and a bool, with that bool fixed.
    template <typename T, typename C, typename A>
        requires(sizeof...(Args) == 1)
    void connect(T* receiver, void (C::*member)(A, bool), bool fixed)
    {
        static_assert(std::is_base_of_v<Trackable, T>, "a receiver derives from WYNSignals::Trackable");
        add(receiver, std::bind(member, receiver, std::placeholders::_1, fixed));
    }

    // Connects a slot built by the caller (a member bound with fixed leading arguments, say); it
    // lives as long as the receiver does.
    template <typename T>
    void connectSlot(T* receiver, SlotFunction slot)
    {
        static_assert(std::is_base_of_v<Trackable, T>, "a receiver derives from WYNSignals::Trackable");
        add(receiver, std::move(slot));
    }

    // Connections held: the live ones plus any removed since the last connect.
    std::size_t connectionCount() const noexcept { return mConnections.size(); }

private:
    template <typename T, typename Member, std::size_t... I>
    static SlotFunction bindAll(T* receiver, Member member, std::index_sequence<I...>)
    {
        return std::bind(member, receiver, ArgPlaceholder<int(I) + 1>{}...);
    }

    void add(Trackable* receiver, SlotFunction function)
    {
        // Connections removed since the last connect are dropped now instead of being kept
        // until the signal dies.
        Lib::dropDead(mConnections, mSweepAt, [](const auto& c) { return !c->isConnected(); });

        if (this->mRing == nullptr)
        {
            auto* head = new SlotNode;
            head->mRefCount = 2;
            head->mNext = head;
            head->mPrev = head;
            this->mRing = head;
        }
        SlotNode* head = this->mRing;
        auto* node = new SlotNode;
        node->mFunction = std::move(function);
        node->mPrev = head->mPrev;
        node->mNext = head;
        head->mPrev->mNext = node;
        head->mPrev = node;

        auto connection = std::make_shared<ConnectionType>(&this->mRing, node);
        receiver->watch(connection);
        mConnections.push_back(std::move(connection));
    }

    std::vector<std::shared_ptr<ConnectionType>> mConnections;
    std::size_t mSweepAt = Lib::kFirstSweep;
};

} // namespace WYNSignals
