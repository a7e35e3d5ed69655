// A vector of a class the program never builds an object of: clang may leave the class's body
// out of the debug information, so the vector's state cannot be read; the rest of the trace goes on.
#include <iostream>
#include <list>
#include <vector>

struct Unused {
    int value;
    explicit Unused(int v) : value(v) { std::cout << "make " << value << std::endl; }
    Unused(const Unused& other) : value(other.value) { std::cout << "copy " << value << std::endl; }
    ~Unused() { std::cout << "destroy " << value << std::endl; }
};

int main()
{
    std::list<int> numbers;
    std::vector<Unused> empty;
    numbers.push_back(1);
    std::cout << empty.size() + numbers.size() << std::endl;
    return 0;
}
