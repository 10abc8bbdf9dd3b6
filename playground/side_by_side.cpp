#include "side_by_side.h"

#include <memory>
#include <vector>

#include "share_work.h"

void run_side_by_side(ChildSlots& slots, std::size_t count, const std::function<void(std::size_t)>& job)
{
    std::vector<std::unique_ptr<ChildSlots::Held>> helpers;
    bool all_taken = false;
    while (helpers.size() + 1 < count) {
        std::unique_ptr<ChildSlots::Held> slot{new ChildSlots::Held(slots.try_take())};
        if (!*slot) {
            all_taken = true;
            break;
        }
        helpers.push_back(std::move(slot));
    }
    // One slot stays free, so that the helpers alone never turn the next
    // request away as busy.
    if (all_taken && !helpers.empty()) helpers.pop_back();
    share_work(count, helpers.size(), job);
}
