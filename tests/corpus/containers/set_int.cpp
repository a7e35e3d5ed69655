// A set keeps one of each value, in order.
#include <iostream>
#include <set>

int main()
{
    std::set<int> seen;
    for (int n : {5, 3, 5, 8, 1}) {
        seen.insert(n);
    }
    seen.erase(3);
    for (int n : seen) {
        std::cout << n << std::endl;
    }
    return 0;
}
