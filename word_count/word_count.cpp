// Counts the words of the file "inFile" with a std::map and lists each distinct word with
// its count. The map keeps its keys sorted, so the words come out in byte-wise order.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

int main()
{
    // 64-bit counts: one word can occur more than 2^31 - 1 times in a large file.
    std::map<std::string, std::int64_t> table;
    std::ifstream in("inFile");
    std::string word;

    // >> skips whitespace, then reads up to the next whitespace byte; it fails at end of file.
    // A missing or unreadable file fails at once, so it simply gives no output.
    while (in >> word) {
        ++table[word];  // a new word enters the map with count 0
    }
    in.close();

    for (const auto& entry : table) {
        std::cout << entry.first << '\t' << entry.second << std::endl;
    }

    // endl flushed every line, so a write that failed has set the stream's error state by now.
    if (!std::cout) {
        std::cerr << "word_count: could not write the output" << std::endl;
        return 1;
    }
    return 0;
}
