#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <type_traits>

// A fixed set of entries that threads add and remove while a signal handler,
// or a thread ending the process, may read them at any moment. An entry is
// read only once it is whole, and the set never allocates.
template <typename Entry, std::size_t count>
class SignalSafeSlots {
    static_assert(std::is_trivially_copyable_v<Entry>);

public:
    // The slot now holding the entry, or nothing when every slot is taken.
    std::optional<std::size_t> add(const Entry& entry)
    {
        for (std::size_t slot = 0; slot < count; ++slot) {
            State expected = State::free;
            if (!states_[slot].compare_exchange_strong(expected, State::filling, std::memory_order_acquire)) continue;
            entries_[slot] = entry;
            states_[slot].store(State::whole, std::memory_order_release);
            return slot;
        }
        return std::nullopt;
    }

    void remove(std::size_t slot) { states_[slot].store(State::free, std::memory_order_release); }

    template <typename Visit>
    void for_each(Visit visit) const
    {
        for (std::size_t slot = 0; slot < count; ++slot)
            if (states_[slot].load(std::memory_order_acquire) == State::whole) visit(entries_[slot]);
    }

private:
    enum class State { free, filling, whole };
    static_assert(std::atomic<State>::is_always_lock_free);

    std::array<std::atomic<State>, count> states_{};
    std::array<Entry, count> entries_{};
};
