// g++ gives the code that makes the first statement's temporaries (the strings its elements are
// made from), and the code that ends them, the line of main's closing brace: they end in the step
// of their statement, where they began, not in the next one; and main beginning on that line reads
// no local before its statement builds it (numbers was listed, empty, after the first step).
#include <iostream>
#include <string>
#include <utility>
#include <vector>

struct Tagged {
    std::string tag;
    explicit Tagged(std::string t) : tag(std::move(t)) {}
};

int main()
{
    std::vector<Tagged> tags{Tagged("first"), Tagged("second")};
    std::vector<int> numbers{1, 2, 3};
    numbers.push_back(static_cast<int>(tags.size()));
    std::cout << numbers.size() << std::endl;
    return 0;
}
