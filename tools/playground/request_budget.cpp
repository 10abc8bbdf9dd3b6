/*
 * Holds a request to its wall time, CPU time and slot waits. The deadline is fixed at
 * construction; take_slot waits no later than it, run_watch cuts a run's limit to it, and charge
 * adds up CPU time across threads.
 */
#include "request_budget.h"

#include <algorithm>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string in_ms(std::chrono::milliseconds time)
{
    return std::to_string(time.count()) + " ms";
}

Refusal past_wall_time(const Limits& limits)
{
    return {504, "the request ran past its budget of " + in_ms(limits.request_wall_time) + " for all its compiler runs"};
}

}  // namespace

RequestBudget::RequestBudget(ChildSlots& slots, const Limits& limits, const ChildWatch& watch,
                             std::chrono::microseconds cost)
    : slots_(slots), share_(slots, cost), limits_(limits), watch_(watch), deadline_(Clock::now() + limits.request_wall_time)
{
}

void RequestBudget::take_slot()
{
    // Requests that waited while still holding a slot could together fill them all and time out.
    slot_ = ChildSlots::Held{nullptr};
    const auto wait_end = std::min(Clock::now() + limits_.slot_wait, deadline_);
    slot_ = slots_.take(share_, watch_, wait_end);
    if (slot_) return;
    const auto now = Clock::now();
    // Tested first, as wait_end may be the deadline itself: with 400 ms left and a slot wait of
    // 1000 ms the answer is 504, not busy.
    if (now >= deadline_) throw past_wall_time(limits_);
    if (now < wait_end) throw abandoned_request();
    throw Refusal{503, "busy: no child process slot came free within " + in_ms(limits_.slot_wait) +
                           ", try again"};
}

ChildWatch RequestBudget::run_watch() const
{
    // Rounded up, so 0.3 ms left gives 1 ms; past the deadline the clamp also gives 1 ms, not zero
    // or less.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    return {std::clamp(left, std::chrono::milliseconds(1), watch_.time_limit), watch_.client_fd, watch_.stop_fd};
}

Refusal RequestBudget::run_timed_out() const
{
    if (Clock::now() >= deadline_) return past_wall_time(limits_);
    return {504, "the compiler ran past its limit of " + in_ms(watch_.time_limit)};
}

void RequestBudget::charge(std::chrono::microseconds cpu)
{
    // The atomic += returns the new total, so a thread's test includes its own run.
    const auto used = std::chrono::microseconds(cpu_used_ += cpu.count());
    if (used > limits_.request_cpu_time)
        throw Refusal{504, "the request's compiler runs used more than their budget of " +
                               in_ms(limits_.request_cpu_time) +
                               " of CPU time"};
}
