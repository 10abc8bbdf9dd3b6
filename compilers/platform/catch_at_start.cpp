#include "runtime.h"

// A keyboard break in the first moments of a run must end it with status
// 255 like any other, not kill it by the signal: the handler goes in from
// the executable's pre-initialisation array, which the dynamic loader runs
// before any library's constructors and before main. Only the loader's own
// mapping of the libraries comes before it.
namespace {

void catch_signals_at_start(int, char**, char**)
{
    catch_run_signals();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const at_start)(int, char**, char**) = catch_signals_at_start;

}  // namespace
