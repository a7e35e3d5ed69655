// An exception of the program's own, thrown through a function with a local that dies on the way.
// Its storage is listed under both libraries, by the C function that gave it (libc++abi's is
// posix_memalign), and so is its free once the catch clause is done with it.
// listing: allocate block …: … bytes, for the exception being thrown, by …
// listing: free block …: … bytes, for the exception being thrown, by …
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
