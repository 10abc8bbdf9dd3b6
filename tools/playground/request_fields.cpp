#include "request_fields.h"

#include "refusal.h"
#include "run_reply.h"

std::string checked_text(const nlohmann::json& request, const std::string& field, std::size_t max_bytes)
{
    auto text = text_field(request, field, max_bytes);
    if (const auto* refusal = std::get_if<RequestRefusal>(&text)) throw Refusal{refusal->status, refusal->message};
    return std::move(std::get<std::string>(text));
}
