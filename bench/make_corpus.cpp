// Writes a synthetic benchmark corpus to standard output, the same bytes on every machine:
//   make_corpus prose MEGABYTES   sentences over a Zipf-distributed vocabulary of 25,000 words
//   make_corpus code MEGABYTES    C-like statements over ~400,000 identifiers and literals
// Only std::mt19937's output sequence, which the standard fixes, is used as the source of
// randomness; the distributions are computed here so that no library's choice leaks in.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Every random choice takes one engine output through unit(), so adding, dropping or reordering a
// draw changes all the text generated after it.
class Source {
public:
    explicit Source(std::uint32_t seed) : engine(seed) {}

    // A number in [0, n).
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(unit() * static_cast<double>(n)); }

    // A number in [0, 1).
    double unit() { return static_cast<double>(engine()) / 4294967296.0; }

private:
    std::mt19937 engine;
};

// Ranks drawn with probability proportional to 1 / (rank + 1)^exponent.
class Zipf {
public:
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): swapped, they would not pass -Wconversion
    Zipf(std::size_t size, double exponent) : cumulative(size)
    {
        // Running sums of the weights, scaled so that the last is exactly 1. With size 3 and
        // exponent 1 the sums 1, 1.5, 1.833 become 0.545, 0.818, 1.
        double total = 0;
        for (std::size_t rank = 0; rank < size; ++rank) {
            total += 1.0 / std::pow(static_cast<double>(rank + 1), exponent);
            cumulative[rank] = total;
        }
        for (double& c : cumulative) {
            c /= total;
        }
    }

    std::size_t draw(Source& source) const
    {
        // Finds the first rank whose cumulative share exceeds the draw: in a table of 0.545,
        // 0.818, 1 a draw of 0.6 gives rank 1. The table must not be empty, or size() - 1 would
        // wrap around.
        const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), source.unit());
        return std::min(static_cast<std::size_t>(it - cumulative.begin()), cumulative.size() - 1);
    }

private:
    std::vector<double> cumulative;
};

// The nucleus is never empty, so a count of at least 1 yields a word starting with a lowercase
// letter; the capitalising in prose() and code() depends on that. The repeated empty codas leave a
// quarter of the syllables open on average.
std::string syllables(Source& source, std::size_t count)
{
    static const std::vector<std::string> onsets = {"",  "b", "c", "d", "f",  "g",  "h",  "l",  "m",  "n",  "p",  "r",
                                                    "s", "t", "v", "w", "br", "ch", "cl", "gr", "sh", "st", "th", "tr"};
    static const std::vector<std::string> nuclei = {"a", "e", "i", "o", "u", "ea", "ou", "ai", "ie", "oo"};
    static const std::vector<std::string> codas = {"", "", "", "n", "r", "s", "t", "l", "nd", "st", "ng", "ck"};
    std::string word;
    for (std::size_t i = 0; i < count; ++i) {
        word += onsets[source.below(onsets.size())];
        word += nuclei[source.below(nuclei.size())];
        word += codas[source.below(codas.size())];
    }
    return word;
}

// Common words are short: the length in syllables grows with the rank.
std::vector<std::string> vocabulary(Source& source, std::size_t size)
{
    std::vector<std::string> words;
    words.reserve(size);
    for (std::size_t rank = 0; rank < size; ++rank) {
        // Ranks 0 to 99 get one or two syllables, ranks up to 2999 two or three, the rest three or
        // four. Duplicate words are kept.
        const std::size_t base = rank < 100 ? 1 : rank < 3000 ? 2 : 3;
        words.push_back(syllables(source, base + source.below(2)));
    }
    return words;
}

void prose(std::size_t bytes)
{
    Source source(20261222);
    const std::vector<std::string> words = vocabulary(source, 25000);
    const Zipf zipf(words.size(), 1.07);
    std::string out;
    std::size_t written = 0;
    std::size_t column = 0;
    bool sentence_start = true;
    while (written < bytes) {
        std::string word = words[zipf.draw(source)];
        if (sentence_start) {
            // Works on a copy of the word, so the vocabulary itself stays lowercase.
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
            sentence_start = false;
        }
        const double mark = source.unit();
        // One draw settles the punctuation: 7% of words end a sentence, 5% take a comma, 0.5% a
        // semicolon.
        if (mark < 0.07) {
            word += '.';
            sentence_start = true;
        } else if (mark < 0.12) {
            word += ',';
        } else if (mark < 0.125) {
            word += ';';
        }
        if (column + word.size() > 72) {
            out += '\n';
            column = 0;
            if (sentence_start && source.unit() < 0.2) {
                out += '\n';
            }
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        // written grows only here, so the loop can end only just after a flush and the size is met
        // in blocks slightly over 1 MiB: a request for 3 MiB takes three flushes.
        if (out.size() > (1U << 20)) {
            written += out.size();
            std::cout << out;
            out.clear();
        }
    }
    std::cout << out << '\n';
}

void code(std::size_t bytes)
{
    Source source(1226);
    // With 2,500 entries no rank reaches the longest class, so a part has at most three syllables.
    const std::vector<std::string> parts = vocabulary(source, 2500);
    std::vector<std::string> names;
    names.reserve(400000);
    for (std::size_t i = 0; i < 400000; ++i) {
        const std::string& first = parts[source.below(parts.size())];
        std::string second = parts[source.below(parts.size())];
        // Half the names are joined by a capital and half by an underscore: "rose" and "tin" give
        // roseTin or rose_tin.
        if (source.unit() < 0.5) {
            second[0] = static_cast<char>(second[0] - 'a' + 'A');
            names.push_back(first + second);
        } else {
            names.push_back(first + '_');
            names.back() += second;
        }
    }
    // The smaller exponent flattens the curve compared with prose(), giving rare names a larger
    // share.
    const Zipf zipf(names.size(), 0.9);
    static const std::vector<std::string> types = {"int", "auto", "const char*", "std::size_t", "double", "bool"};
    static const std::vector<std::string> operators = {"+", "-", "*", "/", "<<", "&&", "||", "==", "<", "%"};
    auto name = [&] { return names[zipf.draw(source)]; };
    auto literal = [&] { return std::to_string(source.below(100000)); };
    std::string out;
    std::size_t written = 0;
    std::size_t depth = 1;
    while (written < bytes) {
        const std::string indent(4 * depth, ' ');
        const double kind = source.unit();
        if (kind < 0.45) {
            out += indent + types[source.below(types.size())] + " " + name() + " = " + name() + "(" + name() + ", " +
                   literal() + ");\n";
        } else if (kind < 0.75) {
            // The operator gets an equals sign appended, so "+" is written as "+=".
            out += indent + name() + " " + operators[source.below(operators.size())] + "= " + name() + "[" + literal() +
                   "];\n";
        } else if (kind < 0.85 && depth < 6) {
            // depth stays between 1 and 6. At 6 this range of draws falls through to the closing
            // branch, and at 1 a draw that would close a block writes a comment line instead.
            out +=
                indent + "if (" + name() + " " + operators[source.below(operators.size())] + " " + literal() + ") {\n";
            ++depth;
        } else if (depth > 1) {
            // Lowered before indenting, so the brace lines up with its if: one opened at depth 2
            // has 8 spaces, its body 12, its brace 8 again.
            --depth;
            out += std::string(4 * depth, ' ') + "}\n";
        } else {
            out += "\n// " + name() + ": " + name() + " " + name() + "\n";
        }
        if (out.size() > (1U << 20)) {
            written += out.size();
            std::cout << out;
            out.clear();
        }
    }
    std::cout << out;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 2 || (args[0] != "prose" && args[0] != "code")) {
        std::cerr << "usage: make_corpus prose|code MEGABYTES\n";
        return 2;
    }
    const std::size_t bytes = std::stoul(args[1]) << 20;
    if (args[0] == "prose") {
        prose(bytes);
    } else {
        code(bytes);
    }
    // A failed write leaves the stream in its error state, so one test here covers the earlier
    // blocks too.
    return std::cout ? 0 : 1;
}
