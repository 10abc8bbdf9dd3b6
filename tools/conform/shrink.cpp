/*
 * Makes a failing example smaller by asking a callback whether each candidate still fails. shrunk
 * runs one minimiser over the lines and then over the characters of what is left; a single Tester
 * carries the remaining tries, the deadline and the candidates seen through both passes.
 * shrunk_depth searches over a number instead and is bound by the deadline alone.
 */
#include "shrink.h"

#include <set>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

std::string joined(const Pieces& pieces)
{
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    return text;
}

Pieces lines_of(const std::string& text)
{
    Pieces lines;
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a newline is kept as it is, so joining the pieces gives back the
        // text byte for byte.
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

Pieces characters_of(const std::string& text)
{
    Pieces characters;
    for (const char c : text) characters.emplace_back(1, c);
    return characters;
}

// Keeps a reference to the callback, which must therefore outlive it.
class Tester {
public:
    Tester(const std::function<bool(const std::string&)>& still_fails, std::size_t most_tries,
           std::chrono::steady_clock::time_point deadline)
        : still_fails_{still_fails}, tries_left_{most_tries}, deadline_{deadline}
    {
    }
    bool exhausted()
    {
        // A passed deadline empties the tries, so the end is final and the clock is not asked
        // again.
        if (tries_left_ != 0 && std::chrono::steady_clock::now() >= deadline_) tries_left_ = 0;
        return tries_left_ == 0;
    }
    bool fails(const std::string& candidate)
    {
        // A failing candidate is adopted at once and later ones are shorter, so a repeat can only
        // be one that did not fail. It is answered without using up a try.
        if (exhausted() || !tried_.insert(candidate).second) return false;
        --tries_left_;
        return still_fails_(candidate);
    }

private:
    const std::function<bool(const std::string&)>& still_fails_;
    std::size_t tries_left_;
    std::chrono::steady_clock::time_point deadline_;
    std::set<std::string> tried_;
};

// Removes one of `parts` chunks at a time while the rest still fails; on no
// success, cuts the chunks finer, down to single pieces.
Pieces minimised(Pieces pieces, Tester& tester)
{
    std::size_t parts = 2;
    while (!pieces.empty() && !tester.exhausted()) {
        parts = std::min(parts, pieces.size());
        // Rounded up so that `parts` chunks cover everything: 7 pieces in 2 parts give chunks of 4
        // and 3. The last may be short, hence the min below.
        const std::size_t chunk = (pieces.size() + parts - 1) / parts;
        bool removed = false;
        for (std::size_t start = 0; start < pieces.size() && !removed; start += chunk) {
            Pieces rest{pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(start)};
            rest.insert(rest.end(), pieces.begin() + static_cast<std::ptrdiff_t>(std::min(start + chunk, pieces.size())),
                        pieces.end());
            if (tester.fails(joined(rest))) {
                pieces = std::move(rest);
                // One part fewer keeps the chunk size about the same: 8 pieces in 4 parts lose 2,
                // and the 6 left in 3 parts are again cut by twos.
                parts = std::max<std::size_t>(parts - 1, 2);
                removed = true;
            }
        }
        if (removed) continue;
        // With as many parts as pieces each chunk was a single piece, and none could go.
        if (parts >= pieces.size()) break;
        parts = std::min(parts * 2, pieces.size());
    }
    return pieces;
}

}  // namespace

std::string shrunk(std::string source, const std::function<bool(const std::string&)>& still_fails,
                   std::size_t most_tries, std::chrono::steady_clock::time_point deadline)
{
    Tester tester{still_fails, most_tries, deadline};
    source = joined(minimised(lines_of(source), tester));
    return joined(minimised(characters_of(source), tester));
}

int shrunk_depth(int depth, const std::function<bool(int)>& still_fails,
                 std::chrono::steady_clock::time_point deadline)
{
    int low = 1;
    while (low < depth && std::chrono::steady_clock::now() < deadline) {
        // `depth` is taken to fail without a test, and depths below `low` are taken to pass. From
        // 100 the first try is 50; a failure makes 50 the new depth, a pass moves low to 51. At
        // the deadline `depth` is thus still the smallest one known to fail.
        const int middle = low + (depth - low) / 2;
        if (still_fails(middle)) {
            depth = middle;
        } else {
            low = middle + 1;
        }
    }
    return depth;
}
