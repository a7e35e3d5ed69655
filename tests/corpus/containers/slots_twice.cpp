// Slots written more than once in one statement: v[1] and v[2] swapped, then v[1] copied into v[2];
// v[0] assigned from v[1], from v[2] and from v[1] again.
#include <iostream>
#include <utility>
#include <vector>

struct Noisy {
    int value;
    explicit Noisy(int v) : value(v) { std::cout << "make " << value << std::endl; }
    Noisy(const Noisy& other) : value(other.value) { std::cout << "copy " << value << std::endl; }
    Noisy(Noisy&& other) noexcept : value(other.value) { std::cout << "move " << value << std::endl; }
    Noisy& operator=(const Noisy& other)
    {
        value = other.value;
        std::cout << "assign " << value << std::endl;
        return *this;
    }
    Noisy& operator=(Noisy&& other) noexcept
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
    v.reserve(4);
    v.emplace_back(1);
    v.emplace_back(2);
    v.emplace_back(3);
    std::swap(v[1], v[2]), v[2] = v[1];
    v[0] = v[1], v[0] = v[2], v[0] = v[1];
    return 0;
}
