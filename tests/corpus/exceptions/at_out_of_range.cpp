// vector::at checks its index and throws; the program catches it.
#include <iostream>
#include <stdexcept>
#include <vector>

int main()
{
    std::vector<int> v{1, 2, 3};
    try {
        std::cout << v.at(7) << std::endl;
    } catch (const std::out_of_range& error) {
        std::cout << "caught out_of_range" << std::endl;
    }
    return 0;
}
