// A deque of strings erased from and inserted into near its front, where a deque moves the
// elements before the place rather than the longer run after it.
#include <deque>
#include <iostream>
#include <string>

int main()
{
    std::deque<std::string> d{"ant", "bee", "cat", "dog", "eel", "fox"};
    d.erase(d.begin() + 1);
    d.insert(d.begin() + 1, "gnu");
    for (const std::string& word : d) {
        std::cout << word << ' ';
    }
    std::cout << '\n';
    return 0;
}
