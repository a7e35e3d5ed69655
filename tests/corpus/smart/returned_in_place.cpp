// What a library function returns in place in main's frame (substr's string, make_unique's pointer
// converted to a pointer to its base) is the statement's own temporary, not one the library made
// for itself, under both libraries, whether the function is compiled into the program or not.
// listing: construct a temporary std::string "a very", from a value
// listing: destroy a temporary std::string "a very"
// listing: construct a temporary std::unique_ptr<Gadget> (-> 7), from a value
// listing: destroy a temporary std::unique_ptr<Gadget> (nullptr)
#include <iostream>
#include <memory>
#include <string>

struct Device {
    virtual ~Device() = default;
};

struct Gadget : Device {
    int power;
    explicit Gadget(int p) : power(p) {}
};

int main()
{
    std::string name = "a very long name for a gadget";
    std::cout << name.substr(0, 6) << '\n';
    std::unique_ptr<Gadget> g = std::make_unique<Gadget>(3);
    std::unique_ptr<Device> d = std::make_unique<Gadget>(7);
    std::cout << g->power << (d != nullptr) << '\n';
    return 0;
}
