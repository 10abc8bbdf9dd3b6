// Re-checks inputs that the fuzzer saved, with the checks of the property
// tests: every file is run through the named program and every property
// that applies to an arbitrary input must hold.
//   usage: fuzz_check PROGRAM FILE...

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "parallel_checks.h"
#include "relations.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_check PROGRAM FILE...\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::vector<std::string> files(argv + 2, argv + argc);
    const std::vector<std::string> faults = parallel_faults(files.size(), [&](std::size_t i) -> std::string {
        std::ifstream file{files[i], std::ios::binary};
        const std::string input{std::istreambuf_iterator<char>{file}, {}};
        Rng rng{i};
        std::string fault = saved_input_fault(program, input, rng);
        return fault.empty() ? fault : files[i] + ": " + fault;
    });
    for (const std::string& fault : faults) std::printf("%s\n", fault.c_str());
    std::printf("%s: %zu saved inputs checked, %s\n", program.c_str(), files.size(),
                faults.empty() ? "no faults" : "FAULTS (the first ten above)");
    return faults.empty() ? 0 : 1;
}
