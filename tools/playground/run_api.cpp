#include "run_api.h"

#include <malloc.h>

#include "refusal.h"
#include "run_listing.h"
#include "run_request.h"

namespace {

// nasm past its time limit, or abandoned, is the request's refusal.
RunResult stopped_or_run(const ListingRun& run, const ChildWatch& watch)
{
    const auto deadline = deadline_of(watch);
    const auto abandoned = [&watch] {
        auto entries = watched_entries(watch);
        return poll(entries.data(), entries.size(), 0) > 0 && is_abandoned(entries);
    };
    try {
        return run_listing(run, {watch.time_limit, abandoned});
    } catch (const std::runtime_error& failure) {
        if (abandoned()) throw abandoned_request();
        if (std::chrono::steady_clock::now() >= deadline) throw Refusal{504, failure.what()};
        throw;
    }
}

}  // namespace

nlohmann::json run_reply(const nlohmann::json& request, const Limits& limits, RequestBudget& budget)
{
    auto checked = checked_run(request, limits);
    if (const Refusal* refusal = std::get_if<Refusal>(&checked)) throw *refusal;
    const ListingRun& run = std::get<ListingRun>(checked);
    const RunResult result = [&] {
        budget.take_slot();
        return stopped_or_run(run, budget.run_watch());
    }();
    nlohmann::json reply = run_reply_json(result, run, limits);
    // The engine's trace is freed by now; without this its memory stays with
    // the worker thread's heap for good, one heap per worker.
    malloc_trim(0);
    return reply;
}
