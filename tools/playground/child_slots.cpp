/*
 * Hands out the slots under one mutex. A request that finds a slot free takes it at once;
 * otherwise its thread lists a waiter and sleeps in poll outside the lock, and whoever gives a
 * slot back picks the next waiter, marks it granted and wakes it through its eventfd. The slot
 * passes straight to that waiter, so a newcomer cannot take it first.
 */
#include "child_slots.h"

#include <algorithm>
#include <cerrno>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

ChildSlots::Share::Share(ChildSlots& slots, std::chrono::microseconds cost)
    : cost_(cost), arrived_(std::chrono::steady_clock::now())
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
    // The eventfd keeps its count, so a grant made between this unlock and the poll still wakes
    // the thread.
    lock.unlock();
    for (;;) {
        const auto watched = watched_entries(watch);
        pollfd entries[3] = {{waiter.wake_fd, POLLIN, 0}, watched[0], watched[1]};
        if (poll(entries, 3, poll_timeout(deadline)) >= 0 || errno != EINTR) break;
    }
    lock.lock();
    // The waiter lives on this stack: it must leave the list, under the lock, before its
    // descriptor closes.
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

std::vector<ChildSlots::Waiter*>::iterator ChildSlots::next_waiter()
{
    const auto none = waiting_.end();
    auto oldest = none, cheapest = none;
    for (auto at = waiting_.begin(); at != none; ++at) {
        // A granted waiter stays listed until its own thread wakes; without this skip it could be
        // given a second slot.
        if ((*at)->granted) continue;
        const Share& share = *(*at)->share;
        if (oldest == none || share.ticket_ < (*oldest)->share->ticket_) oldest = at;
        if (cheapest == none || share.cost_ < (*cheapest)->share->cost_ ||
            (share.cost_ == (*cheapest)->share->cost_ && share.ticket_ < (*cheapest)->share->ticket_))
            cheapest = at;
    }
    if (oldest == none) return none;
    const bool due = std::chrono::steady_clock::now() - (*oldest)->share->arrived_ >= overdue_after_;
    // With an overdue 80 ms request and fresh 5 ms ones waiting, the slots go 80, 5, then to the
    // oldest due again.
    const auto next = due && !last_went_to_due_ ? oldest : cheapest;
    last_went_to_due_ = due && next == oldest;
    return next;
}

void ChildSlots::grant_waiting()
{
    while (free_ > 0) {
        const auto next = next_waiter();
        if (next == waiting_.end()) return;
        (*next)->granted = true;
        --free_;
        const std::uint64_t one = 1;
        if (write((*next)->wake_fd, &one, sizeof one) < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}
