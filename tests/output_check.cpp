// Compares a program's captured standard output with what it must be.
//
//   output_check exact EXPECTED ACTUAL
//       Byte for byte, the final newline included. A line of EXPECTED that is exactly
//       "@{uint}" stands for a value the standard library decides: the actual line must be a
//       plain decimal number. "@{uint>=N}" requires that number to be at least N as well.
//       "@{line N}" stands for whatever the actual output's earlier line N holds, where the
//       library decides a value but the standard makes it the same as an earlier one.
//
//   output_check lifetime ACTUAL A B C
//       The destructor trace of a vector<X> declared before three locals that end up holding
//       A, B and C and were copied into it while holding 1, 2 and 3. Every line must read
//       "Destructor invoked for X object with p = <n>"; the last six lines must be the locals
//       (C, B, A: the reverse of their construction) and then the vector's elements, which
//       hold 1, 2 and 3 once each in an order the library picks; every earlier line (copies
//       made inside push_back) must carry 1, 2 or 3.
//
// Exit status: 0 when the output is right, 1 with a report when it is not, 2 on misuse.
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Text {
    std::vector<std::string> lines;
    bool ends_with_newline = false;
};

std::optional<std::string> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Text split_lines(const std::string& bytes)
{
    Text text;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            text.lines.push_back(bytes.substr(start));
            return text;
        }
        text.lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    text.ends_with_newline = !bytes.empty();
    return text;
}

// Shows a line with its control and non-ASCII bytes escaped, so spaces and tabs are visible.
std::string shown(const std::string& line)
{
    std::ostringstream out;
    out << '"';
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\t') {
            out << "\\t";
        } else if (byte == '"' || byte == '\\') {
            out << '\\' << c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            const char* digits = "0123456789abcdef";
            out << "\\x" << digits[byte >> 4] << digits[byte & 0xF];
        } else {
            out << c;
        }
    }
    out << '"';
    return out.str();
}

// A plain decimal number: digits only, no sign, no leading zero unless it is 0 itself.
bool is_plain_decimal(const std::string& s)
{
    if (s.empty() || s.size() > 19) {
        return false;
    }
    if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return s == "0" || s[0] != '0';
}

// The 0-based index of the earlier line that "@{line N}" on line `at` (0-based) stands for.
std::optional<std::size_t> earlier_line(const std::string& expected, std::size_t at)
{
    const std::string mark = "@{line ";
    if (expected.rfind(mark, 0) != 0 || expected.back() != '}') {
        return std::nullopt;
    }
    const std::string number = expected.substr(mark.size(), expected.size() - mark.size() - 1);
    if (!is_plain_decimal(number) || number == "0" || std::stoull(number) > at) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoull(number) - 1);
}

// Checks one actual line against one expected line, which may be a mask.
std::optional<std::string> line_mismatch(const std::string& expected, const std::string& actual)
{
    const std::string any_number = "@{uint}";
    const std::string at_least = "@{uint>=";
    if (expected == any_number) {
        if (!is_plain_decimal(actual)) {
            return "expected a decimal number, got " + shown(actual);
        }
        return std::nullopt;
    }
    if (expected.rfind(at_least, 0) == 0 && expected.back() == '}') {
        const std::string bound = expected.substr(at_least.size(), expected.size() - at_least.size() - 1);
        if (!is_plain_decimal(actual)) {
            return "expected a decimal number of at least " + bound + ", got " + shown(actual);
        }
        if (std::stoull(actual) < std::stoull(bound)) {
            return "expected a number of at least " + bound + ", got " + actual;
        }
        return std::nullopt;
    }
    if (expected != actual) {
        return "expected " + shown(expected) + ", got " + shown(actual);
    }
    return std::nullopt;
}

int check_exact(const std::string& expected_bytes, const std::string& actual_bytes)
{
    const Text expected = split_lines(expected_bytes);
    const Text actual = split_lines(actual_bytes);
    const std::size_t common = std::min(expected.lines.size(), actual.lines.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const auto earlier = earlier_line(expected.lines[i], i)) {
            if (actual.lines[i] != actual.lines[*earlier]) {
                std::cout << "line " << i + 1 << ": expected what line " << *earlier + 1 << " holds, "
                          << shown(actual.lines[*earlier]) << ", got " << shown(actual.lines[i]) << '\n';
                return 1;
            }
            continue;
        }
        if (const auto why = line_mismatch(expected.lines[i], actual.lines[i])) {
            std::cout << "line " << i + 1 << ": " << *why << '\n';
            return 1;
        }
    }
    if (expected.lines.size() != actual.lines.size()) {
        std::cout << "expected " << expected.lines.size() << " lines, got " << actual.lines.size() << '\n';
        return 1;
    }
    if (expected.ends_with_newline != actual.ends_with_newline) {
        std::cout << (expected.ends_with_newline ? "the last line lacks its newline\n"
                                                 : "the last line has a newline it must not have\n");
        return 1;
    }
    return 0;
}

int check_lifetime(const std::string& actual_bytes, const std::vector<std::string>& locals)
{
    const std::string prefix = "Destructor invoked for X object with p = ";
    const std::vector<std::string> inserted = {"1", "2", "3"};
    const Text actual = split_lines(actual_bytes);
    const std::size_t count = actual.lines.size();

    if (!actual.ends_with_newline) {
        std::cout << "the output does not end with a newline\n";
        return 1;
    }
    std::vector<std::string> values;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& line = actual.lines[i];
        if (line.rfind(prefix, 0) != 0 || !is_plain_decimal(line.substr(prefix.size()))) {
            std::cout << "line " << i + 1 << ": not a destructor line: " << shown(line) << '\n';
            return 1;
        }
        values.push_back(line.substr(prefix.size()));
    }
    if (count < 6) {
        std::cout << "expected at least 6 lines, got " << count << '\n';
        return 1;
    }
    const std::size_t own = count - 6;
    for (std::size_t i = 0; i < own; ++i) {
        if (std::find(inserted.begin(), inserted.end(), values[i]) == inserted.end()) {
            std::cout << "line " << i + 1 << ": a copy made inside push_back holds " << values[i]
                      << ", not 1, 2 or 3\n";
            return 1;
        }
    }
    // The locals die first, in the reverse order of their construction.
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string& wanted = locals[2 - k];
        if (values[own + k] != wanted) {
            std::cout << "line " << own + k + 1 << ": local object " << 3 - k << " should die now with " << wanted
                      << ", got " << values[own + k] << '\n';
            return 1;
        }
    }
    std::vector<std::string> elements(values.begin() + static_cast<std::ptrdiff_t>(own + 3), values.end());
    std::sort(elements.begin(), elements.end());
    if (elements != inserted) {
        std::cout << "the last three lines should be the vector's elements 1, 2 and 3, once each, got "
                  << values[own + 3] << ", " << values[own + 4] << ", " << values[own + 5] << '\n';
        return 1;
    }
    return 0;
}

int usage()
{
    std::cerr << "usage: output_check exact EXPECTED ACTUAL\n"
                 "       output_check lifetime ACTUAL A B C\n";
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "exact") {
        const auto expected = read_file(args[1]);
        const auto actual = read_file(args[2]);
        if (!expected || !actual) {
            std::cerr << "output_check: cannot read " << (expected ? args[2] : args[1]) << '\n';
            return 2;
        }
        return check_exact(*expected, *actual);
    }
    if (args.size() == 5 && args[0] == "lifetime") {
        const auto actual = read_file(args[1]);
        if (!actual) {
            std::cerr << "output_check: cannot read " << args[1] << '\n';
            return 2;
        }
        return check_lifetime(*actual, {args[2], args[3], args[4]});
    }
    return usage();
}
