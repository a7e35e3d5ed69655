// A hash set with a rehash along the way.
#include <iostream>
#include <unordered_set>

int main()
{
    std::unordered_set<int> ids;
    for (int i = 0; i < 20; ++i) {
        ids.insert(i * 7);
    }
    ids.erase(14);
    std::cout << "size " << ids.size() << ", has 21: " << ids.count(21) << std::endl;
    return 0;
}
