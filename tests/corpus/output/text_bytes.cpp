// UTF-8 text and control bytes in the output.
#include <iostream>

int main()
{
    std::cout << "caf\xc3\xa9 \xe2\x9c\x93" << std::endl;
    std::cout << "bell\a tab\t esc\x1b[0m" << std::endl;
    return 0;
}
