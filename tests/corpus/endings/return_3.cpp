// main returns a status other than 0.
#include <iostream>
#include <vector>

int main()
{
    std::vector<int> v{1, 2};
    std::cout << "leaving with 3" << std::endl;
    return 3;
}
