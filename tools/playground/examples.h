#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

// The shipped example programs offered in the page's menu, read at start-up:
// [{name, compiler, source, inputs}]. Throws std::runtime_error when one is
// missing.
nlohmann::json load_examples(const std::filesystem::path& folder);
