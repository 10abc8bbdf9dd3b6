/*
 * Puts fixed rows and generated sources into one index range. The constructor stores the fixed
 * rows in fixed_, and an index at or past fixed_.size() stands for the generated source numbered
 * index - fixed_.size(), made anew at each call of at. name_of and find translate between index
 * and name by the same split, so the order in which the constructor fills fixed_ decides the
 * indices but not the names.
 */
#include "case_list.h"

#include <charconv>
#include <utility>

#include "cases.h"
#include "damaged_source.h"
#include "depth_rows.h"
#include "language_generator.h"

namespace {

constexpr std::string_view generated_prefix = "generated/";

// The SplitMix64 output that stands at this place in the stream started from the seed, reached
// without making the ones before it, so a case can be made alone and in any order. Neighbouring
// numbers give unrelated states, and the unsigned arithmetic is meant to wrap. Without the + 1,
// seed 0 and number 0 would give 0.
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
    // The remainder picks the kind: 0 is form, 1 is meaning, and 2 is a form source that is
    // damaged below. So generated/17, with 17 % 3 == 2, is a damaged one.
    const Purpose purpose = number % 3 == 1 ? Purpose::meaning : Purpose::form;
    SourceMaker maker{rng, purpose};
    std::string source = program == "progcomp" ? maker.text(maker.program())
                         : maker.text(maker.assignment(), program == "barecomp" ? Spacing::none : Spacing::blanks);
    return number % 3 == 2 ? corrupted(rng, std::move(source)) : source;
}

// A source that compiles, so that an output row has a listing to write.
std::string small_source(const std::string& program)
{
    if (program == "progcomp") return "BEGIN x:=1; END.\n";
    return program == "barecomp" ? "a:=1" : "a := 1";
}

}  // namespace

bool is_our_program(const std::string& program)
{
    return program == "progcomp" || program == "spacedcomp" || program == "barecomp";
}

CaseList::CaseList(const std::string& program, std::size_t generated, std::uint64_t seed)
    : program_{program}, generated_{generated}, seed_{seed}
{
    for (const auto& table : {assignment_cases(), program_cases()})
        for (const ProgramCase& row : table)
            if (row.program == program) fixed_.push_back({"table/" + row.name, row.input, {}, 0, StreamFault::none});
    // A deepest level of 48 gives rows at 47, 48 and 49. The row's function is kept beside the
    // source made from it, since shrinking builds the source again at other depths.
    for (const DepthRow& row : depth_rows())
        if (row.compiler == program)
            for (const int depth : {row.deepest - 1, row.deepest, row.deepest + 1})
                fixed_.push_back({"depth/" + row.name + "/" + std::to_string(depth), row.input(depth), row.input, depth,
                                  StreamFault::none});
    for (const auto& [name, fault] : {std::pair{"input_closed", StreamFault::input_closed},
                                      std::pair{"input_directory", StreamFault::input_directory},
                                      std::pair{"input_break", StreamFault::input_break},
                                      std::pair{"output_full_device", StreamFault::output_full_device},
                                      std::pair{"output_closed", StreamFault::output_closed}})
        fixed_.push_back({std::string{"stream/"} + name, small_source(program), {}, 0, fault});
}

ConformCase CaseList::at(std::size_t index) const
{
    // The index is not checked against size(): one past the end still makes a case, but under a
    // name that find refuses.
    if (index < fixed_.size()) return fixed_[index];
    const std::size_t number = index - fixed_.size();
    Rng rng{mixed(seed_, number)};
    return {name_of(index), generated_source(program_, rng, number), {}, 0, StreamFault::none};
}

std::string CaseList::name_of(std::size_t index) const
{
    if (index < fixed_.size()) return fixed_[index].name;
    return std::string{generated_prefix} + std::to_string(index - fixed_.size());
}

std::optional<std::size_t> CaseList::find(const std::string& name) const
{
    for (std::size_t i = 0; i < fixed_.size(); ++i)
        if (fixed_[i].name == name) return i;
    if (!name.starts_with(generated_prefix)) return std::nullopt;
    const std::string_view digits = std::string_view{name}.substr(generated_prefix.size());
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Only the spelling that name_of writes is accepted, so that a generated case has a single
    // name: "generated/017", "generated/17x" and "generated/" are refused, as is a number too
    // large for size_t or not below generated_.
    if (error != std::errc{} || end != digits.data() + digits.size() || number >= generated_ || digits.empty() ||
        (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    return fixed_.size() + number;
}

std::string stream_setting(StreamFault fault)
{
    switch (fault) {
    case StreamFault::none: break;
    case StreamFault::input_closed: return "standard input closed";
    case StreamFault::input_directory: return "standard input a directory, so that a read fails";
    case StreamFault::input_break: return "standard input an empty pipe left open, and a keyboard break (SIGINT) while it waits";
    case StreamFault::output_full_device: return "standard output /dev/full, so that a write fails";
    case StreamFault::output_closed: return "standard output closed";
    }
    return "";
}

std::string category_of(const std::string& case_name)
{
    // A name without a slash comes back whole, since find then gives npos as the length.
    return case_name.substr(0, case_name.find('/'));
}
