// Words sorted by their length, with a lambda as the comparison.
// listing: construct temporary 1, a std::string made by std::sort, moved from …
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

int main()
{
    std::vector<std::string> words{"pear", "fig", "banana", "kiwi", "apple", "plum"};
    std::sort(words.begin(), words.end(),
              [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::cout << words.front() << " " << words.back() << std::endl;
    return 0;
}
