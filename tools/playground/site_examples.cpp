// site_examples FOLDER FILE: writes the examples' menu, as /api/examples
// answers it, to FILE for the static site.
#include <cstdio>
#include <exception>
#include <fstream>

#include "examples.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: site_examples EXAMPLES_FOLDER OUTPUT_FILE\n", stderr);
        return 2;
    }
    try {
        const std::string text = load_examples(argv[1]).dump();
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "site_examples: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "site_examples: %s\n", failure.what());
        return 1;
    }
    return 0;
}
