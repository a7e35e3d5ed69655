// write(2) straight to the file descriptors, and std::cerr for errors.
#include <iostream>
#include <unistd.h>

int main()
{
    write(1, "raw\n", 4);
    std::cerr << "a warning" << std::endl;
    std::cout << "after" << std::endl;
    return 0;
}
