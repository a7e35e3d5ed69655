// Short strings live inside the string object; long ones on the heap.
#include <iostream>
#include <string>
#include <vector>

int main()
{
    std::vector<std::string> words;
    words.push_back("hi");
    words.push_back("a rather long string that cannot fit in place");
    std::string local = "another string much too long for the small buffer";
    words.push_back(local);
    words.emplace_back(3, 'z');
    words.erase(words.begin());
    for (const std::string& w : words) {
        std::cout << w << std::endl;
    }
    return 0;
}
