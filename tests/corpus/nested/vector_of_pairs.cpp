// Pairs of a name and a score, sorted by score.
#include <algorithm>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

int main()
{
    std::vector<std::pair<std::string, int>> scores{{"ann", 7}, {"bo", 3}, {"cy", 9}};
    std::sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<std::pair<std::string, int>> copy = scores;
    std::cout << copy.front().first << " " << copy.back().first << std::endl;
    return 0;
}
