// Reading through a null pointer: the program dies of SIGSEGV.
#include <iostream>

int main()
{
    std::cout << "about to crash" << std::endl;
    volatile int* nowhere = nullptr;
    return *nowhere;
}
