// A copy constructor that throws inside push_back: the vector keeps what it had.
#include <iostream>
#include <stdexcept>
#include <vector>

struct Fragile {
    int value;
    explicit Fragile(int v) : value(v) { std::cout << "make " << value << std::endl; }
    Fragile(const Fragile& other) : value(other.value)
    {
        std::cout << "copy " << value << std::endl;
        // The throw leaves the constructor before the object is complete, so its destructor does
        // not run: this copy 3 has no destroy 3 to match it.
        if (value == 3) {
            throw std::runtime_error("cannot copy 3");
        }
    }
    ~Fragile() { std::cout << "destroy " << value << std::endl; }
};

int main()
{
    std::vector<Fragile> v;
    // Room for four keeps both push_back calls from reallocating, so the only copies attempted are
    // those of one and three.
    v.reserve(4);
    Fragile one(1);
    Fragile three(3);
    v.push_back(one);
    try {
        v.push_back(three);
    } catch (const std::runtime_error& error) {
        std::cout << "caught: " << error.what() << std::endl;
    }
    std::cout << "size " << v.size() << std::endl;
    return 0;
}
