// A string moved out of a vector takes its characters along: the block they are in is freed by
// the string that holds it then (its assignment of a longer string, its destructor), and named
// for it, not for the element it was allocated for.
// listing: allocate block 2: … bytes, for the characters of words[0]
// listing: construct keep (std::string), moved from words[0]: "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
// listing: free block 2: … bytes, for keep's characters
// listing: free block 5: … bytes, for keep's characters
#include <iostream>
#include <string>
#include <utility>
#include <vector>

int main()
{
    std::vector<std::string> words;
    words.reserve(2);
    words.emplace_back(30, 'a');
    words.emplace_back(30, 'b');
    std::string keep = std::move(words[0]);
    words.pop_back();
    std::string longer(60, 'c');
    keep = longer;
    std::cout << keep.size() << ' ' << words.size() << std::endl;
    return 0;
}
