// Deliberate faults, one per argument, that a checked build must catch. A build in which the
// test of a canary passes has its checks on; one in which it fails has them silently off.
//   stale_iterator   reads through an iterator that an insertion has invalidated
//   signed_overflow  overflows an int
#include <climits>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    const std::string fault = argc > 1 ? argv[1] : "";
    if (fault == "stale_iterator") {
        std::vector<int> v(3);
        const std::vector<int>::iterator stale = v.begin();
        v.insert(v.begin(), 9);  // full, so it moves to new storage
        std::cout << *stale << std::endl;
        return 0;
    }
    if (fault == "signed_overflow") {
        volatile int big = INT_MAX;
        const int sum = big + 1;
        std::cout << sum << std::endl;
        return 0;
    }
    std::cerr << "usage: canary stale_iterator|signed_overflow" << std::endl;
    return 2;
}
