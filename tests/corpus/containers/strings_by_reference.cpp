// A std::string changed through a reference (auto& in a range-for) is changed by one of the
// library's calls, which the trace does not follow: the change seen in memory says so, and does
// not claim that no function ran for it.
// listing: change words[0] (…): "one" becomes "one?"; seen in memory: the library's call that changed it is not …
// listing: change words[1] (…): "two" becomes "two?"; seen in memory: the library's call that changed it is not …
// listing: change marks["ann"] (…): {"ann", []} becomes {"ann", [7]}; seen in memory: the library's call that …
// listing: change counts["ann"] (…): {"ann", 1} becomes {"ann", 2}; seen in memory: no function ran for it
#include <array>
#include <iostream>
#include <map>
#include <string>
#include <vector>

int main()
{
    std::array<std::string, 2> words = {"one", "two"};
    for (auto& w : words) {
        w += "?";
    }
    std::map<std::string, std::vector<int>> marks;
    marks["ann"];
    marks["ann"].push_back(7);
    std::map<std::string, int> counts;
    counts["ann"] = 1;
    ++counts["ann"];
    std::cout << words[0] << words[1] << marks.size() << counts["ann"] << '\n';
    return 0;
}
