/*
 * Builds the parts of the report made from many cases: a block for each group, a note on stop
 * locations and a summary by category. Cases travel as indices, and CaseList gives the name only
 * when text is written. The summary relies on the generated cases standing last in that list.
 */
#include "group_reports.h"

#include <set>

#include "c_escaped.h"
#include "failure_report.h"

namespace {
constexpr std::size_t named_in_report = 8;
}

std::string counted(std::size_t count, const std::string& thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string group_report(const CaseList& cases, const FailureGroup& group)
{
    std::vector<std::string> names;
    // The example is itself a member, so it is passed over here and taken off the count below. A
    // group without members would make that count wrap.
    for (const std::size_t i : group.members)
        if (i != group.example_index && names.size() < named_in_report) names.push_back(cases.name_of(i));
    return failure_report(group.example, group.members.size() - 1, names) + "\n";
}

std::string stop_location_note(const CaseList& cases, const std::map<std::size_t, StopLocations>& notes)
{
    if (notes.empty()) return "";
    // The map is ordered by index, so this is the earliest case; it alone is shown with both
    // locations.
    const auto& [first_index, first] = *notes.begin();
    std::string text = "note: " + std::to_string(notes.size()) +
                       " passing cases stop at another location than ours, which is left to each compiler and "
                       "compared only with --stop-location: " +
                       cases.name_of(first_index) + " yours \"" + c_escaped(first.theirs) + "\", ours \"" +
                       c_escaped(first.ours) + "\"";
    // Starts at 1 because the first case is already written: of 10 notes 8 are named, and dots
    // follow.
    std::size_t named = 1;
    for (auto at = std::next(notes.begin()); at != notes.end() && named < named_in_report; ++at, ++named)
        text += ", " + cases.name_of(at->first);
    return text + (notes.size() > named_in_report ? ", ...\n" : "\n");
}

std::string category_summary(const CaseList& cases, std::size_t generated, const std::vector<FailureGroup>& groups)
{
    struct Counts {
        std::size_t cases = 0, failed = 0;
        std::set<std::size_t> groups;
    };
    std::map<std::string, Counts> counts;
    // Only the fixed cases are looked up one by one; with 2100 cases and 2000 generated the loop
    // covers 100, and the last case's name gives the category of the rest. `generated` must not
    // exceed the size, or the subtraction wraps.
    for (std::size_t i = 0; i < cases.size() - generated; ++i) ++counts[category_of(cases.name_of(i))].cases;
    if (generated != 0) counts[category_of(cases.name_of(cases.size() - 1))].cases = generated;
    for (std::size_t k = 0; k < groups.size(); ++k)
        for (const std::size_t i : groups[k].members) {
            Counts& category = counts[category_of(cases.name_of(i))];
            ++category.failed;
            // A set counts a group once however many members it has here; a group whose members
            // span categories counts in each of them.
            category.groups.insert(k);
        }
    std::string text;
    for (const std::string category : {"table", "depth", "stream", "generated"}) {
        const auto at = counts.find(category);
        if (at == counts.end()) continue;
        text += category + ": " + std::to_string(at->second.cases) + " cases, " + std::to_string(at->second.failed) +
                " failed";
        if (at->second.failed != 0) text += " in " + counted(at->second.groups.size(), "group");
        text += "\n";
    }
    return text;
}
