// A class with a copy constructor of its own that throws, and no destructor: its objects end with
// no call to show it, and the trace must still end every one of them.
#include <iostream>
#include <stdexcept>
#include <vector>

struct Fragile {
    int v;
    explicit Fragile(int x) : v(x) {}
    Fragile(const Fragile& other) : v(other.v)
    {
        if (other.v == 2) {
            throw std::runtime_error("cannot copy 2");
        }
    }
};

int main()
{
    std::vector<Fragile> kept;
    kept.reserve(4);
    Fragile one(1);
    Fragile two(2);
    kept.push_back(one);
    try {
        kept.push_back(two);
    } catch (const std::exception& error) {
        std::cout << "caught: " << error.what() << std::endl;
    }
    std::cout << "size " << kept.size() << std::endl;
    return 0;
}
