// An exception of the program's own, thrown through a function with a local that dies on the way.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

void check(int n)
{
    std::vector<int> scratch{n, n};
    if (n > 2) {
        throw std::invalid_argument("too big: " + std::to_string(n));
    }
}

int main()
{
    try {
        check(1);
        check(5);
    } catch (const std::invalid_argument& error) {
        std::cout << error.what() << std::endl;
    }
    return 0;
}
