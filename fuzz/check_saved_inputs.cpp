// Re-checks inputs that the fuzzer saved, with the checks of the property
// tests: every file is run through the named program and every property
// that applies to an arbitrary input must hold.
//   usage: fuzz_check PROGRAM FILE...

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "files.h"
#include "parallel_faults.h"
#include "relations.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_check PROGRAM FILE...\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::vector<std::string> files(argv + 2, argv + argc);
    std::vector<std::string> inputs;
    try {
        for (const std::string& file : files) inputs.push_back(file_bytes(file));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fuzz_check: %s\n", error.what());
        return 2;
    }
    const Faults faults = parallel_faults(files.size(), [&](std::size_t i) -> std::string {
        Rng rng{i};
        std::string fault = saved_input_fault(program, inputs[i], rng);
        return fault.empty() ? fault : files[i] + ": " + fault;
    });
    for (const std::string& fault : faults.first) std::printf("%s\n", fault.c_str());
    if (faults.count == 0)
        std::printf("%s: %zu saved inputs checked, no faults\n", program.c_str(), files.size());
    else
        std::printf("%s: %zu saved inputs checked, %zu FAULTS (the first %zu above)\n", program.c_str(), files.size(),
                    faults.count, faults.first.size());
    return faults.count == 0 ? 0 : 1;
}
