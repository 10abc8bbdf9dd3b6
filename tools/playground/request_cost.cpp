#include "request_cost.h"

#include <algorithm>

namespace {

// A trace variant's compile, its trace read and mapped: about 1.5 us a byte.
constexpr double compile_us_per_byte = 1.5;
// nasm's start and its reading of the listing, then about 50 ns an emulated step.
constexpr double assembly_us = 5000;
constexpr double assembly_us_per_byte = 0.5;
constexpr double run_us_per_step = 0.05;

std::uint64_t steps_asked(const nlohmann::json& request, const Limits& limits)
{
    const auto given = request.is_object() ? request.find("max_steps") : request.end();
    if (given == request.end() || !given->is_number_unsigned()) return limits.max_steps;
    return std::min(given->get<std::uint64_t>(), limits.max_steps);
}

}  // namespace

std::chrono::microseconds expected_cost(RequestKind kind, const nlohmann::json& request, std::size_t bytes,
                                        const Limits& limits)
{
    const double cost = kind == RequestKind::compile
                            ? compile_us_per_byte * static_cast<double>(bytes)
                            : assembly_us + assembly_us_per_byte * static_cast<double>(bytes) +
                                  run_us_per_step * static_cast<double>(steps_asked(request, limits));
    return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(cost));
}
