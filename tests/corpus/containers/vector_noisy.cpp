// A class that says when it is made, copied, moved and destroyed, kept in a vector.
#include <iostream>
#include <utility>
#include <vector>

struct Noisy {
    int value;
    explicit Noisy(int v) : value(v) { std::cout << "make " << value << std::endl; }
    Noisy(const Noisy& other) : value(other.value) { std::cout << "copy " << value << std::endl; }
    // noexcept lets the vector move its elements when it reallocates, as reserve(8) makes it do;
    // without it they would be copied, since a copy constructor exists.
    Noisy(Noisy&& other) noexcept : value(other.value) { std::cout << "move " << value << std::endl; }
    Noisy& operator=(const Noisy& other)
    {
        value = other.value;
        std::cout << "assign " << value << std::endl;
        return *this;
    }
    ~Noisy() { std::cout << "destroy " << value << std::endl; }
};

int main()
{
    std::vector<Noisy> v;
    Noisy first(1);
    v.push_back(first);
    v.emplace_back(2);
    v.reserve(8);
    v.push_back(Noisy(3));
    // Noisy declares no move assignment, so erase shifts by copy assignment: {1, 2, 3} prints
    // assign 2, assign 3, then destroy 3.
    v.erase(v.begin());
    v[0] = first;
    v.pop_back();
    return 0;
}
