// A map's key made from a temporary string is moved into the map's element, whichever way the
// element is made, and the temporary left behind dies empty.
// listing: construct ages["ann"] (std::pair<…>), its key moved from a temporary std::string: {"ann", 0}
// listing: construct ages["bo"] (std::pair<…>), its key moved from a temporary std::string: {"bo", 2}
// listing: construct ages["cy"] (std::pair<…>), its key moved from a temporary std::string: {"cy", 3}
// listing: construct pairs[0] (…), its first member moved from a temporary std::string: {"di", 4}
// listing: destroy a temporary std::string "" (moved from)
// listing: construct a temporary std::string "ann", from a value
// listing: destroy a temporary std::string "ann"
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

int main()
{
    std::map<std::string, int> ages;
    ages[std::string("ann")] = 1;
    ages.emplace(std::string("bo"), 2);
    ages.try_emplace(std::string("cy"), 3);
    ages[std::string("ann")] = 5;
    std::vector<std::pair<std::string, int>> pairs;
    pairs.emplace_back(std::string("di"), 4);
    std::cout << ages.size() << ' ' << ages["ann"] << ' ' << pairs[0].first << '\n';
    return 0;
}
