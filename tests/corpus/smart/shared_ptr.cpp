// shared_ptr: one object, one control block, many owners.
#include <iostream>
#include <memory>
#include <vector>

// Traces when shared objects are made and destroyed as their owners are copied, cleared and reset,
// printing the owner count between steps.
struct Noisy {
    int value;
    explicit Noisy(int v) : value(v) { std::cout << "make " << value << std::endl; }
    ~Noisy() { std::cout << "destroy " << value << std::endl; }
};

int main()
{
    std::shared_ptr<Noisy> one = std::make_shared<Noisy>(1);
    std::vector<std::shared_ptr<Noisy>> owners{one, one};
    std::cout << "owners " << one.use_count() << std::endl;
    owners.clear();
    // The argument is built first, so "make 2" prints before "destroy 1"; after clear, one was the
    // first object's last owner.
    one.reset(new Noisy(2));
    std::cout << "owners " << one.use_count() << std::endl;
    return 0;
}
