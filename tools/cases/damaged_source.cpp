// Damaged sources: a generated text with a few of the faults a typist makes.

#include "damaged_source.h"

#include <cctype>

namespace {

std::string random_letters(Rng& rng, std::size_t count)
{
    std::string letters;
    for (std::size_t i = 0; i < count; ++i) letters += static_cast<char>((rng.percent(50) ? 'a' : 'A') + rng.below(26));
    return letters;
}

}  // namespace

// Each damage works on the result of the one before, so its position is drawn from the current
// length, which may be 0 after a cut.
std::string corrupted(Rng& rng, std::string text)
{
    for (std::size_t damages = 1 + rng.below(3); damages > 0; --damages) {
        // May equal the size, so that insertions can also land after the last byte. Replacing and
        // erasing need a byte to work on and do nothing there.
        const std::size_t at = rng.below(text.size() + 1);
        const bool inside = at < text.size();
        switch (rng.below(10)) {
        case 0: if (inside) text[at] = rng.byte(); break;
        case 1: text.insert(at, 1, rng.byte()); break;
        case 2: if (inside) text.erase(at, 1); break;
        case 3: text.insert(at, 1, '\x1a'); break;
        case 4: text = recased(rng, std::move(text)); break;
        case 5: text.insert(at, 1, blank_bytes[rng.below(4)]); break;
        // 200 to 599 letters, as one run.
        case 6: text.insert(at, random_letters(rng, 200 + rng.below(400))); break;
        // One digit repeated 1 to 400 times.
        case 7: text.insert(at, std::string(1 + rng.below(400), static_cast<char>('0' + rng.below(10)))); break;
        case 8: text.insert(at, text.substr(rng.below(text.size() + 1), rng.below(40))); break;
        default: text.resize(at);
        }
    }
    return text;
}

// Flipping bit 0x20 swaps the case of an ASCII letter: 'A' is 0x41 and 'a' is 0x61. The length
// stays the same.
std::string recased(Rng& rng, std::string text)
{
    for (char& c : text)
        if (std::isalpha(static_cast<unsigned char>(c)) && rng.percent(50)) c = static_cast<char>(c ^ 0x20);
    return text;
}
