// Pushes three words into a std::queue and empties it from the front: first in, first out.
#include <iostream>
#include <queue>
#include <string>

int main()
{
    std::queue<std::string> words;

    words.push("roses");
    words.push("are");
    words.push("red");

    // Each word is followed by a space; the line is left without a newline.
    while (!words.empty()) {
        std::cout << words.front() << " ";
        words.pop();
    }

    return 0;
}
