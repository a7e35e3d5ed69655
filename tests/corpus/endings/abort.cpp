// abort ends the program at once, with SIGABRT.
#include <cstdlib>
#include <iostream>

int main()
{
    std::cout << "about to abort" << std::endl;
    std::abort();
}
