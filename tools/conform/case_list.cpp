#include "case_list.h"

#include "cases.h"
#include "damaged_source.h"
#include "depth_rows.h"
#include "language_generator.h"

namespace {

std::uint64_t mixed(std::uint64_t seed, std::uint64_t number)
{
    std::uint64_t z = seed + 0x9E3779B97F4A7C15u * (number + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// A third each: sources for the listing's form, sources whose code means
// something when run, and damaged ones.
std::string generated_source(const std::string& program, Rng& rng, std::size_t number)
{
    const Purpose purpose = number % 3 == 1 ? Purpose::meaning : Purpose::form;
    SourceMaker maker{rng, purpose};
    std::string source = program == "progcomp" ? maker.text(maker.program())
                         : maker.text(maker.assignment(), program == "barecomp" ? Spacing::none : Spacing::blanks);
    return number % 3 == 2 ? corrupted(rng, std::move(source)) : source;
}

}  // namespace

bool is_our_program(const std::string& program)
{
    return program == "progcomp" || program == "spacedcomp" || program == "barecomp";
}

std::vector<ConformCase> conform_cases(const std::string& program, std::size_t generated, std::uint64_t seed)
{
    std::vector<ConformCase> cases;
    const auto add = [&](std::string name, std::string source) { cases.push_back({std::move(name), std::move(source)}); };
    for (const auto& table : {assignment_cases(), program_cases()})
        for (const ProgramCase& row : table)
            if (row.program == program) add("table/" + row.name, row.input);
    for (const DepthRow& row : depth_rows())
        if (row.compiler == program)
            for (const int depth : {row.deepest - 1, row.deepest, row.deepest + 1})
                add("depth/" + row.name + "/" + std::to_string(depth), row.input(depth));
    for (std::size_t number = 0; number < generated; ++number) {
        Rng rng{mixed(seed, number)};
        add("generated/" + std::to_string(number), generated_source(program, rng, number));
    }
    return cases;
}
