#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

// The request's text field; throws Refusal when it is missing or too long.
std::string checked_text(const nlohmann::json& request, const std::string& field, std::size_t max_bytes);
