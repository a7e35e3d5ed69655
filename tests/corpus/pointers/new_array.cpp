// Objects made with new and new[] and ended with delete and delete[]. new[] of a class with a
// destructor keeps the count before the elements, so the pointer it gives is past the block's
// start: the block is still the one that pointer holds. A string made with new allocates its
// characters as what the pointer points to.
// listing: allocate block 3: … bytes, held by many
// listing: free block 3: … bytes, held by many
// listing: allocate block 5: … bytes, for the characters of what text points to
#include <iostream>
#include <string>

struct Noisy {
    int value;
    Noisy() : value(0) { std::cout << "make " << value << std::endl; }
    explicit Noisy(int v) : value(v) { std::cout << "make " << value << std::endl; }
    ~Noisy() { std::cout << "destroy " << value << std::endl; }
};

int main()
{
    Noisy* one = new Noisy(5);
    Noisy* many = new Noisy[3];
    many[1].value = 7;
    std::string* text = new std::string("a heap string longer than sixteen");
    delete one;
    delete[] many;
    std::cout << text->size() << std::endl;
    delete text;
    return 0;
}
