// A string grows from its small in-place buffer onto the heap.
#include <iostream>
#include <string>

int main()
{
    std::string s = "short";
    s += " and now much longer than before";
    std::string part = s.substr(0, 5);
    s.clear();
    std::cout << part << "|" << s.size() << std::endl;
    return 0;
}
