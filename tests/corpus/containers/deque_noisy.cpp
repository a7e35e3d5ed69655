// A deque of a class that announces itself, grown at both ends.
#include <deque>
#include <iostream>

struct Noisy {
    int value;
    explicit Noisy(int v) : value(v) { std::cout << "make " << value << std::endl; }
    Noisy(const Noisy& other) : value(other.value) { std::cout << "copy " << value << std::endl; }
    ~Noisy() { std::cout << "destroy " << value << std::endl; }
};

int main()
{
    std::deque<Noisy> d;
    d.emplace_back(1);
    d.emplace_front(2);
    d.push_back(Noisy(3));
    d.pop_front();
    std::cout << "front " << d.front().value << ", size " << d.size() << std::endl;
    return 0;
}
