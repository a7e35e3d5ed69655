// A std::bad_alloc the program throws itself, far from any memory limit.
#include <iostream>
#include <new>

int main()
{
    try {
        throw std::bad_alloc();
    } catch (const std::bad_alloc& error) {
        std::cout << "caught bad_alloc" << std::endl;
    }
    throw std::bad_alloc();
}
