// An exception nothing catches ends the program through std::terminate.
#include <iostream>
#include <stdexcept>
#include <vector>

int main()
{
    std::vector<int> v{1};
    std::cout << "before" << std::endl;
    v.at(3) = 4;
    std::cout << "never" << std::endl;
    return 0;
}
