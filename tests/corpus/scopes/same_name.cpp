// Two blocks of main each declare a local of one name: a loop's reference and another loop's copy
// by value, then a vector in each of two blocks. Each is the local its own block declares.
// listing: construct n (Noisy), a copy of v[0]: value = 1
// listing: destroy n (Noisy): value = 1, printed line 5
// listing: state of row (std::vector<int>): size 3, capacity 3, block … (its first storage): [3, 4, 5]
// listing: state of row (std::vector<int>): size 4, capacity …, block … (storage moved from …): [3, 4, 5, 6]
#include <iostream>
#include <vector>

struct Noisy {
    int value;
    explicit Noisy(int v) : value(v) { std::cout << "make " << value << std::endl; }
    Noisy(const Noisy& other) : value(other.value) { std::cout << "copy " << value << std::endl; }
    ~Noisy() { std::cout << "destroy " << value << std::endl; }
};

int main()
{
    std::vector<Noisy> v;
    v.reserve(2);
    v.emplace_back(1);
    for (const Noisy& n : v) {
        std::cout << "ref " << n.value << std::endl;
    }
    for (Noisy n : v) {
        std::cout << "saw " << n.value << std::endl;
    }
    {
        std::vector<int> row{1, 2};
        std::cout << row.size() << std::endl;
    }
    {
        std::vector<int> row{3, 4, 5};
        row.push_back(6);
        std::cout << row.size() << std::endl;
    }
    return 0;
}
