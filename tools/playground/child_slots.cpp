#include "child_slots.h"

#include <algorithm>
#include <cerrno>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

ChildSlots::Share::Share(ChildSlots& slots, std::size_t size) : size_(size)
{
    const std::lock_guard lock(slots.mutex_);
    ticket_ = slots.tickets_++;
}

ChildSlots::Held ChildSlots::take(Share& share, const ChildWatch& watch, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    // A slot is free only while no one waits for it.
    if (free_ > 0) {
        --free_;
        return Held{this};
    }
    Waiter waiter{&share, eventfd(0, EFD_CLOEXEC)};
    if (waiter.wake_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    waiting_.push_back(&waiter);
    lock.unlock();
    for (;;) {
        const auto watched = watched_entries(watch);
        pollfd entries[3] = {{waiter.wake_fd, POLLIN, 0}, watched[0], watched[1]};
        if (poll(entries, 3, poll_timeout(deadline)) >= 0 || errno != EINTR) break;
    }
    lock.lock();
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &waiter));
    close(waiter.wake_fd);
    // A slot granted as the wait ended is taken all the same.
    return Held{waiter.granted ? this : nullptr};
}

void ChildSlots::give_back()
{
    const std::lock_guard lock(mutex_);
    ++free_;
    grant_waiting();
}

void ChildSlots::grant_waiting()
{
    const auto first = [](const Waiter* a, const Waiter* b) {
        if (a->granted != b->granted) return !a->granted;
        if (a->share->size_ != b->share->size_) return a->share->size_ < b->share->size_;
        return a->share->ticket_ < b->share->ticket_;
    };
    while (free_ > 0) {
        const auto next = std::min_element(waiting_.begin(), waiting_.end(), first);
        if (next == waiting_.end() || (*next)->granted) return;
        (*next)->granted = true;
        --free_;
        const std::uint64_t one = 1;
        if (write((*next)->wake_fd, &one, sizeof one) < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}
