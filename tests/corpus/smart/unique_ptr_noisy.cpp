// A unique_ptr destroys its object when it is reset or goes away.
#include <iostream>
#include <memory>

struct Noisy {
    int value;
    explicit Noisy(int v) : value(v) { std::cout << "make " << value << std::endl; }
    ~Noisy() { std::cout << "destroy " << value << std::endl; }
};

int main()
{
    std::unique_ptr<Noisy> p = std::make_unique<Noisy>(1);
    p.reset(new Noisy(2));
    std::unique_ptr<Noisy> q = std::move(p);
    std::cout << "p empty: " << (p == nullptr) << std::endl;
    return 0;
}
