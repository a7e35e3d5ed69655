// A multiset keeps repeated values.
#include <iostream>
#include <set>

int main()
{
    std::multiset<int> bag{2, 2, 1};
    bag.insert(2);
    std::cout << "twos: " << bag.count(2) << std::endl;
    // Erasing by iterator removes a single 2; erasing by value would remove all three.
    bag.erase(bag.find(2));
    std::cout << "size " << bag.size() << std::endl;
    return 0;
}
