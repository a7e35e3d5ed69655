// A source file with a byte that is not UTF-8 in a comment (café, in Latin-1): the compilers take
// it, and so must the tools.
#include <iostream>

int main()
{
    std::cout << "served" << std::endl;
    return 0;
}
