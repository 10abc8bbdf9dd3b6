// page_cases: writes, as one JSON array on standard output, the compile
// requests the browser test sends both to the page and to the server: the
// black-box tables, the depth rows at their deepest and one level past it,
// the learner-mistake table, and generated sources of the three programs,
// half of them damaged. Each element is {group, compiler, source}; a source
// that is not UTF-8 goes with U+FFFD in place of its bad bytes, as a page
// can send no other.

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "cases.h"
#include "damaged_source.h"
#include "depth_rows.h"
#include "language_generator.h"
#include "learner_mistakes.h"

namespace {

constexpr int generated_per_program = 400;

void add(nlohmann::json& requests, const char* group, const std::string& compiler, const std::string& source)
{
    requests.push_back({{"group", group}, {"compiler", compiler}, {"source", source}});
}

}  // namespace

int main()
{
    nlohmann::json requests = nlohmann::json::array();
    for (const auto& table : {assignment_cases(), program_cases()})
        for (const ProgramCase& row : table) add(requests, "tables", row.program, row.input);
    for (const DepthRow& row : depth_rows())
        for (const int depth : {row.deepest, row.deepest + 1}) add(requests, "depth", row.compiler, row.input(depth));
    for (const Mistake& mistake : learner_mistakes()) add(requests, "mistakes", mistake.compiler, mistake.source);
    for (int seed = 1; seed <= generated_per_program; ++seed) {
        Rng rng(static_cast<std::uint64_t>(seed));
        const bool damaged = seed % 2 == 0;
        const auto maybe_damaged = [&](std::string source) { return damaged ? corrupted(rng, source) : source; };
        add(requests, "generated", "progcomp", maybe_damaged(random_program(rng)));
        add(requests, "generated", "spacedcomp", maybe_damaged(random_assignment(rng, Spacing::blanks)));
        add(requests, "generated", "barecomp", maybe_damaged(random_assignment(rng, Spacing::none)));
    }
    const std::string text = requests.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
