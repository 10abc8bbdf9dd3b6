/*
 * Turns the Refusal that text_field returns into a thrown one, for callers that work by
 * exceptions.
 */
#include "request_fields.h"

#include "compile_request.h"

std::string checked_text(const nlohmann::json& request, const std::string& field, std::size_t max_bytes)
{
    auto text = text_field(request, field, max_bytes);
    if (const Refusal* refusal = std::get_if<Refusal>(&text)) throw *refusal;
    return std::get<std::string>(std::move(text));
}
