#include "fault_source_line.h"

#include "compile_trace.h"
#include "failure.h"

std::optional<int> source_line_of(const Compiled& compiled, const std::string& compiler, int listing_line)
{
    TraceReader reader(0);
    try {
        reader.take(run_trace_variant(compiler, compiled.source).trace);
    } catch (const Failure&) {
        return std::nullopt;
    }
    const CompileTrace trace = reader.finish();
    if (!trace.complete) return std::nullopt;
    for (const SourceLineCode& code : map_from_trace(compiled.source, compiled.output, trace).lines)
        if (code.count > 0 && listing_line >= code.first_listing_line && listing_line < code.first_listing_line + code.count)
            return code.source_line;
    return std::nullopt;
}
