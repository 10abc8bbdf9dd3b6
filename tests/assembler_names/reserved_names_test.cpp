// The names asmrun notes, found again with the installed nasm: every name
// of up to four letters and every word in nasm's own program is declared as
// the engine declares a variable and read and written as a listing does,
// and a name is noted when nasm fails on it or makes other bytes than a
// plain name's. The test prints the list it found, sorted, as the engine's
// table is written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assembler.h"
#include "files.h"
#include "nasm_process.h"
#include "private_dir.h"
#include "reserved_names.h"
#include "share_work.h"

namespace {

// Each name takes 8 bytes; a batch must fit in one 64K segment.
constexpr std::size_t batch_size = 7000;
constexpr std::size_t workers = 4;

std::filesystem::path nasm_program()
{
    std::istringstream path{std::getenv("PATH") ? std::getenv("PATH") : ""};
    for (std::string dir; std::getline(path, dir, ':');)
        if (std::filesystem::exists(std::filesystem::path{dir} / "nasm")) return std::filesystem::path{dir} / "nasm";
    return {};
}

std::set<std::string> candidate_names()
{
    std::set<std::string> names;
    std::string name;
    for (int length = 1; length <= 4; ++length) {
        name.assign(static_cast<std::size_t>(length), 'A');
        while (true) {
            names.insert(name);
            int at = length - 1;
            while (at >= 0 && name[static_cast<std::size_t>(at)] == 'Z') name[static_cast<std::size_t>(at--)] = 'A';
            if (at < 0) break;
            ++name[static_cast<std::size_t>(at)];
        }
    }
    std::string word;
    for (const char c : file_bytes(nasm_program()) + '\0') {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (letter) word += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
        else if (!word.empty()) names.insert(std::exchange(word, ""));
    }
    return names;
}

// The three source lines of a name: the listing's read and write, and the
// engine's data word.
std::string lines_of(const std::string& name)
{
    return "\tMOV   AX,[" + name + "]\n\tMOV   [" + name + "],AX\n" + data_word(name, 0);
}

std::string hex_word(unsigned value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[value >> 4 & 15], digits[value & 15], digits[value >> 12 & 15], digits[value >> 8 & 15]};
}

struct ListedLine {
    unsigned offset = 0;
    std::string bytes;
};

// nasm's listing, by source line: the offset and the bytes it made.
std::map<int, ListedLine> listed_lines(const std::string& listing)
{
    std::map<int, ListedLine> lines;
    std::istringstream rows{listing};
    for (std::string row; std::getline(rows, row);) {
        std::istringstream fields{row};
        int number = 0;
        std::string offset, bytes;
        if (fields >> number >> offset >> bytes && offset.size() == 8)
            lines[number] = {static_cast<unsigned>(std::stoul(offset, nullptr, 16)), bytes};
    }
    return lines;
}

// A plain name makes A1 and A3 with its word's address (which the listing
// shows from the start of the image), then the zero word.
bool assembles_as_plain(const std::map<int, ListedLine>& lines, int first_line)
{
    const auto read = lines.find(first_line), write = lines.find(first_line + 1), word = lines.find(first_line + 2);
    if (read == lines.end() || write == lines.end() || word == lines.end()) return false;
    const std::string address = "[" + hex_word(word->second.offset) + "]";
    return read->second.bytes == "A1" + address && write->second.bytes == "A3" + address &&
           write->second.offset == read->second.offset + 3 && word->second.offset == read->second.offset + 6 &&
           word->second.bytes == "0000";
}

// The line numbers of nasm's error messages for program.asm.
std::set<int> failed_lines(const std::string& messages)
{
    std::set<int> lines;
    std::istringstream rows{messages};
    for (std::string row; std::getline(rows, row);)
        if (const std::size_t at = row.find(".asm:"); at != std::string::npos)
            lines.insert(std::atoi(row.c_str() + at + 5));
    return lines;
}

// Adds to refused the names of the batch that nasm cannot take.
void refuse_from_batch(std::vector<std::string> batch, std::set<std::string>& refused)
{
    while (!batch.empty()) {
        const PrivateDir dir;
        std::string source{source_head};
        for (const std::string& name : batch) source += lines_of(name);
        write_file(dir.path() / "program.asm", source);
        const NasmRun nasm = run_nasm(dir.path(), {});
        std::vector<std::string> taken;
        if (nasm.status != 0) {
            const std::set<int> failed = failed_lines(nasm.messages);
            ASSERT_FALSE(failed.empty()) << nasm.messages;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const int first = source_head_lines + 1 + 3 * static_cast<int>(i);
                const bool fails = failed.contains(first) || failed.contains(first + 1) || failed.contains(first + 2);
                if (fails) refused.insert(batch[i]);
                else taken.push_back(batch[i]);
            }
            batch = std::move(taken);
            continue;
        }
        const auto lines = listed_lines(file_bytes(dir.path() / "program.lst"));
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (!assembles_as_plain(lines, source_head_lines + 1 + 3 * static_cast<int>(i))) refused.insert(batch[i]);
        return;
    }
}

TEST(ReservedNames, AreTheNamesTheInstalledNasmCannotTakeAsVariables)
{
    ASSERT_FALSE(nasm_program().empty()) << "nasm not found on PATH";
    const std::set<std::string> candidates = candidate_names();
    std::vector<std::vector<std::string>> batches(1);
    for (const std::string& name : candidates) {
        if (batches.back().size() == batch_size) batches.emplace_back();
        batches.back().push_back(name);
    }
    std::vector<std::set<std::string>> found(batches.size());
    share_work(batches.size(), workers - 1, [&](std::size_t i) { refuse_from_batch(batches[i], found[i]); });
    std::set<std::string> refused;
    for (const std::set<std::string>& of_batch : found) refused.insert(of_batch.begin(), of_batch.end());
    ASSERT_FALSE(refused.contains("PLAIN"));
    ASSERT_TRUE(refused.contains("BX"));

    std::cout << candidates.size() << " names tried; refused (" << refused.size() << "):\n";
    for (const std::string& name : refused) std::cout << '"' << name << "\", ";
    std::cout << '\n';
    for (const std::string& name : candidates)
        EXPECT_EQ(is_reserved_name(name), refused.contains(name)) << name;
}

}  // namespace
