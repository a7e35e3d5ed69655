// A map from a word to the lines it is on.
#include <iostream>
#include <map>
#include <string>
#include <vector>

int main()
{
    std::map<std::string, std::vector<int>> index;
    index["cat"].push_back(1);
    index["dog"].push_back(2);
    index["cat"].push_back(3);
    std::cout << "cat on " << index["cat"].size() << " lines" << std::endl;
    return 0;
}
