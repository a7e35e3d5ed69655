// exit(4) from a function: main's locals are never destroyed.
#include <cstdlib>
#include <iostream>
#include <string>

void leave()
{
    std::cout << "leaving with 4" << std::endl;
    std::exit(4);
}

int main()
{
    std::string name = "a string long enough for a block of its own";
    leave();
    return 0;
}
