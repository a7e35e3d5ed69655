// exit() before main returns, after a statement whose code g++ marks in part with the line of
// main's closing brace: that code is a part of its statement.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main()
{
    std::vector<std::string> words{"a long string that is on the heap", "b"};
    std::cout << "leaving";
    std::exit(3);
}
