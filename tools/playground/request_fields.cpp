#include "request_fields.h"

#include "refusal.h"

std::string checked_text(const nlohmann::json& request, const std::string& field, std::size_t max_bytes)
{
    const auto value = request.find(field);
    if (value == request.end() || !value->is_string()) throw Refusal{400, field + " must be a string"};
    std::string text = value->get<std::string>();
    if (text.size() > max_bytes) throw too_large(field, max_bytes);
    return text;
}
