// A vector of ints grown, edited in the middle and shrunk.
#include <iostream>
#include <vector>

int main()
{
    std::vector<int> v;
    for (int i = 1; i <= 5; ++i) {
        v.push_back(i * 10);
    }
    v.insert(v.begin() + 1, 15);
    v.erase(v.begin() + 3);
    v.reserve(20);
    v.resize(8);
    std::cout << "size " << v.size() << ", front " << v.front() << ", back " << v.back() << std::endl;
    v.clear();
    v.shrink_to_fit();
    std::cout << "empty " << v.empty() << std::endl;
    return 0;
}
