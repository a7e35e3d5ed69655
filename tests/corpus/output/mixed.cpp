// std::cout and printf share standard output, in the order they were called.
#include <cstdio>
#include <iostream>

int main()
{
    std::cout << "one" << std::endl;
    std::printf("two\n");
    std::cout << "three\n";
    std::fwrite("four\n", 1, 5, stdout);
    return 0;
}
