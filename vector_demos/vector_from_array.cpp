// Builds a std::vector<int> from a range of a built-in array, with pointers as iterators.
#include <iostream>
#include <vector>

// Takes the vector by value: listing works on a copy and never changes the caller's vector.
void print(std::vector<int> v)
{
    std::vector<int>::iterator it = v.begin();
    while (it < v.end()) {
        std::cout << *it++ << " ";
    }
    std::cout << std::endl;
}

int main()
{
    int values[] = {11, 12, 23, 34};
    int count = 4;

    // The range [values, values + count) excludes its end: exactly count elements are copied.
    std::vector<int> v(values, values + count);
    print(v);

    return 0;
}
