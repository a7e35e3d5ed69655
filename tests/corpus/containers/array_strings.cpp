// A std::array keeps its strings inside itself: the characters a long one allocates are that
// element's, as for a vector's strings.
// listing: allocate block 1: … bytes, for the characters of trio[1]
// listing: free block 1: … bytes, for the characters of trio[1]
#include <array>
#include <iostream>
#include <string>

int main()
{
    std::array<std::string, 3> trio{"x", "a string past the short limit", "z"};
    trio[0] = "y";
    std::cout << trio[0] << trio[1].size() << trio[2] << std::endl;
    return 0;
}
