// With sync_with_stdio(false) std::cout keeps a buffer of its own.
#include <iostream>

int main()
{
    std::ios::sync_with_stdio(false);
    std::cout << "fast " << 1 << '\n';
    std::cout << "fast " << 2 << std::endl;
    return 0;
}
