/*
 * Gathers failures from several threads under one lock, one group for each cause, keeping every
 * case's index but only one full example. taken hands the groups over and leaves the collection
 * empty.
 */
#include "failure_groups.h"

#include <algorithm>
#include <tuple>

void FailureGroups::add(std::size_t index, CaseFailure failure, bool named_row)
{
    const std::lock_guard lock{guard_};
    const auto [at, added] = by_cause_.try_emplace(failure.cause);
    Gathered& gathered = at->second;
    gathered.group.members.push_back(index);
    // The same example whatever order the cases end in.
    const auto rank = [](bool named, std::size_t size, std::size_t i) {
        // The lower rank wins: named rows by index, then others by source size and index, so 40
        // bytes at index 900 beat 60 at 300.
        return std::tuple{!named, named ? 0 : size, i};
    };
    if (added || rank(named_row, failure.source.size(), index) <
                     rank(gathered.named_example, gathered.group.example.source.size(), gathered.group.example_index)) {
        gathered.group.example_index = index;
        gathered.group.example = std::move(failure);
        gathered.named_example = named_row;
    }
}

std::vector<FailureGroup> FailureGroups::taken()
{
    const std::lock_guard lock{guard_};
    std::vector<FailureGroup> groups;
    for (auto& [cause, gathered] : by_cause_) {
        std::ranges::sort(gathered.group.members);
        groups.push_back(std::move(gathered.group));
    }
    by_cause_.clear();
    // Needs the members sorted first, so that front() is the group's earliest case.
    std::ranges::sort(groups, {}, [](const FailureGroup& group) { return group.members.front(); });
    return groups;
}
