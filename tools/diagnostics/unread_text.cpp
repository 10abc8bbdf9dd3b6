#include "unread_text.h"

#include <algorithm>

#include "c_escaped.h"
#include "character_classes.h"

namespace {

// As much of the rest of the line as a note shows.
constexpr std::size_t shown_bytes = 32;

}  // namespace

std::optional<std::string> unread_text_note(std::string_view file, std::string_view compiler, std::string_view source,
                                            const StopPosition& stop)
{
    if (stop.at_end || stop.offset == 0) return std::nullopt;
    // The last byte read is the lookahead: read, never taken.
    const std::string_view rest = source.substr(std::min(stop.offset - 1, source.size()));
    if (std::all_of(rest.begin(), rest.end(), is_blank)) return std::nullopt;
    std::string_view shown = rest.substr(0, std::min(rest.find('\n'), shown_bytes));
    while (!shown.empty() && is_blank(shown.back())) shown.remove_suffix(1);
    const std::string_view after = rest.substr(shown.size());
    const bool more = !std::all_of(after.begin(), after.end(), is_blank);
    return std::string{file} + ":" + std::to_string(stop.line) + ":" + std::to_string(stop.column) + ": " +
           std::string{compiler} + " stops reading here, so \"" + c_escaped(shown) + "\"" +
           (more ? " and what follows" : "") + " is not compiled";
}
