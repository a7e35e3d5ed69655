// A catch clause's parameter is its own local, though the compiler gives it the bytes of a local
// of the try block, ended by then; the search for the clause is one step of it under either
// library, and a try block that throws nothing makes no step at its closing brace.
// listing: construct o (Oops), a copy: code = 42
// listing: destroy o (Oops): code = 42
// The object thrown ends as its handler does, though the runtime's code that ends it has no names.
// listing: destroy the Oops in block …: code = 42
// listing: step 5  …:31  } catch (Oops o) {
// listing: step 9  …:36  } catch (...) {
// listing: step 12  …:40  v.push_back(4);
// listing: step 13  …:44  std::cout << v.size() << '\n';
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

struct Oops {
    int code;
    explicit Oops(int c) : code(c) {}
    Oops(const Oops& other) : code(other.code) {}
    ~Oops() {}
};

int main()
{
    std::vector<int> v{1, 2};
    try {
        std::string note = "a note long enough to live on the heap";
        v.push_back(3);
        throw Oops(42);
    } catch (Oops o) {
        std::cout << o.code << '\n';
    }
    try {
        v.at(7) = 1;
    } catch (...) {
        std::cout << "something\n";
    }
    try {
        v.push_back(4);
    } catch (const std::exception& e) {
        std::cout << e.what() << '\n';
    }
    std::cout << v.size() << '\n';
    return 0;
}
