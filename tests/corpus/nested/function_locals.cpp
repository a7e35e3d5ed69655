// Blocks a function of the program's own allocates for its own locals and temporaries (a copy of
// an element made by a by-value range-for, a string made to throw with) are that function's, not
// the library's; what the library allocates for itself on the way (libc++abi's calloc) stays its.
// listing: allocate block …: … bytes, best's own
// listing: free block …: … bytes, best's own
// listing: allocate block …: … bytes, check's own
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

struct Student {
    std::string name;
    int grade;
};

int best(std::vector<Student> all)
{
    int top = 0;
    for (Student s : all) {
        top = s.grade > top ? s.grade : top;
    }
    return top;
}

void check(const std::string& name)
{
    if (name.size() < 40) {
        throw std::invalid_argument("a name of fewer than forty letters: " + name);
    }
}

int main()
{
    std::vector<Student> students = {{"Alexandra Wilhelmina Montgomery", 80}, {"Bob", 70}};
    std::cout << best(students) << '\n';
    try {
        check(students[0].name);
    } catch (const std::invalid_argument& e) {
        std::cout << e.what() << '\n';
    }
    return 0;
}
